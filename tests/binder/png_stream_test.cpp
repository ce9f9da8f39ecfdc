/*
 * Tests how png_stream turns an image file into a width, a height and one zlib stream of RGB rows.
 * A plain 8-bit RGB PNG hands back its own IDAT bytes, joined across chunks, while every other
 * kind of image is decoded and compressed again. Each broken file must get the same refusal
 * message from png_stream and from image_size, so the pixel-size check and the walk agree on which
 * header counts. read_png_chunks is tested on the signature alone, and png_stream_buffer on
 * joining IDAT payloads with no checks at all. Each case writes its file into a fresh TempFolder.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binder/image_size.hpp"
#include "binder/png_stream.hpp"
#include "common/errors.hpp"
#include "fixtures/image_files.hpp"
#include "fixtures/refusal.hpp"
#include "fixtures/temp_folder.hpp"
#include "png/chunks.hpp"

namespace fx = tesmira::fixtures::image_files;
using tesmira::UserError;
using tesmira::binder::image_size;
using tesmira::binder::png_stream;
using tesmira::binder::png_stream_buffer;
using tesmira::binder::PngStream;
using tesmira::fixtures::TempFolder;
using tesmira::png::read_png_chunks;

namespace {

// Passes when the call is refused with exactly this message, as fixtures::refusal reports it.
void expect_refusal(const std::function<void()>& call, const std::string& message) {
    EXPECT_EQ(tesmira::fixtures::refusal(call), message);
}

// Works on its own copy of the bytes; the string must not be empty, because pop_back needs a last
// byte to drop.
std::string without_last_byte(std::string bytes) {
    bytes.pop_back();
    return bytes;
}

// Five by four RGB pixels whose IDAT data the cases split and wrap in other chunks.
constexpr std::uint32_t kWidth = 5, kHeight = 4;
// Four rows of 15 samples, each row led by a filter byte, in one zlib stream; a correct walk must
// hand this stream back byte for byte.
const std::string kIdat = fx::zlib(fx::filtered_rows(fx::samples(kWidth * kHeight * 3), kWidth * 3));
// The cuts at 7 and 16 give pieces of 7 bytes, 9 bytes and the rest; joined again they make kIdat,
// which holds while kIdat is longer than 16 bytes.
const std::string kSplit1 = kIdat.substr(0, 7), kSplit2 = kIdat.substr(7, 9), kSplit3 = kIdat.substr(16);

TEST(PngStream, RgbPngGivesItsOwnIdatDataUnchanged) {
    const std::string sig(fx::signature), header = fx::ihdr(kWidth, kHeight);
    struct Case {
        const char* name;
        std::string file;
    };
    // Offsets: 8 signature bytes, then IHDR's 4-byte length, 4-byte type and 13 data bytes, so its
    // CRC starts at 8 + 21; IDAT starts at 8 + 25 and its CRC follows its 8 bytes of length and
    // type and its data. XOR with 0x55 changes the first byte of each CRC.
    std::string wrong_crcs = sig + header + fx::idat(kIdat) + fx::iend();
    wrong_crcs[8 + 21] ^= 0x55;                     // IHDR's CRC
    wrong_crcs[8 + 25 + 8 + kIdat.size()] ^= 0x55;  // IDAT's CRC
    // Taken together, the cases show that the walk ignores CRCs and other chunks, stops at IEND,
    // accepts a file with no IEND, and keeps the last IHDR it read (the first one here declares a
    // 99 × 1 palette image).
    const Case cases[] = {
        {"split IDAT among ancillary chunks, one before IHDR",
         sig + fx::chunk("gAMA", std::string("\0\0\xb1\x8f", 4)) + header + fx::chunk("pHYs", std::string(9, '\1')) +
             fx::idat(kSplit1) + fx::chunk("tEXt", std::string("Title\0x", 7)) + fx::idat(kSplit2) + fx::idat(kSplit3) +
             fx::iend()},
        {"a well-formed IDAT and junk after IEND",
         sig + header + fx::idat(kIdat) + fx::iend() + fx::idat("after the end") + "junk"},
        {"no IEND", sig + header + fx::idat(kSplit1) + fx::idat(kSplit2 + kSplit3)},
        {"wrong CRCs", wrong_crcs},
        {"a later IHDR replaces a palette one", sig + fx::ihdr(99, 1, 8, 3) + header + fx::idat(kIdat) + fx::iend()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.path() / "image.png";
        fx::write_file(path, c.file);
        const PngStream stream = png_stream(path);
        EXPECT_EQ(stream.width, kWidth);
        EXPECT_EQ(stream.height, kHeight);
        EXPECT_TRUE(fx::same_bytes(stream.data(), kIdat));
        // The pixel limit is checked on the header that the walk itself uses.
        const auto size = image_size(path);
        EXPECT_EQ(size.width, kWidth);
        EXPECT_EQ(size.height, kHeight);
    }
}

TEST(PngStream, BrokenPngFilesAreRefusedAlikeByTheWalkAndTheHeaderRead) {
    const std::string sig(fx::signature), header = fx::ihdr(kWidth, kHeight);
    struct Case {
        const char* name;
        std::string file, message;
    };
    // The length patch sets IDAT's big-endian length to 0x1000, that is 4096 bytes, far more than
    // the file has left; the twelve-byte IHDR is one byte short of a header's 13.
    const Case cases[] = {
        {"signature only", sig, "Incomplete PNG"},
        {"no IDAT", sig + header + fx::chunk("tEXt", "x") + fx::iend(), "Incomplete PNG"},
        {"no IHDR", sig + fx::idat(kIdat) + fx::iend(), "Incomplete PNG"},
        {"IHDR after IEND is not read", sig + fx::idat(kIdat) + fx::iend() + header, "Incomplete PNG"},
        {"last chunk lacks its final CRC byte", without_last_byte(sig + header + fx::idat(kIdat)), "Truncated PNG"},
        {"chunk length past the end",
         sig + header + fx::idat(kIdat).replace(0, 4, "\0\0\x10\0", 4) + fx::iend(),
         "Truncated PNG"},
        {"IHDR of twelve bytes", sig + fx::chunk("IHDR", std::string(12, '\1')) + fx::idat(kIdat), "PNG format error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.path() / "image.png";
        fx::write_file(path, c.file);
        // Both readers must refuse each file with the same message.
        expect_refusal([&] { png_stream(path); }, c.message);
        expect_refusal([&] { image_size(path); }, c.message);
    }
}

TEST(PngChunks, BytesWithoutTheFullSignatureAreRefused) {
    std::string eighth_byte_wrong = fx::rgb_png(1, 1, "abc");
    eighth_byte_wrong[7] = '\0';
    // The cases are empty input, the first seven signature bytes, and a whole 1 × 1 PNG with its
    // eighth byte zeroed; the trace shows their sizes: 0, 7 and the file's length.
    for (const std::string& bytes : {std::string(), std::string(fx::signature.substr(0, 7)), eighth_byte_wrong}) {
        SCOPED_TRACE(bytes.size());
        expect_refusal([&] { read_png_chunks(bytes); }, "PNG format error");
    }
}

// The expected pixels are those OpenCV reads back, 8-bit RGB with any alpha ignored.
TEST(PngStream, OtherImagesAreEncodedAfreshAsPlainRgbAtLevelNine) {
    // Adam7 passes start no further in than column 4 and row 4, so 9 × 6 leaves no pass empty.
    constexpr std::uint32_t w = 9, h = 6;  // wide enough for every Adam7 pass
    const std::string rgb = fx::samples(w * h * 3, 1);
    const std::string palette("\x10\x20\x30\xff\x00\x80\x01\x02\x03\xfe\xfd\xfc", 12);

    std::string rgba, rgba_as_rgb, grey, grey_as_rgb, grey_alpha, indices, indexed_rgb;
    for (std::size_t i = 0; i < w * h; ++i) {
        const std::string pixel = rgb.substr(i * 3, 3);
        // Every third pixel gets alpha 0 and the rest 255 − i; the expected RGB is still the
        // pixel's own colour, because alpha is dropped.
        rgba += pixel + static_cast<char>(i % 3 == 0 ? 0 : 255 - i);  // transparent pixels keep their colour
        rgba_as_rgb += pixel;
        grey += pixel[0];
        grey_as_rgb += std::string(3, pixel[0]);
        grey_alpha += pixel[0] + std::string(1, static_cast<char>(i * 5));
        // The indices cycle through the four palette entries; the one-byte tRNS of zero makes
        // entry 0 transparent, but its colour is still expected.
        indices += static_cast<char>(i % 4);
        indexed_rgb += palette.substr(i % 4 * 3, 3);
    }
    // 16-bit samples whose scaling to 8 bits is unambiguous: 0x0000, 0x8080 and 0xffff.
    std::string rgb16, rgb16_as_rgb;
    for (std::size_t i = 0; i < w * h * 3; ++i) {
        // Each 8-bit value is doubled into a 16-bit sample, for example 0x80 becomes 0x8080, so
        // the expected 8-bit value is simply the high byte.
        const char value = "\x00\x80\xff"[i % 3];
        rgb16 += std::string(2, value);
        rgb16_as_rgb += value;
    }
    const std::string jpeg_bytes = fx::jpeg_file(int(w), int(h), 3, rgb);

    // Builds a PNG with a single IDAT from rows that are already filtered; before_idat puts PLTE
    // and tRNS between IHDR and IDAT.
    const auto png = [&](int bit_depth,
                         int colour_type,
                         const std::string& rows,
                         const std::string& before_idat = "",
                         int interlace = 0) {
        return std::string(fx::signature) + fx::ihdr(w, h, bit_depth, colour_type, interlace) + before_idat +
               fx::idat(fx::zlib(rows)) + fx::iend();
    };
    struct Case {
        const char* name;
        std::string file, rgb;
    };
    const Case cases[] = {
        {"palette with a transparent entry",
         png(8, 3, fx::filtered_rows(indices, w), fx::chunk("PLTE", palette) + fx::chunk("tRNS", std::string(1, '\0'))),
         indexed_rgb},
        {"grey", png(8, 0, fx::filtered_rows(grey, w)), grey_as_rgb},
        {"grey with alpha", png(8, 4, fx::filtered_rows(grey_alpha, w * 2)), grey_as_rgb},
        {"RGBA", png(8, 6, fx::filtered_rows(rgba, w * 4)), rgba_as_rgb},
        {"16-bit RGB", png(16, 2, fx::filtered_rows(rgb16, w * 6)), rgb16_as_rgb},
        {"interlaced RGB", png(8, 2, fx::adam7_rows(rgb, w, h, 3), "", 1), rgb},
        {"JPEG", jpeg_bytes, fx::decoded_rgb(jpeg_bytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The name has no extension, so the PNG cases and the JPEG case are told apart by their
        // content alone.
        const auto path = folder.path() / "image";
        fx::write_file(path, c.file);
        const PngStream stream = png_stream(path);
        EXPECT_EQ(stream.width, w);
        EXPECT_EQ(stream.height, h);
        // The two-byte zlib header must be present before FLEVEL is read from its second byte.
        ASSERT_GE(stream.data().size(), 2u);
        // The zlib header's FLEVEL field: 3 for levels 7 to 9.
        EXPECT_EQ(static_cast<unsigned char>(stream.data()[1]) >> 6, 3);
        // The stream is inflated and unfiltered back to 8-bit RGB and compared with the pixels
        // expected for the case.
        EXPECT_TRUE(fx::same_bytes(fx::decoded_idat(stream.data(), w, h), c.rgb));
    }
}

TEST(PngStreamBuffer, CollectsEveryIdatWithoutCheckingAnything) {
    struct Case {
        const char* name;
        std::string bytes, data;
    };
    // Keeps the length, the type and the first 5 data bytes, "tail-", so the declared length of 10
    // runs past the end of the input.
    const std::string cut_chunk = fx::idat("tail-bytes").substr(0, 8 + 5);
    const Case cases[] = {
        {"IEND does not stop the walk",
         std::string(fx::signature) + fx::idat("ab") + fx::iend() + fx::idat("cd"),
         "abcd"},
        {"the signature is not compared", std::string("not png!") + fx::idat("ab"), "ab"},
        {"a cut-off last chunk gives the data there is",
         std::string(fx::signature) + fx::ihdr(1, 1) + fx::idat("ab") + cut_chunk,
         "abtail-"},
        {"nothing at all", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No header is read here: the 7 × 3 size given by the caller comes back as it is.
        const PngStream stream = png_stream_buffer(c.bytes, 7, 3);
        EXPECT_EQ(stream.width, 7u);
        EXPECT_EQ(stream.height, 3u);
        EXPECT_EQ(stream.data(), c.data);
    }
}

}  // namespace
