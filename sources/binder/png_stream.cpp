/*
 * Turns an image file, or its bytes, into a PngStream. A plain 8-bit RGB non-interlaced PNG keeps
 * its IDAT pieces as views of the input. Any other image is encoded afresh, and its pieces view
 * that encoding, which the stream then holds through `bytes`.
 */
#include "binder/png_stream.hpp"

#include "binder/file_bytes.hpp"
#include "binder/rgb_png.hpp"
#include "png/chunks.hpp"

#include <utility>

namespace tesmira::binder {
namespace {

// The stream of an image encoded afresh, which keeps its own bytes.
PngStream fresh_stream(std::string encoded, std::uint32_t width, std::uint32_t height) {
    // The string lives on the heap behind the shared pointer, so the views taken from it stay
    // valid when the pointer moves into the stream.
    auto bytes = std::make_shared<const std::string>(std::move(encoded));
    PngStream stream = png_stream_buffer(*bytes, width, height);
    stream.bytes = std::move(bytes);
    return stream;
}

}  // namespace

std::string PngStream::data() const { return png::joined(idat); }

PngStream png_stream(const std::filesystem::path& path) {
    auto bytes = std::make_shared<const std::string>(read_file(path));
    PngStream stream = png_stream_of(*bytes);
    // `bytes` is still null only when the pieces view the file's own bytes; the stream then keeps
    // that string.
    if (!stream.bytes) stream.bytes = std::move(bytes);
    return stream;
}

PngStream png_stream_of(std::string_view bytes) {
    if (!bytes.starts_with(png::SIGNATURE)) {
        // A fresh encoding is walked and checked like a file; it always has the plain layout.
        auto encoded = std::make_shared<const std::string>(encode_rgb_png(bytes));
        png::PngChunks fresh = png::read_png_chunks(*encoded);
        return {fresh.header.width, fresh.header.height, std::move(fresh.idat), std::move(encoded)};
    }
    png::PngChunks chunks = png::read_png_chunks(bytes);
    if (!chunks.header.is_plain_rgb())
        return fresh_stream(encode_rgb_png(bytes), chunks.header.width, chunks.header.height);
    return {chunks.header.width, chunks.header.height, std::move(chunks.idat), nullptr};
}

PngStream png_stream_buffer(std::string_view png_bytes, std::uint32_t width, std::uint32_t height) {
    PngStream stream{width, height, {}, nullptr};
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC. For example, a
    // chunk of length 13 at offset 8 puts the next one at 8 + 13 + 12 = 33.
    for (std::uint64_t offset = png::SIGNATURE.size(); offset + 12 <= png_bytes.size();) {
        const std::uint64_t length = png::big_endian_u32(png_bytes.substr(offset, 4));
        if (png_bytes.substr(offset + 4, 4) == "IDAT") stream.idat.push_back(png_bytes.substr(offset + 8, length));
        offset += length + 12;
    }
    return stream;
}

}  // namespace tesmira::binder
