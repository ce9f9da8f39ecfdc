#pragma once
#include <cstddef>
#include <string>

namespace tesmira::png {

// Raw deflate data of `size` bytes (at least 1, less than 2 GiB), made for PNG-filtered rows of
// result images: 97–98 % zeros, in runs between the few bytes of faded text and lines. General
// compressors read every byte, runs of zeros no faster than the rest; this writes each run as
// matches of the byte before, found by scanning eight bytes at a time, and looks for matches (a
// hash chain of 16 steps) only elsewhere. On a result page's rows that takes about 40 % of
// libdeflate's time at level 4, for 1–5 % more bytes. Other data come out valid, larger, slower.
// The data end as make_joinable leaves a stream: without a final mark, at a byte boundary, so
// that more deflate data may follow. A block with codes of its own, or stored blocks where
// those are smaller.
std::string sparse_deflate(const unsigned char* data, std::size_t size);

}  // namespace tesmira::png
