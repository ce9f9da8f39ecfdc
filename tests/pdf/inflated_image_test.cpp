// Images read from samples inflated by libdeflate decode to the same pixels as MuPDF's own
// inflating, and whatever does not inflate whole to the declared samples is left to MuPDF.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixtures/image_files.hpp"
#include "fixtures/raw_pdf.hpp"
#include "fixtures/temp_folder.hpp"
#include "pdf/inflated_image.hpp"

using tesmira::fixtures::RawPdf;
using tesmira::fixtures::TempFolder;
using tesmira::fixtures::image_files::zlib;
using tesmira::pdf::MupdfContext;
using tesmira::pdf::MupdfError;
using tesmira::pdf::PdfDocument;

namespace {

// Samples with runs and noise alike, as `bytes` bytes.
std::string samples(std::size_t bytes) {
    // Forty of every 97 bytes form runs that change every 300 bytes, and the rest are
    // pseudo-random, so the data compresses but not trivially.
    std::string out(bytes, '\0');
    unsigned state = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = char(i % 97 < 40 ? (i / 300) & 0xFF : (state >> 16) & 0xFF);
    }
    return out;
}

// Corrupts one byte of the compressed stream. Flipping the final byte of a zlib stream damages its
// Adler-32 check value.
std::string flipped(std::string data, std::size_t at) {
    data[at] = char(data[at] ^ 0x5A);
    return data;
}

struct Case {
    const char* name;
    std::string entries;  // the image dictionary's, but for its filter and length
    std::string data;     // the stream's bytes
    bool inflated;        // whether the image is read from inflated samples
};

std::vector<Case> cases() {
    // The uncompressed size here is 200 × 120 × 3 = 72000 bytes.
    const std::string rgb = "/Width 200 /Height 120 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string rgb_samples = samples(200 * 120 * 3);
    std::string palette = "<";
    // Sixteen palette entries of 3 bytes give 48 hex pairs, matching the highest index of 15.
    for (int i = 0; i < 48; ++i) palette += "0123456789ABCDEF"[(i * 7) % 16], palette += 'F';
    palette += ">";
    // Sample sizes follow the row bytes. At 1 bit, 1001 px rounds up to 126 bytes and 999 px to
    // 125. At 4 bits, 301 px is 151 bytes. At 16 bits, RGB is 6 bytes per pixel. The truncated,
    // longer, damaged and checksum cases do not inflate to exactly the declared size, and a
    // predictor is left to MuPDF. "small" matches its 30000 bytes exactly but is still not
    // inflated.
    return {
        {"rgb", rgb, zlib(rgb_samples), true},
        {"grey of 1 bit, odd width, inverted",
         "/Width 1001 /Height 600 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
         zlib(samples(126 * 600)),
         true},
        {"rgb of 16 bits",
         "/Width 150 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 16",
         zlib(samples(150 * 6 * 100)),
         true},
        {"stencil mask", "/Width 999 /Height 700 /ImageMask true", zlib(samples(125 * 700)), true},
        {"indexed of 4 bits",
         "/Width 301 /Height 500 /ColorSpace [/Indexed /DeviceRGB 15 " + palette + "] /BitsPerComponent 4",
         zlib(samples(151 * 500)),
         true},
        {"colour key", rgb + " /Mask [0 90 0 90 0 90]", zlib(rgb_samples), true},
        {"with a predictor of as many bytes",
         rgb + " /DecodeParms << /Predictor 2 /Colors 3 /Columns 200 >>",
         zlib(rgb_samples),
         false},
        {"truncated", rgb, zlib(rgb_samples.substr(0, 600 * 100)), false},
        {"longer than its samples", rgb, zlib(rgb_samples + samples(600)), false},
        {"damaged", rgb, flipped(zlib(rgb_samples), 5000), false},
        {"wrong check sum", rgb, flipped(zlib(rgb_samples), zlib(rgb_samples).size() - 1), false},
        {"small", "/Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8", zlib(samples(30000)), false},
    };
}

// The page tree is empty, and the image is reachable only as object 3.
std::filesystem::path write_image(const TempFolder& folder, const Case& c) {
    RawPdf pdf;
    pdf.objects = {{1, "<< /Type /Catalog /Pages {2} >>"},
                   {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                   {3, "<< /Type /XObject /Subtype /Image " + c.entries + " /Filter /FlateDecode >>stream\n" + c.data}};
    const std::filesystem::path path = folder.path() / "image.pdf";
    std::ofstream(path, std::ios::binary) << pdf.bytes();
    return path;
}

struct Decoded {
    int w = 0, h = 0, n = 0;
    std::vector<unsigned char> samples;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// The image, object 3 of `doc`, as MuPDF loads it to draw it.
fz_image* load_image(const MupdfContext& mupdf, pdf_document* doc) {
    // The calls are made inside `mupdf.run`, so a MuPDF error during loading surfaces there.
    fz_context* ctx = mupdf.get();
    fz_image* image = nullptr;
    pdf_obj* reference = nullptr;
    mupdf.run([&] {
        reference = pdf_new_indirect(ctx, doc, 3, 0);
        image = pdf_load_image(ctx, doc, reference);
    });
    pdf_drop_obj(ctx, reference);
    return image;
}

// The image decoded anew, not taken from what MuPDF keeps of earlier decodings.
Decoded decode(fz_context* ctx, fz_image* image) {
    // Emptying the store drops cached pixmaps, so the second decode really decodes the set-aside
    // samples.
    fz_empty_store(ctx);
    fz_pixmap* pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    Decoded out{pixmap->w, pixmap->h, pixmap->n, {}};
    // Copies w × n bytes from each row and skips the stride's padding, so that equality compares
    // pixels only.
    for (int y = 0; y < pixmap->h; ++y) {
        const unsigned char* row = pixmap->samples + std::size_t(y) * std::size_t(pixmap->stride);
        out.samples.insert(out.samples.end(), row, row + std::size_t(pixmap->w) * std::size_t(pixmap->n));
    }
    fz_drop_pixmap(ctx, pixmap);
    return out;
}

// Each case gets a fresh folder and context. MuPDF decodes the image itself first. Then the
// samples are inflated and set aside, decoded again and restored. The pixels must match, and the
// image must get back the same compressed buffer pointer with a Flate type.
TEST(InflatedImage, DecodesToMuPdfsOwnPixelsAndLeavesTheRestAlone) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const MupdfContext mupdf;
        fz_context* ctx = mupdf.get();
        const PdfDocument doc = tesmira::pdf::open_pdf_document(mupdf, write_image(folder, c));
        fz_image* image = load_image(mupdf, doc.get());
        // The pointer is kept so the restored buffer can be checked as the very same one.
        fz_buffer* compressed = fz_compressed_image_buffer(ctx, image)->buffer;
        const Decoded own = decode(ctx, image);  // MuPDF warns, does not throw, for the damaged ones
        const tesmira::pdf::SetAside aside = tesmira::pdf::inflate_samples(ctx, image);
        EXPECT_EQ(aside.buffer != nullptr, c.inflated);
        const Decoded inflated = decode(ctx, image);
        tesmira::pdf::restore_compressed(ctx, aside);
        EXPECT_EQ(inflated, own);
        const fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
        EXPECT_EQ(buffer->buffer, compressed);
        EXPECT_EQ(buffer->params.type, FZ_IMAGE_FLATE);
        fz_drop_image(ctx, image);
    }
}

// While the callback runs, the image carries raw samples. After the callback throws, the Flate
// buffer is back in place anyway.
TEST(InflatedImage, GetsItsFlateDataBackWhenDecodingFails) {
    const TempFolder folder;
    const MupdfContext mupdf;
    fz_context* ctx = mupdf.get();
    const PdfDocument doc = tesmira::pdf::open_pdf_document(mupdf, write_image(folder, cases().front()));
    fz_image* image = load_image(mupdf, doc.get());
    int type_while_decoding = 0;
    EXPECT_THROW(mupdf.run([&] {
        tesmira::pdf::decode_inflated(ctx, image, [&] {
            type_while_decoding = fz_compressed_image_buffer(ctx, image)->params.type;
            fz_throw(ctx, FZ_ERROR_GENERIC, "stopped");
        });
    }),
                 MupdfError);
    EXPECT_EQ(type_while_decoding, FZ_IMAGE_RAW);
    EXPECT_EQ(fz_compressed_image_buffer(ctx, image)->params.type, FZ_IMAGE_FLATE);
    fz_drop_image(ctx, image);
}

}  // namespace
