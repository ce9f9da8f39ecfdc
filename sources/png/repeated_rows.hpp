#pragma once
#include <cstddef>
#include <string>

namespace tesmira::png {

// Raw deflate data of `rows` filtered rows that each repeat the row above: the filter type byte
// followed by `row_length` zeros, as any PNG filter but None leaves such a row. Blank margins and
// flat areas are many such rows, which a general compressor still reads byte by byte; this
// writes them as runs, in one block with a code of their few symbols, at a small fraction of its
// cost and in fewer bytes. The data ends as make_joinable leaves a stream: without a final mark,
// at a byte boundary, so that more deflate data may follow it. `rows` and `row_length` at least 1.
std::string repeated_rows(unsigned char filter_type, std::size_t row_length, std::size_t rows);

}  // namespace tesmira::png
