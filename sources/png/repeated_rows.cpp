#include "png/repeated_rows.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tesmira::png {
namespace {

// Bits in the order deflate packs them: from the least significant bit of each byte on.
class BitWriter {
public:
    void put(std::uint32_t value, int count) {
        buffer_ |= std::uint64_t(value) << filled_;
        filled_ += count;
        for (; filled_ >= 8; filled_ -= 8, buffer_ >>= 8) out_ += char(buffer_ & 0xFF);
    }
    // Huffman codes go from their most significant bit on.
    void put_code(std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
        put(reversed, length);
    }
    // The bits so far, the last byte filled up with zeros.
    std::string take() {
        if (filled_ > 0) put(0, 8 - filled_);
        return std::move(out_);
    }

private:
    std::string out_;
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

// A prefix code by the length of each symbol's code (0: none), with the codes deflate assigns.
class Code {
public:
    explicit Code(std::vector<int> lengths) : lengths_(std::move(lengths)), codes_(lengths_.size()) {
        std::array<std::uint32_t, 16> count{}, next{};
        for (int length : lengths_) ++count[std::size_t(length)];
        count[0] = 0;
        for (std::size_t bits = 1; bits < next.size(); ++bits) next[bits] = (next[bits - 1] + count[bits - 1]) << 1;
        for (std::size_t s = 0; s < lengths_.size(); ++s)
            if (lengths_[s]) codes_[s] = next[std::size_t(lengths_[s])]++;
    }
    void put(BitWriter& out, int symbol) const {
        out.put_code(codes_[std::size_t(symbol)], lengths_[std::size_t(symbol)]);
    }
    const std::vector<int>& lengths() const { return lengths_; }

private:
    std::vector<int> lengths_;
    std::vector<std::uint32_t> codes_;
};

constexpr int END_OF_BLOCK = 256, LONGEST_MATCH = 285;  // 285: a match of 258 bytes
constexpr std::size_t MAX_MATCH = 258;
// The length symbols 257…284 by their shortest length and their extra bits.
constexpr std::array<int, 28> LENGTH_BASE{3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                          27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr std::array<int, 28> LENGTH_EXTRA{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// A row as symbols: the filter byte and one zero as literals, then the other zeros as matches of
// the byte before (distance 1), of 258 bytes and one shorter, or, fewer than 3, as literals.
struct RowSymbols {
    unsigned char filter_type = 0;
    std::size_t longest_matches = 0;
    int shorter_match = 0;  // its symbol, 0 for none
    std::uint32_t shorter_extra = 0;
    int shorter_extra_bits = 0;
    std::size_t trailing_zeros = 0;  // written as literals

    RowSymbols(unsigned char filter, std::size_t row_length) : filter_type(filter) {
        const std::size_t matched = row_length - 1;
        longest_matches = matched / MAX_MATCH;
        const int rest = int(matched % MAX_MATCH);
        if (rest < LENGTH_BASE[0]) {
            trailing_zeros = std::size_t(rest);
            return;
        }
        const std::size_t i =
            std::size_t(std::upper_bound(LENGTH_BASE.begin(), LENGTH_BASE.end(), rest) - LENGTH_BASE.begin()) - 1;
        shorter_match = 257 + int(i);
        shorter_extra = std::uint32_t(rest - LENGTH_BASE[i]);
        shorter_extra_bits = LENGTH_EXTRA[i];
    }

    // The literal and length code: the symbols used, the most frequent first, get codes of 1, 2,
    // 3… bits, the last two the same length, which makes the code complete as inflaters demand.
    Code literal_code() const {
        std::vector<int> symbols;
        if (longest_matches) symbols.push_back(LONGEST_MATCH);
        symbols.push_back(0);
        if (filter_type != 0) symbols.push_back(filter_type);
        if (shorter_match) symbols.push_back(shorter_match);
        symbols.push_back(END_OF_BLOCK);
        std::vector<int> lengths(std::size_t(*std::max_element(symbols.begin(), symbols.end()) + 1));
        for (std::size_t i = 0; i < symbols.size(); ++i)
            lengths[std::size_t(symbols[i])] = int(std::min(i + 1, symbols.size() - 1));
        return Code(std::move(lengths));
    }

    void put(BitWriter& out, const Code& literals, const Code& distances) const {
        literals.put(out, filter_type);
        literals.put(out, 0);
        for (std::size_t i = 0; i < longest_matches; ++i) {
            literals.put(out, LONGEST_MATCH);
            distances.put(out, 0);
        }
        if (shorter_match) {
            literals.put(out, shorter_match);
            out.put(shorter_extra, shorter_extra_bits);
            distances.put(out, 0);
        }
        for (std::size_t i = 0; i < trailing_zeros; ++i) literals.put(out, 0);
    }
};

// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<int, 19> CODE_LENGTH_ORDER{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr int ZEROS_3_TO_10 = 17, ZEROS_11_TO_138 = 18;

// A dynamic block's header: its codes' lengths, themselves in a code of 3 bits for the lengths 0
// to 5 and the runs of zeros (eight symbols: complete).
void put_header(BitWriter& out, const Code& literals, const Code& distances) {
    out.put(0, 1);  // not the final block
    out.put(2, 2);  // dynamic codes
    out.put(std::uint32_t(literals.lengths().size() - 257), 5);
    out.put(std::uint32_t(distances.lengths().size() - 1), 5);
    std::vector<int> code_lengths(19, 0);
    for (int symbol : {0, 1, 2, 3, 4, 5, ZEROS_3_TO_10, ZEROS_11_TO_138}) code_lengths[std::size_t(symbol)] = 3;
    const Code code_length_code(code_lengths);
    constexpr int GIVEN = 18;  // up to the length of symbol 1, the last one not 0 in that order
    out.put(GIVEN - 4, 4);
    for (int i = 0; i < GIVEN; ++i)
        out.put(std::uint32_t(code_lengths[std::size_t(CODE_LENGTH_ORDER[std::size_t(i)])]), 3);
    std::vector<int> lengths = literals.lengths();
    lengths.insert(lengths.end(), distances.lengths().begin(), distances.lengths().end());
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 1;
        if (lengths[i] == 0)
            while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
            code_length_code.put(out, ZEROS_11_TO_138);
            out.put(std::uint32_t(run - 11), 7);
        } else if (run >= 3) {
            code_length_code.put(out, ZEROS_3_TO_10);
            out.put(std::uint32_t(run - 3), 3);
        } else {
            for (std::size_t k = 0; k < run; ++k) code_length_code.put(out, lengths[i]);
        }
        i += run;
    }
}

}  // namespace

std::string repeated_rows(unsigned char filter_type, std::size_t row_length, std::size_t rows) {
    const RowSymbols row(filter_type, row_length);
    const Code literals = row.literal_code(), distances({1});  // the one distance, 1, in one bit
    BitWriter out;
    put_header(out, literals, distances);
    for (std::size_t r = 0; r < rows; ++r) row.put(out, literals, distances);
    literals.put(out, END_OF_BLOCK);
    out.put(0, 3);  // an empty stored block, not final, which starts at the next byte
    return out.take() + std::string("\x00\x00\xff\xff", 4);
}

}  // namespace tesmira::png
