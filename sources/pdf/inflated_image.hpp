#pragma once
#include <cstddef>

#include "pdf/mupdf_document.hpp"

namespace tesmira::pdf {

// MuPDF decoding an image from its samples inflated beforehand by libdeflate instead of
// inflating its Flate data itself with zlib: the same bytes, about 2.6 times faster on a
// catalogue's photos, where zlib took a fifth of the worker's processor time. Only for a
// compressed image whose Flate data, without a predictor, inflates whole to exactly the samples
// the image declares, INFLATED_FROM_BYTES to INFLATED_UP_TO_BYTES of them; any other image, and
// one whose data libdeflate refuses or finds no memory for, MuPDF reads as it always does.

// Smaller images take little time either way; a larger one would be held twice, inflated and
// decoded, while it is drawn.
inline constexpr std::size_t INFLATED_FROM_BYTES = std::size_t(64) << 10;
inline constexpr std::size_t INFLATED_UP_TO_BYTES = std::size_t(64) << 20;

// An image's Flate data, set aside while the image holds its inflated samples; empty when the
// image was left as it is. Plain data, as MuPDF unwinds with longjmp.
struct SetAside {
    fz_compressed_buffer* buffer = nullptr;  // the image's
    fz_buffer* compressed = nullptr;
};

// Gives `image` its samples inflated, where it qualifies (see above).
SetAside inflate_samples(fz_context* ctx, fz_image* image) noexcept;
// Gives the image its Flate data back and drops the inflated samples.
void restore_compressed(fz_context* ctx, const SetAside& aside) noexcept;

// Runs `decode`, MuPDF calls only, while `image` holds its inflated samples; the image holds its
// Flate data again afterwards, also when `decode` throws through MuPDF. For one thread holding
// `image` throughout.
template <typename Decode>
void decode_inflated(fz_context* ctx, fz_image* image, const Decode& decode) {
    const SetAside aside = inflate_samples(ctx, image);
    fz_try(ctx) { decode(); }
    fz_always(ctx) { restore_compressed(ctx, aside); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace tesmira::pdf
