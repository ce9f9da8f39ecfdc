#pragma once
// What this module's own deflate writers share (RFC 1951): bits in deflate's order, prefix codes
// by their lengths or made from symbol counts, the symbols of match lengths and distances, and
// the header of a block with codes of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tesmira::png::deflate {

// Bits appended to a string in the order deflate packs them: from the least significant bit of
// each byte on.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}

    // The `count` (at most 32) low bits of `value`, whose other bits are 0.
    void put(std::uint64_t value, int count) {
        buffer_ |= value << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            const char bytes[4] = {char(buffer_), char(buffer_ >> 8), char(buffer_ >> 16), char(buffer_ >> 24)};
            out_.append(bytes, 4);
            buffer_ >>= 32;
            filled_ -= 32;
        }
    }

    // An empty stored block, not final, after which the data end at a byte boundary: zlib's full
    // flush. More deflate data may follow.
    void end_joinable();

private:
    std::string& out_;
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

// A prefix code by the length of each symbol's code (0: none), with the codes deflate assigns.
class PrefixCode {
public:
    explicit PrefixCode(std::vector<std::uint8_t> lengths);

    // The code of least total length for symbols used `counts[s]` times, none longer than `limit`
    // bits (15, or 7 for the code of code lengths). It is complete, as inflaters demand: a symbol
    // used alone, or none, gets a partner of the same length.
    static PrefixCode for_counts(const std::vector<std::uint32_t>& counts, int limit);

    void put(BitWriter& out, unsigned symbol) const { out.put(reversed_[symbol], lengths_[symbol]); }
    const std::vector<std::uint8_t>& lengths() const { return lengths_; }

private:
    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint32_t> reversed_;  // each code from its last bit on, as BitWriter takes it
};

inline constexpr unsigned END_OF_BLOCK = 256;
inline constexpr unsigned LITERAL_SYMBOLS = 286, DISTANCE_SYMBOLS = 30;
inline constexpr int MIN_MATCH = 3, MAX_MATCH = 258, WINDOW = 32768;

// A symbol with the extra bits that follow it.
struct Coded {
    unsigned symbol;
    std::uint32_t extra;
    int extra_bits;
};

namespace tables {

// The length symbols 257… by their shortest length and their extra bits; 285 is 258 alone, which
// 284 with all its extra bits set would also be.
inline constexpr std::array<int, 29> LENGTH_BASE{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<int, 29> LENGTH_EXTRA{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The distance symbols by their shortest distance; symbol s has (s − 2) / 2 extra bits from 4 on.
inline constexpr std::array<int, 30> DISTANCE_BASE{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int distance_extra_bits(unsigned symbol) { return symbol < 4 ? 0 : int(symbol - 2) / 2; }

// Symbols by value: of lengths 3…258, of distances 1…256 and, beyond, by steps of 128 (each
// distance symbol from 257 on spans whole steps).
struct Symbols {
    std::array<std::uint8_t, 256> length{}, near{}, far{};
};
constexpr Symbols make_symbols() {
    Symbols t;
    for (unsigned s = 0; s < LENGTH_BASE.size(); ++s)
        for (int l = LENGTH_BASE[s]; l < (s + 1 < LENGTH_BASE.size() ? LENGTH_BASE[s + 1] : 259); ++l)
            t.length[std::size_t(l - 3)] = std::uint8_t(s);
    for (unsigned s = 0; s < DISTANCE_BASE.size(); ++s)
        for (int d = DISTANCE_BASE[s]; d < DISTANCE_BASE[s] + (1 << distance_extra_bits(s)); ++d)
            (d <= 256 ? t.near[std::size_t(d - 1)] : t.far[std::size_t((d - 1) >> 7)]) = std::uint8_t(s);
    return t;
}
inline constexpr Symbols SYMBOLS = make_symbols();

}  // namespace tables

// The literal/length symbol of a match of `length` bytes (MIN_MATCH to MAX_MATCH).
inline Coded length_symbol(int length) {
    const unsigned s = tables::SYMBOLS.length[std::size_t(length - MIN_MATCH)];
    return {257 + s, std::uint32_t(length - tables::LENGTH_BASE[s]), tables::LENGTH_EXTRA[s]};
}

// The distance symbol of a match `distance` bytes back (1 to WINDOW).
inline Coded distance_symbol(int distance) {
    const unsigned s = distance <= 256 ? tables::SYMBOLS.near[std::size_t(distance - 1)]
                                       : tables::SYMBOLS.far[std::size_t((distance - 1) >> 7)];
    return {s, std::uint32_t(distance - tables::DISTANCE_BASE[s]), tables::distance_extra_bits(s)};
}

// The header of a block with codes of its own, not final: the two codes' lengths, run-length
// coded, in a code of their own.
void put_dynamic_header(BitWriter& out, const PrefixCode& literals, const PrefixCode& distances);

}  // namespace tesmira::png::deflate
