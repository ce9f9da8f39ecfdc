#include "pdf/inflated_image.hpp"

#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tesmira::pdf {
namespace {

// The bytes MuPDF reads for the image's samples: its rows, each padded to whole bytes.
std::optional<std::size_t> sample_bytes(const fz_image& image) {
    if (image.w <= 0 || image.h <= 0) return std::nullopt;
    const std::uint64_t row_bits = std::uint64_t(image.w) * image.n * image.bpc;
    const std::uint64_t bytes = (row_bits + 7) / 8 * std::uint64_t(image.h);
    if (bytes < INFLATED_FROM_BYTES || bytes > INFLATED_UP_TO_BYTES) return std::nullopt;
    return std::size_t(bytes);
}

libdeflate_decompressor* decompressor() {
    using Owned = std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;
    thread_local const Owned owned(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    return owned.get();
}

// `data` inflated into a new buffer of exactly `bytes`, or null: not a whole zlib stream of that
// many bytes, or no memory.
fz_buffer* inflated(fz_context* ctx, const fz_buffer& data, std::size_t bytes) {
    libdeflate_decompressor* inflater = decompressor();
    if (!inflater) return nullptr;
    auto* samples = static_cast<unsigned char*>(fz_malloc_no_throw(ctx, bytes));
    if (!samples) return nullptr;
    std::size_t got = 0;
    if (libdeflate_zlib_decompress(inflater, data.data, data.len, samples, bytes, &got) != LIBDEFLATE_SUCCESS ||
        got != bytes) {
        fz_free(ctx, samples);
        return nullptr;
    }
    fz_buffer* buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx) { buffer = fz_new_buffer_from_data(ctx, samples, bytes); }
    fz_catch(ctx) { fz_free(ctx, samples); }
    return buffer;
}

}  // namespace

SetAside inflate_samples(fz_context* ctx, fz_image* image) noexcept {
    fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (!buffer || !buffer->buffer || buffer->params.type != FZ_IMAGE_FLATE || buffer->params.u.flate.predictor > 1)
        return {};
    const std::optional<std::size_t> bytes = sample_bytes(*image);
    if (!bytes) return {};
    fz_buffer* samples = inflated(ctx, *buffer->buffer, *bytes);
    if (!samples) return {};
    // MuPDF reads raw samples as it reads what its Flate filter gives: the same bytes, the same pixels.
    const SetAside aside{buffer, buffer->buffer};
    buffer->buffer = samples;
    buffer->params.type = FZ_IMAGE_RAW;
    return aside;
}

void restore_compressed(fz_context* ctx, const SetAside& aside) noexcept {
    if (!aside.buffer) return;
    fz_drop_buffer(ctx, aside.buffer->buffer);
    aside.buffer->buffer = aside.compressed;
    aside.buffer->params.type = FZ_IMAGE_FLATE;
}

}  // namespace tesmira::pdf
