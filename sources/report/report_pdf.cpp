/*
 * Turns laid-out report pages into the bytes of a PDF document through MuPDF. write_report_pdf
 * first gathers every character the pages show and embeds a font subset cut to just those. It then
 * creates an empty document and, for each page in order, opens a content-writing device, lets
 * PageDrawing visit each item, and appends the finished page. Text runs become positioned glyphs,
 * frames become filled or stroked rectangles, and pictures become images. Finally it sets the
 * document's title and creator and writes it, compressed, into memory; the MuPDF work runs inside
 * MupdfContext::run, with objects held by owners bound to that one context.
 */
#include "report/report_pdf.hpp"

#include <set>

#include "common/unicode.hpp"
#include "pdf/mupdf_document.hpp"

namespace tesmira::report {
namespace {

using pdf::MupdfContext;

// Deleter for std::unique_ptr that carries the fz_context, because MuPDF's drop functions take the
// context as well as the object; `drop` is the MuPDF function chosen per type.
template <auto drop>
struct Dropper {
    // Must be the context that made the object, since the object is dropped with it.
    fz_context* ctx;
    template <typename T>
    void operator()(T* object) const {
        drop(ctx, object);
    }
};
// A MuPDF object of this context, dropped with it.
template <typename T, auto drop>
using Owned = std::unique_ptr<T, Dropper<drop>>;

using Buffer = Owned<fz_buffer, fz_drop_buffer>;
using Font = Owned<fz_font, fz_drop_font>;
using Text = Owned<fz_text, fz_drop_text>;
using Path = Owned<fz_path, fz_drop_path>;
using Pixmap = Owned<fz_pixmap, fz_drop_pixmap>;
using Image = Owned<fz_image, fz_drop_image>;
using Object = Owned<pdf_obj, pdf_drop_obj>;
using Output = Owned<fz_output, fz_drop_output>;

// Starts an empty owner already bound to this context, so it can be declared outside a run call
// and filled by reset inside it; if the run throws after the reset, the owner still drops the
// object when it leaves scope.
template <typename Owner>
Owner owned(const MupdfContext& mupdf) {
    return Owner(nullptr, {mupdf.get()});
}

// Draws one page's items on a device.
class PageDrawing {
public:
    // Built once per page in add_page and used only there, so the references it keeps (context,
    // device, embedded font, layout metrics) outlive it.
    PageDrawing(const MupdfContext& mupdf, fz_device* device, fz_font* font, const ReportFont& metrics)
        : mupdf_(mupdf), ctx_(mupdf.get()), device_(device), font_(font), metrics_(metrics) {}

    // Pens are advanced with the same metrics the layout used, so each glyph lands where the
    // layout measured. For example, a run at x 50 and size 10 whose two characters each advance
    // 0.5 em puts its glyphs at 50 and 55.
    void operator()(const TextRun& run) const {
        // Each glyph at the pen, as the layout measured it.
        std::vector<std::pair<std::uint32_t, char32_t>> glyphs;
        std::vector<double> pens;
        double pen = run.x;
        for (char32_t c : decode_utf8(run.text)) {
            // The shown character is used for the glyph, its advance and its Unicode value alike;
            // characters_of maps characters the same way, so every glyph drawn here is in the
            // embedded subset.
            const char32_t shown = metrics_.shown(c);
            glyphs.emplace_back(metrics_.glyph(shown), shown);
            pens.push_back(pen);
            pen += metrics_.advance(shown) * run.size;
        }
        // Created outside the run so that the text object is dropped even when a glyph or the fill
        // throws.
        Text text = owned<Text>(mupdf_);
        const float colour[3] = {run.colour.red, run.colour.green, run.colour.blue};
        mupdf_.run([&] {
            text.reset(fz_new_text(ctx_));
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                // Glyph space rises upwards; the page's runs downwards.
                const fz_matrix trm =
                    fz_make_matrix(float(run.size), 0, 0, -float(run.size), float(pens[i]), float(run.baseline));
                fz_show_glyph(ctx_,
                              text.get(),
                              font_,
                              trm,
                              int(glyphs[i].first),
                              int(glyphs[i].second),
                              0,
                              0,
                              FZ_BIDI_LTR,
                              FZ_LANG_UNSET);
            }
            // One fill for the whole run, in RGB at full opacity, with the identity transform
            // because each glyph's matrix already places it in page points.
            fz_fill_text(
                ctx_, device_, text.get(), fz_identity, fz_device_rgb(ctx_), colour, 1, fz_default_color_params);
        });
    }

    // Fills before stroking so the outline lies over the fill; a frame with neither colour builds
    // the path and draws nothing.
    void operator()(const Frame& frame) const {
        Path path = owned<Path>(mupdf_);
        // cv::Rect2d holds a corner plus width and height; MuPDF wants two corners, so x1 and y1
        // are derived from them.
        const fz_rect box{float(frame.box.x),
                          float(frame.box.y),
                          float(frame.box.x + frame.box.width),
                          float(frame.box.y + frame.box.height)};
        mupdf_.run([&] {
            path.reset(fz_new_path(ctx_));
            fz_rectto(ctx_, path.get(), box.x0, box.y0, box.x1, box.y1);
        });
        if (frame.fill) {
            const float colour[3] = {frame.fill->red, frame.fill->green, frame.fill->blue};
            mupdf_.run([&] {
                fz_fill_path(
                    ctx_, device_, path.get(), 0, fz_identity, fz_device_rgb(ctx_), colour, 1, fz_default_color_params);
            });
        }
        if (frame.line) {
            const float colour[3] = {frame.line->red, frame.line->green, frame.line->blue};
            mupdf_.run([&] {
                // The stroke state is made inside the run, and fz_always drops it whether stroking
                // succeeds or throws, after which the error is passed on to run.
                fz_stroke_state* stroke = fz_new_stroke_state(ctx_);
                stroke->linewidth = float(frame.line_width);
                fz_try(ctx_) {
                    fz_stroke_path(ctx_,
                                   device_,
                                   path.get(),
                                   stroke,
                                   fz_identity,
                                   fz_device_rgb(ctx_),
                                   colour,
                                   1,
                                   fz_default_color_params);
                }
                fz_always(ctx_) { fz_drop_stroke_state(ctx_, stroke); }
                fz_catch(ctx_) { fz_rethrow(ctx_); }
            });
        }
    }

    // The pixmap reads the crop's bytes in place as three 8-bit components per pixel, rows `step`
    // bytes apart, so the assertion rejects any other layout with a cv::Exception before MuPDF
    // sees it.
    void operator()(const Picture& picture) const {
        const cv::Mat& rgb = *picture.image;
        CV_Assert(rgb.type() == CV_8UC3 && rgb.isContinuous());
        Pixmap pixmap = owned<Pixmap>(mupdf_);
        Image image = owned<Image>(mupdf_);
        // The image's unit square, its first row at the top, onto the picture's box.
        const fz_matrix place = fz_make_matrix(
            float(picture.box.width), 0, 0, float(picture.box.height), float(picture.box.x), float(picture.box.y));
        mupdf_.run([&] {
            // The samples stay the crop's: the document copies them when the image is added.
            pixmap.reset(fz_new_pixmap_with_data(ctx_,
                                                 fz_device_rgb(ctx_),
                                                 rgb.cols,
                                                 rgb.rows,
                                                 nullptr,
                                                 0,
                                                 int(rgb.step),
                                                 const_cast<unsigned char*>(rgb.data)));
            image.reset(fz_new_image_from_pixmap(ctx_, pixmap.get(), nullptr));
            fz_fill_image(ctx_, device_, image.get(), place, 1, fz_default_color_params);
        });
    }

private:
    // References rather than copies: the drawing must not outlive the context or the metrics it
    // was given.
    const MupdfContext& mupdf_;
    fz_context* ctx_;
    fz_device* device_;
    fz_font* font_;
    const ReportFont& metrics_;
};

// A sorted set, so each shown character appears once in the subset request however often the pages
// repeat it; pages without text give an empty set.
std::set<char32_t> characters_of(const std::vector<ReportPage>& pages, const ReportFont& font) {
    std::set<char32_t> characters;
    for (const ReportPage& page : pages)
        for (const Item& item : page.items)
            if (const auto* run = std::get_if<TextRun>(&item))
                for (char32_t c : decode_utf8(run->text)) characters.insert(font.shown(c));
    return characters;
}

// The subset's bytes live in a local string, so they are copied into a MuPDF buffer and the font
// is loaded from that buffer, taking its first face (index 0).
Font subset_font(const MupdfContext& mupdf, const std::vector<ReportPage>& pages, const ReportFont& metrics) {
    const std::string bytes = metrics.subset(characters_of(pages, metrics));
    Buffer buffer = owned<Buffer>(mupdf);
    Font font = owned<Font>(mupdf);
    fz_context* ctx = mupdf.get();
    mupdf.run([&] {
        buffer.reset(
            fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        font.reset(fz_new_font_from_buffer(ctx, "NotoSansCJKjp-Regular", buffer.get(), 0, 0));
    });
    return font;
}

// pdf_page_write hands back a device together with a new resources dictionary and content buffer
// that the device writes into; the page is then built from those two.
void add_page(const MupdfContext& mupdf, pdf_document* doc, const ReportPage& page, fz_font* font,
              const ReportFont& metrics) {
    fz_context* ctx = mupdf.get();
    const fz_rect media{0, 0, float(PAGE_WIDTH), float(PAGE_HEIGHT)};
    // The page's resources and contents outlive the device that fills them.
    Object resources = owned<Object>(mupdf);
    Buffer contents = owned<Buffer>(mupdf);
    pdf::Device device(nullptr, {ctx});
    mupdf.run([&] {
        pdf_obj* new_resources = nullptr;
        fz_buffer* new_contents = nullptr;
        // fz_always gives the new objects to their owners on success and failure alike, so nothing
        // made before an error is left undropped.
        fz_try(ctx) { device.reset(pdf_page_write(ctx, doc, media, &new_resources, &new_contents)); }
        fz_always(ctx) {
            resources.reset(new_resources);
            contents.reset(new_contents);
        }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
    const PageDrawing draw(mupdf, device.get(), font, metrics);
    // Items are drawn in their order, so a later item covers an earlier one where they overlap.
    for (const Item& item : page.items) std::visit(draw, item);
    mupdf.run([&] {
        // The device is closed before the page is added, so its output is in the content buffer by
        // then.
        fz_close_device(ctx, device.get());
        pdf_obj* added = pdf_add_page(ctx, doc, media, 0, resources.get(), contents.get());
        // Index -1 appends, so the PDF's pages keep the order of `pages`; the reference from
        // pdf_add_page is dropped in fz_always whether or not the insert succeeds.
        fz_try(ctx) { pdf_insert_page(ctx, doc, -1, added); }
        fz_always(ctx) { pdf_drop_obj(ctx, added); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
}

// Puts an Info dictionary with the title and the creator into the trailer; the local reference is
// dropped in fz_always once it has been put, or if putting fails.
void describe(const MupdfContext& mupdf, pdf_document* doc) {
    fz_context* ctx = mupdf.get();
    mupdf.run([&] {
        pdf_obj* info = pdf_add_new_dict(ctx, doc, 2);
        fz_try(ctx) {
            pdf_dict_put_text_string(ctx, info, PDF_NAME(Title), "検版レポート");
            pdf_dict_put_text_string(ctx, info, PDF_NAME(Creator), "てすみら");
            pdf_dict_put(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);
        }
        fz_always(ctx) { pdf_drop_obj(ctx, info); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
}

// Writes the whole document into a memory buffer with streams, images and fonts compressed and
// garbage collection level 1, which drops objects nothing refers to.
std::string saved(const MupdfContext& mupdf, pdf_document* doc) {
    fz_context* ctx = mupdf.get();
    Buffer buffer = owned<Buffer>(mupdf);
    Output output = owned<Output>(mupdf);
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = options.do_compress_images = options.do_compress_fonts = 1;
    options.do_garbage = 1;
    mupdf.run([&] {
        // 1 MiB is only the starting capacity; the buffer grows as the writer needs.
        buffer.reset(fz_new_buffer(ctx, 1 << 20));
        output.reset(fz_new_output_with_buffer(ctx, buffer.get()));
        pdf_write_document(ctx, doc, output.get(), &options);
        fz_close_output(ctx, output.get());
    });
    unsigned char* data = nullptr;
    // The bytes are copied into the string before the owners drop the buffer and the output at
    // return.
    const std::size_t size = fz_buffer_storage(ctx, buffer.get(), &data);
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

// The context is declared first so it is destroyed last, after the document and the font that need
// it; the font is made before the document because every page draws with it.
std::string write_report_pdf(const std::vector<ReportPage>& pages, const ReportFont& metrics) {
    const MupdfContext mupdf;
    const Font font = subset_font(mupdf, pages, metrics);
    pdf::PdfDocument doc(nullptr, {mupdf.get()});
    mupdf.run([&] { doc.reset(pdf_create_document(mupdf.get())); });
    for (const ReportPage& page : pages) add_page(mupdf, doc.get(), page, font.get(), metrics);
    describe(mupdf, doc.get());
    return saved(mupdf, doc.get());
}

}  // namespace tesmira::report
