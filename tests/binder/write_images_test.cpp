/*
 * Tests write_images, which binds a list of images into a PDF with one page per image, sized so
 * that the image fills the page at the given resolution. Each result is read back with qpdf, and
 * the page dictionary, the image XObject, the content stream and the trailer's /Info and /ID are
 * compared with exact expected values. For a plain RGB PNG the image stream must be the PNG's own
 * IDAT bytes; palette images and JPEGs must end up as the same kind of object. Any failing input
 * must leave the destination as it was, and the last test renders the PDF with poppler's tools to
 * get the image back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "binder/write_images.hpp"
#include "codecs/image_file.hpp"
#include "common/descriptor.hpp"
#include "common/errors.hpp"
#include "fixtures/image_files.hpp"
#include "fixtures/temp_folder.hpp"

namespace fs = std::filesystem;
namespace fx = tesmira::fixtures::image_files;
using tesmira::UserError;
using tesmira::binder::write_images;
using tesmira::fixtures::TempFolder;

namespace {

using Keys = std::set<std::string>;
// A pixel limit above every image these tests mean to accept; the 20000 × 20000 palette header
// below, 400,000,000 pixels, still goes over it.
constexpr long long kNoLimit = 150'000'000;
// The UTF-8 text that /Title and /Creator must decode to; the file stores them as UTF-16BE.
const char kTitle[] = "てすみら 検版結果";
const char kCreator[] = "てすみら インストール版ソラマ検版";

// Copies the buffer into a string so that stream data, NUL bytes included, can be compared with
// expected bytes.
std::string text(const std::shared_ptr<Buffer>& buffer) {
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

// pdf is declared before pages, so the document is loaded before the page helpers are taken from
// it.
struct WrittenPdf {
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    explicit WrittenPdf(const fs::path& path) {
        pdf.processFile(path.c_str());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    }
};

// Reads the numeric value as a double, whether the array stores an integer or a real.
double number(QPDFObjectHandle array, int i) { return array.getArrayItem(i).getNumericValue(); }

// An RGB PNG whose IDAT data is split over three chunks with an ancillary chunk between.
struct SplitPng {
    std::uint32_t width, height;
    // rgb holds the raw samples; idat holds the zlib stream of rows, each a filter byte followed
    // by w × 3 samples; file holds the whole PNG.
    std::string rgb, idat, file;
    SplitPng(std::uint32_t w, std::uint32_t h, unsigned seed)
        : width(w),
          height(h),
          rgb(fx::samples(std::size_t{w} * h * 3, seed)),
          idat(fx::zlib(fx::filtered_rows(rgb, std::size_t{w} * 3))) {
        // third rounds down, so the last IDAT takes the remainder; a 100-byte stream is split into
        // 33, 33 and 34 bytes.
        const std::size_t third = idat.size() / 3;
        // The tEXt payload is 15 bytes: the keyword "Comment", a NUL separator and "between".
        file = std::string(fx::signature) + fx::ihdr(w, h) + fx::idat(idat.substr(0, third)) +
               fx::chunk("tEXt", std::string("Comment\0between", 15)) + fx::idat(idat.substr(third, third)) +
               fx::idat(idat.substr(2 * third)) + fx::iend();
    }
};

// Requires exactly these nine keys. Predictor 15 with 3 colours, 8 bits and Columns equal to the
// width describes rows of 3 × width bytes, each led by a PNG filter byte, which is the layout of a
// PNG's IDAT data.
void expect_image_dictionary(QPDFObjectHandle image, std::uint32_t width, std::uint32_t height) {
    QPDFObjectHandle dict = image.getDict();
    EXPECT_EQ(dict.getKeys(),
              (Keys{"/Type",
                    "/Subtype",
                    "/Width",
                    "/Height",
                    "/ColorSpace",
                    "/BitsPerComponent",
                    "/Filter",
                    "/DecodeParms",
                    "/Length"}));
    EXPECT_EQ(dict.getKey("/Type").getName(), "/XObject");
    EXPECT_EQ(dict.getKey("/Subtype").getName(), "/Image");
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), width);
    EXPECT_EQ(dict.getKey("/Height").getIntValue(), height);
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(dict.getKey("/Filter").getName(), "/FlateDecode");
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    EXPECT_EQ(parms.getKeys(), (Keys{"/Predictor", "/Colors", "/BitsPerComponent", "/Columns"}));
    EXPECT_EQ(parms.getKey("/Predictor").getIntValue(), 15);
    EXPECT_EQ(parms.getKey("/Colors").getIntValue(), 3);
    EXPECT_EQ(parms.getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(parms.getKey("/Columns").getIntValue(), width);
}

// The page's resources must hold only /XObject, and that only /Im0; the image is returned for the
// caller's checks.
QPDFObjectHandle page_image(QPDFPageObjectHelper& page) {
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
    EXPECT_EQ(resources.getKeys(), Keys{"/XObject"});
    EXPECT_EQ(resources.getKey("/XObject").getKeys(), Keys{"/Im0"});
    return resources.getKey("/XObject").getKey("/Im0");
}

TEST(WriteImages, EachListedImageBecomesAPageOfItsOwn) {
    TempFolder folder;
    const SplitPng first(5, 4, 1), second(3, 7, 2);
    fx::write_file(folder.path() / "first.png", first.file);
    fx::write_file(folder.path() / "second.png", second.file);
    const fs::path destination = folder.path() / "out.pdf";
    // At 144 dpi each pixel is 72 / 144 = half a point, so the 5 × 4 image gets a 2.5 × 2 point
    // MediaBox.
    write_images({folder.path() / "first.png", folder.path() / "second.png", folder.path() / "first.png"},
                 destination,
                 144,
                 kNoLimit);

    const std::string file = fx::read_file(destination);
    WrittenPdf written(destination);
    ASSERT_EQ(written.pages.size(), 3u);
    // Three distinct object ids at the end show that first.png, listed twice, gets its own image
    // object on each page instead of sharing one.
    std::set<QPDFObjGen> image_objects;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SplitPng& png = i == 1 ? second : first;
        QPDFPageObjectHelper& page = written.pages[i];
        QPDFObjectHandle dict = page.getObjectHandle();
        EXPECT_EQ(dict.getKeys(), (Keys{"/Type", "/Parent", "/MediaBox", "/Resources", "/Contents"}));
        QPDFObjectHandle box = dict.getKey("/MediaBox");
        ASSERT_EQ(box.getArrayNItems(), 4);
        EXPECT_EQ(number(box, 0), 0);
        EXPECT_EQ(number(box, 1), 0);
        EXPECT_EQ(number(box, 2), png.width / 2.0);
        EXPECT_EQ(number(box, 3), png.height / 2.0);

        QPDFObjectHandle image = page_image(page);
        image_objects.insert(image.getObjGen());
        expect_image_dictionary(image, png.width, png.height);
        // The raw stream must be the joined IDAT data; once the predictor is undone, the decoded
        // stream must be the original samples.
        EXPECT_TRUE(fx::same_bytes(text(image.getRawStreamData()), png.idat));
        EXPECT_TRUE(fx::same_bytes(text(image.getStreamData(qpdf_dl_generalized)), png.rgb));

        QPDFObjectHandle contents = dict.getKey("/Contents");
        ASSERT_TRUE(contents.isStream());
        EXPECT_EQ(contents.getDict().getKeys(), (Keys{"/Filter", "/Length"}));
        EXPECT_EQ(contents.getDict().getKey("/Filter").getName(), "/FlateDecode");
        EXPECT_EQ(text(contents.getRawStreamData()).substr(0, 2), "\x78\x9c");  // zlib's default level
    }
    EXPECT_EQ(image_objects.size(), 3u);
    // On disk too, the image stream is the PNG's own data, byte for byte.
    EXPECT_NE(file.find(first.idat), std::string::npos);
    EXPECT_NE(file.find(second.idat), std::string::npos);
}

// Page size in points is pixels × 72 / dpi: 2480 × 72 / 300 = 595.2, 1191 × 72 / 144 = 595.5, and
// 100 × 72 / 7 = 7200 / 7. The content scales the unit-square image to that size.
TEST(WriteImages, ContentDrawsTheImageOverTheWholePage) {
    struct Case {
        std::uint32_t width, height;
        double dpi, page_width, page_height;
        const char* content;
    };
    // The last case has a width of no exact decimal: the box keeps the double, the text rounds it.
    for (const Case& c : {Case{2480, 3508, 300, 595.2, 841.92, "q 595.20000000 0 0 841.92000000 0 0 cm /Im0 Do Q\n"},
                          Case{1191, 1684, 144, 595.5, 842, "q 595.50000000 0 0 842.00000000 0 0 cm /Im0 Do Q\n"},
                          Case{100, 7, 7, 7200.0 / 7, 72, "q 1028.57142857 0 0 72.00000000 0 0 cm /Im0 Do Q\n"}}) {
        SCOPED_TRACE(c.content);
        TempFolder folder;
        // All-zero samples give a black image; only the size matters here.
        const std::string black(std::size_t{c.width} * c.height * 3, '\0');
        fx::write_file(folder.path() / "page.png", fx::rgb_png(c.width, c.height, black));
        write_images({folder.path() / "page.png"}, folder.path() / "out.pdf", c.dpi, kNoLimit);

        WrittenPdf written(folder.path() / "out.pdf");
        ASSERT_EQ(written.pages.size(), 1u);
        QPDFObjectHandle page = written.pages[0].getObjectHandle();
        // Compared exactly: the MediaBox holds the same double the test computes, such as 7200.0 /
        // 7, not the 8-decimal text of the content stream.
        EXPECT_EQ(number(page.getKey("/MediaBox"), 2), c.page_width);
        EXPECT_EQ(number(page.getKey("/MediaBox"), 3), c.page_height);
        EXPECT_EQ(text(page.getKey("/Contents").getStreamData(qpdf_dl_generalized)), c.content);
    }
}

TEST(WriteImages, EmptyListGivesNoPagesAndTheDocumentInformation) {
    TempFolder folder;
    // Even with no images a PDF is written, with no pages but with its /Info dictionary.
    write_images({}, folder.path() / "out.pdf", 300, kNoLimit);
    WrittenPdf written(folder.path() / "out.pdf");
    EXPECT_TRUE(written.pages.empty());
    QPDFObjectHandle info = written.pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKeys(), (Keys{"/Title", "/Creator"}));
    for (const auto& [key, value] : {std::pair{"/Title", kTitle}, std::pair{"/Creator", kCreator}}) {
        SCOPED_TRACE(key);
        const std::string stored = info.getKey(key).getStringValue();
        EXPECT_EQ(stored.substr(0, 2), "\xfe\xff");  // UTF-16BE behind its byte-order mark
        // UTF-16 uses two-byte code units, so the stored string has an even length.
        EXPECT_EQ(stored.size() % 2, 0u);
        EXPECT_EQ(info.getKey(key).getUTF8Value(), value);
    }
}

// The file's identifier: twice the same 16 bytes (a file written for the first time), taken from
// what the pages show, so that the same images give the same bytes, in a file or through a
// descriptor, and other images, another order or another resolution another identifier.
TEST(WriteImages, TheIdentifierFollowsTheImages) {
    TempFolder folder;
    const fs::path first = folder.path() / "first.png", second = folder.path() / "second.png",
                   changed = folder.path() / "changed.png";
    fx::write_file(first, SplitPng(6, 5, 3).file);
    fx::write_file(second, SplitPng(4, 4, 5).file);
    // Same size and seed as first's samples, but written as an ordinary PNG; one_pixel differs
    // from it only in the low bit of byte 40, the green sample of pixel 13 (row 2, column 1).
    std::string rgb = fx::samples(6 * 5 * 3, 3);
    fx::write_file(changed, fx::rgb_png(6, 5, rgb));
    rgb[40] = char(rgb[40] ^ 1);
    const fs::path one_pixel = folder.path() / "one_pixel.png";
    fx::write_file(one_pixel, fx::rgb_png(6, 5, rgb));

    // Each call overwrites out.pdf, checks that /ID holds two equal 16-byte strings, and returns
    // the first of them together with the file's bytes.
    const auto id_of = [&](const std::vector<fs::path>& images, double dpi) {
        const fs::path out = folder.path() / "out.pdf";
        write_images(images, out, dpi, kNoLimit);
        QPDFObjectHandle id = WrittenPdf(out).pdf.getTrailer().getKey("/ID");
        EXPECT_EQ(id.getArrayNItems(), 2);
        EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
        EXPECT_EQ(id.getArrayItem(0).getStringValue(), id.getArrayItem(1).getStringValue());
        return std::pair{id.getArrayItem(0).getStringValue(), fx::read_file(out)};
    };
    const auto [id, bytes] = id_of({first, second}, 200);
    // The same images at the same resolution give the same file, byte for byte.
    EXPECT_EQ(id_of({first, second}, 200).second, bytes);
    EXPECT_NE(id_of({second, first}, 200).first, id);
    EXPECT_NE(id_of({first, second}, 300).first, id);
    EXPECT_NE(id_of({first}, 200).first, id);
    // One low bit in one sample is enough to change the identifier.
    EXPECT_NE(id_of({changed}, 200).first, id_of({one_pixel}, 200).first);

    // Images in memory give the file that the same images in files give.
    const std::string first_bytes = fx::read_file(first), second_bytes = fx::read_file(second);
    const fs::path through_descriptor = folder.path() / "descriptor.pdf";
    {
        // O_EXCL makes open fail if the file already exists, so write_images gets a new, empty
        // file; the block ends the Descriptor's scope before the file is read back.
        tesmira::Descriptor out(::open(through_descriptor.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        ASSERT_TRUE(out.valid());
        // The overload that takes image bytes in memory and a descriptor must produce the same
        // bytes as the file-based call at 200 dpi.
        write_images(std::vector<std::string_view>{first_bytes, second_bytes}, out.get(), 200, kNoLimit);
    }
    EXPECT_EQ(fx::read_file(through_descriptor), bytes);
}

// Every pixel has the same colour.
std::string jpeg_file(int width, int height) {
    std::string rgb;
    for (int i = 0; i < width * height; ++i) rgb += "\x1e\xc8\x0a";
    return fx::jpeg_file(width, height, 3, rgb);
}

// One pixel more is refused: see FailuresLeaveTheDestinationAlone.
TEST(WriteImages, ImageOfExactlyMaxPixelsIsWritten) {
    for (const auto& [kind, file] :
         {std::pair{"PNG", fx::rgb_png(6, 5, fx::samples(90))}, std::pair{"JPEG", jpeg_file(6, 5)}}) {
        SCOPED_TRACE(kind);
        TempFolder folder;
        fx::write_file(folder.path() / "image", file);
        // 6 × 5 = 30 pixels against a limit of exactly 30 is written; the same images with a limit
        // of 29 are refused below, so the limit is inclusive.
        write_images({folder.path() / "image"}, folder.path() / "out.pdf", 72, 30);
        EXPECT_EQ(WrittenPdf(folder.path() / "out.pdf").pages.size(), 1u);
    }
}

TEST(WriteImages, FailuresLeaveTheDestinationAlone) {
    const std::string too_large = "出力画像が上限を超えています。";
    // A palette header far over the limit before data no decoder could read: only a check of
    // the header, ahead of any decoding, refuses it with the limit's message.
    const std::string huge_palette =
        std::string(fx::signature) + fx::ihdr(20000, 20000, 8, 3) + fx::idat("junk") + fx::iend();
    // Fourteen zero bytes are the two filtered rows of a 2 × 2 RGB image: 1 filter byte plus 6
    // samples each. No IEND follows.
    std::string truncated = std::string(fx::signature) + fx::ihdr(2, 2) + fx::idat(fx::zlib(std::string(14, '\0')));
    truncated.pop_back();  // the last chunk's CRC lacks a byte
    struct Case {
        const char* name;
        std::string file, message;  // an empty message: any failure but a refusal
        long long max_pixels;
    };
    const Case cases[] = {
        {"one pixel over the limit", fx::rgb_png(6, 5, fx::samples(90)), too_large, 29},
        {"JPEG one pixel over the limit", jpeg_file(6, 5), too_large, 29},
        {"huge header, unreadable data", huge_palette, too_large, kNoLimit},
        {"truncated PNG", truncated, "Truncated PNG", kNoLimit},
        {"not an image", "plain text, not an image", "", kNoLimit},
    };
    for (const Case& c : cases) {
        // Each case runs once with no file at the destination and once over a file holding
        // "earlier result".
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over an existing file" : ""));
            TempFolder folder;
            // The good image comes first, so a failure on the second image must still leave the
            // destination untouched.
            fx::write_file(folder.path() / "fine.png", fx::rgb_png(2, 2, fx::samples(12)));
            fx::write_file(folder.path() / "bad", c.file);
            const fs::path destination = folder.path() / "out.pdf";
            if (existing) fx::write_file(destination, "earlier result");
            try {
                write_images({folder.path() / "fine.png", folder.path() / "bad"}, destination, 72, c.max_pixels);
                ADD_FAILURE() << "written";
            } catch (const UserError& e) {
                EXPECT_EQ(e.what(), c.message);
            } catch (const std::exception& e) {
                EXPECT_EQ(c.message, "") << e.what();
            }
            if (existing) {
                EXPECT_EQ(fx::read_file(destination), "earlier result");
            } else {
                EXPECT_FALSE(fs::exists(destination));
            }
        }
    }
    TempFolder folder;
    // A missing input comes out as std::filesystem::error, not as a UserError, and still leaves no
    // output file.
    EXPECT_THROW(write_images({folder.path() / "missing.png"}, folder.path() / "out.pdf", 72, kNoLimit),
                 fs::filesystem_error);
    EXPECT_FALSE(fs::exists(folder.path() / "out.pdf"));
}

TEST(WriteImages, OtherImageKindsGetTheSameImageObject) {
    TempFolder folder;
    constexpr std::uint32_t w = 4, h = 3;
    // Seed 0 samples may take any byte value; with 256 palette entries every one of them is a
    // valid index.
    const std::string indices = fx::samples(w * h, 0);
    std::string palette, rgb;
    for (int i = 0; i < 256; ++i) {
        palette += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    }
    // The cast to unsigned char makes bytes above 127 index entries 128 to 255 even where char is
    // signed.
    for (const char index : indices) rgb += palette.substr(static_cast<unsigned char>(index) * 3, 3);
    fx::write_file(folder.path() / "palette.png",
                   std::string(fx::signature) + fx::ihdr(w, h, 8, 3) + fx::chunk("PLTE", palette) +
                       fx::idat(fx::zlib(fx::filtered_rows(indices, w))) + fx::iend());
    const std::string jpeg = jpeg_file(w, h);
    fx::write_file(folder.path() / "photo.jpg", jpeg);
    write_images({folder.path() / "palette.png", folder.path() / "photo.jpg"}, folder.path() / "out.pdf", 72, kNoLimit);

    WrittenPdf written(folder.path() / "out.pdf");
    ASSERT_EQ(written.pages.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QPDFObjectHandle image = page_image(written.pages[i]);
        expect_image_dictionary(image, w, h);
        const std::string expected = i == 0 ? rgb : fx::decoded_rgb(jpeg);
        EXPECT_TRUE(fx::same_bytes(text(image.getStreamData(qpdf_dl_generalized)), expected));
    }
}

// Rendering at the resolution the image was made at gives the image back. Poppler's own
// Splash renderer smooths images even at one pixel per pixel, so only its size is compared.
TEST(WriteImages, RendersBackToTheImage) {
    // Skips unless the shell finds the poppler tools.
    if (std::system("command -v pdftoppm pdftocairo > /dev/null") != 0) GTEST_SKIP() << "poppler-utils missing";
    struct Renderer {
        const char* command;
        bool exact_pixels;
    };
    for (const int dpi : {72, 144, 300}) {
        for (const Renderer renderer : {Renderer{"pdftocairo", true}, Renderer{"pdftoppm", false}}) {
            SCOPED_TRACE(std::string(renderer.command) + " at " + std::to_string(dpi));
            TempFolder folder;
            // The page is 50 × 25 points at 72 dpi, 25 × 12.5 at 144 and 12 × 6 at 300; rendering
            // at the same resolution gives 50 × 25 pixels each time.
            const std::uint32_t w = 50, h = 25;  // whole pixels at each of these resolutions
            const std::string rgb = fx::samples(w * h * 3, 4);
            fx::write_file(folder.path() / "page.png", fx::rgb_png(w, h, rgb));
            write_images({folder.path() / "page.png"}, folder.path() / "out.pdf", dpi, kNoLimit);
            // -singlefile names the output rendered.png with no page-number suffix; the paths are
            // single-quoted for the shell.
            const std::string command = std::string(renderer.command) + " -r " + std::to_string(dpi) +
                                        " -png -singlefile '" + (folder.path() / "out.pdf").string() + "' '" +
                                        (folder.path() / "rendered").string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            const std::string rendered = fx::read_file(folder.path() / "rendered.png");
            const cv::Mat pixels = tesmira::codecs::decode_image(rendered).pixels;
            ASSERT_EQ(pixels.cols, static_cast<int>(w));
            ASSERT_EQ(pixels.rows, static_cast<int>(h));
            // Only pdftocairo's pixels are compared byte for byte; for pdftoppm only the size is
            // checked.
            if (renderer.exact_pixels) {
                EXPECT_TRUE(fx::same_bytes(fx::decoded_rgb(rendered), rgb));
            }
        }
    }
}

}  // namespace
