// Images as a file declares them, read before anything is decoded: where a page can draw them
// from, and the sizes that the headers of JPEG 2000, JPEG and JBIG2 data declare.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/image_places.hpp"
#include "fixtures/pdf_builder.hpp"
#include "fixtures/resource_editor.hpp"
#include "fixtures/temp_folder.hpp"
#include "pdf/image_headers.hpp"
#include "pdf/page_images.hpp"

namespace fx = tesmira::fixtures;
using namespace tesmira::pdf;
using tesmira::fixtures::jbig2_segment;

namespace {

// Writes the low `bytes` bytes of value, most significant first, and drops any higher bits:
// be(300, 2) gives 0x01 0x2C.
std::string be(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// Builds a JPEG 2000 main header: start of codestream, then a SIZ segment whose length counts 38
// fixed bytes plus 3 per component, 47 for three. The extent is written as width+2 by height+1
// over an image offset of 2 by 1, so only a reader that subtracts the offset gets width and height
// back.
std::string codestream(std::uint32_t width, std::uint32_t height, int components) {
    std::string siz = "\xFF\x4F\xFF\x51" + be(38 + 3 * components, 2) + be(0, 2) + be(width + 2, 4) +
                      be(height + 1, 4) + be(2, 4) + be(1, 4) + be(width, 4) + be(height, 4) + be(0, 4) + be(0, 4) +
                      be(components, 2);
    // Each component is declared as 8-bit unsigned with no subsampling, the 3 bytes per component
    // that the SIZ length counts.
    for (int c = 0; c < components; ++c) siz += std::string("\x07\x01\x01", 3);
    // Only the marker after SIZ is written, with nothing following, so the size can come from the
    // SIZ segment alone.
    return siz + "\xFF\x52";
}

// A JP2 box: its four-byte length counts its own eight-byte header, so an ihdr box with 14 bytes
// of contents has length 22.
std::string box(const std::string& type, const std::string& contents) {
    return be(8 + contents.size(), 4) + type + contents;
}

// SOI, an APP0 segment whose length 16 counts its own two length bytes and 14 bytes of JFIF data,
// two fill bytes, then the frame header with height before width. The first 22 bytes end just
// after the fill bytes, which is how the cut case loses its frame.
std::string jpeg(int frame_marker, std::uint16_t width, std::uint16_t height, int components) {
    return std::string("\xFF\xD8\xFF\xE0", 4) + be(16, 2) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14) + "\xFF\xFF" +
           char(0xFF) + char(frame_marker) + be(8 + 3 * components, 2) + char(8) + be(height, 2) + be(width, 2) +
           char(components) + std::string(3 * components, '\x11');
}

}  // namespace

// In the JP2 case width and height come from the codestream and the components from the header
// box. JBIG2 keeps the larger area, not each larger side: 300×400 against 5000×100 gives 5000×100.
// A striped page's height 0xFFFFFFFF reads as 0, and 4e9×4e9 is about 1.6e19, past the signed
// 64-bit maximum near 9.2e18.
TEST(ImageHeaders, DeclareTheSizeTheirDecodersAllocate) {
    struct Case {
        const char* name;
        // One signature for the three readers, so cases of every format sit in one table.
        std::optional<HeaderSize> (*read)(std::string_view);
        std::string data;
        std::optional<HeaderSize> expected;
    } cases[] = {
        {"a bare JPEG 2000 codestream, its offsets taken off",
         jpeg2000_size,
         codestream(20000, 30000, 3),
         HeaderSize{20000, 30000, 3}},
        {"a JP2 file: the larger of its header box and its codestream",
         jpeg2000_size,
         be(12, 4) + "jP  " + be(0x0D0A870A, 4) +
             box("jp2h", box("ihdr", be(100, 4) + be(200, 4) + be(3, 2) + std::string(4, '\0'))) +
             box("jp2c", codestream(4000, 5000, 1)),
         HeaderSize{4000, 5000, 3}},
        {"JPEG 2000 that is none", jpeg2000_size, "not a codestream", std::nullopt},
        {"a baseline JPEG after its APP0 and fill bytes", jpeg_size, jpeg(0xC0, 640, 480, 3), HeaderSize{640, 480, 3}},
        {"a progressive JPEG of the largest size", jpeg_size, jpeg(0xC2, 65535, 65535, 4), HeaderSize{65535, 65535, 4}},
        {"a JPEG cut before its frame", jpeg_size, jpeg(0xC0, 640, 480, 3).substr(0, 22), std::nullopt},
        {"JBIG2: the larger of its page and its regions",
         jbig2_size,
         jbig2_segment(0, 48, be(300, 4) + be(400, 4) + std::string(11, '\0')) +
             jbig2_segment(1, 38, be(5000, 4) + be(100, 4) + std::string(10, '\0')),
         HeaderSize{5000, 100, 1}},
        {"JBIG2 of a striped page, its height left open",
         jbig2_size,
         jbig2_segment(0, 48, be(4'000'000'000ULL, 4) + be(0xFFFFFFFF, 4) + std::string(11, '\0')),
         HeaderSize{4'000'000'000LL, 0, 1}},
        // Its area overflows a signed 64-bit product, which must not make it the smaller.
        {"JBIG2: a page of 4e9 x 4e9 before a small region",
         jbig2_size,
         jbig2_segment(0, 48, be(4'000'000'000ULL, 4) + be(4'000'000'000ULL, 4) + std::string(11, '\0')) +
             jbig2_segment(1, 38, be(100, 4) + be(100, 4) + std::string(10, '\0')),
         HeaderSize{4'000'000'000LL, 4'000'000'000LL, 1}},
        {"JBIG2: a small page before a region of 4e9 x 4e9",
         jbig2_size,
         jbig2_segment(0, 48, be(100, 4) + be(100, 4) + std::string(11, '\0')) +
             jbig2_segment(1, 38, be(4'000'000'000ULL, 4) + be(4'000'000'000ULL, 4) + std::string(10, '\0')),
         HeaderSize{4'000'000'000LL, 4'000'000'000LL, 1}},
    };
    for (const Case& c : cases) {
        const std::optional<HeaderSize> size = c.read(c.data);
        // Stops the test on a mismatch, so expected is dereferenced below only when both hold a
        // value.
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.name;
        if (!size) continue;
        EXPECT_EQ(size->width, c.expected->width) << c.name;
        EXPECT_EQ(size->height, c.expected->height) << c.name;
        EXPECT_EQ(size->components, c.expected->components) << c.name;
    }
}

// Sorting the pairs of width and components makes the check independent of discovery order; an
// image found twice or a place missed changes the eight expected pairs.
TEST(DeclaredImages, EveryImageThePageCanDrawIsFoundOnce) {
    fx::TempFolder folder;
    const auto path = folder.path() / "page.pdf";
    fx::write_images_in_every_place_pdf(path);
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFPageObjectHelper first = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    std::vector<std::pair<long long, int>> found;  // width, components
    for (const DeclaredImage& image : declared_images(first)) found.emplace_back(image.width, image.components);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::pair<long long, int>>{
                  {11, 1}, {12, 1}, {12, 3}, {13, 1}, {14, 4}, {15, 4}, {16, 4}, {17, 4}}));
}

// A size given as a real beyond any integer has no conversion to one: it is taken as the largest,
// so that the image is refused as too large, never read as some other size.
TEST(DeclaredImages, ARealSizeBeyondAnyIntegerIsTheLargest) {
    fx::TempFolder folder;
    const auto path = folder.path() / "page.pdf";
    fx::Page page;
    page.media = {0, 0, 100, 100};
    page.images.push_back(fx::solid_image(2, 2, {0}));
    page.content = "/Im0 Do";
    fx::write_pdf(fx::many_pages(1, page), path);
    {
        // The editor lives only in this block, so its save is done before the file is opened
        // again.
        fx::ResourceEditor e(path);
        QPDFObjectHandle image = e.get("/XObject", "/Im0");
        // About 1e30, far above the long long maximum near 9.2e18.
        image.getDict().replaceKey("/Width", QPDFObjectHandle::newReal("1000000000000000000000000000000.5"));
        image.getDict().replaceKey("/Height", QPDFObjectHandle::newReal("2.5"));
        e.save();
    }
    QPDF pdf;
    pdf.processFile(path.c_str());
    const auto images = declared_images(QPDFPageDocumentHelper(pdf).getAllPages().at(0));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, std::numeric_limits<long long>::max());
    // 2.5 gives 2, so this real is not rounded up.
    EXPECT_EQ(images[0].height, 2);
}
