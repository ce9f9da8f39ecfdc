#include "png/sparse_deflate.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "png/deflate_codes.hpp"

namespace tesmira::png {
namespace {

using namespace deflate;

constexpr int HASH_BITS = 15;
// Chain steps per position, and the length past which no longer match is looked for: on result
// pages 16 steps come within 1 % of libdeflate's level 4 in bytes, 8 within 7 %.
constexpr int CHAIN_STEPS = 16;
constexpr int GOOD_ENOUGH = 258;
// Positions inside matches shorter than this are entered into the chains too; the rest are skipped.
constexpr int ENTERED_WITHIN = 16;

std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many bytes from `a` and `b` on are equal, up to `limit`.
int common_length(const unsigned char* a, const unsigned char* b, int limit) {
    int length = 0;
    for (; length + 8 <= limit; length += 8)
        if (const std::uint64_t differ = load64(a + length) ^ load64(b + length))
            return length + __builtin_ctzll(differ) / 8;  // the first differing byte: little-endian loads
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// Where the zeros from `from` on end, before `end`.
std::size_t end_of_zeros(const unsigned char* data, std::size_t from, std::size_t end) {
    std::size_t i = from;
    for (; i + 8 <= end; i += 8)
        if (const std::uint64_t word = load64(data + i)) return i + std::size_t(__builtin_ctzll(word) / 8);
    while (i < end && data[i] == 0) ++i;
    return i;
}

struct Match {
    int length = 0, distance = 0;
};

// Earlier positions by the hash of the four bytes there, each chained to the one before it with
// the same hash, within the window. One pair of tables serves every band that a thread deflates:
// positions are kept from a base that moves past each band, so that what an earlier band left
// counts as absent without the tables being cleared (two 128 KB tables, set for each of a 300-dpi
// page's 55 bands).
class Chains {
public:
    Chains() : head_(std::size_t(1) << HASH_BITS, -1), previous_(WINDOW, -1) {}

    // Starts a band of `size` bytes: what was entered before counts no more.
    void start(std::size_t size) {
        base_ = next_;
        if (std::size_t(std::numeric_limits<int>::max() - base_) <= size) {
            std::fill(head_.begin(), head_.end(), -1);
            std::fill(previous_.begin(), previous_.end(), -1);
            base_ = 0;
        }
        next_ = base_ + int(size);
    }

    void enter(const unsigned char* data, int position) {
        const std::uint32_t h = hash(data + position);
        previous_[std::size_t(position) & (WINDOW - 1)] = head_[h];
        head_[h] = base_ + position;
    }

    // The longest match of at least 4 bytes for `position`, up to `limit` bytes; a chain's links
    // may be stale, but every match is checked byte by byte.
    Match longest(const unsigned char* data, int position, int limit) const {
        Match best{MIN_MATCH, 0};
        int candidate = head_[hash(data + position)] - base_;  // negative: none in this band
        for (int steps = CHAIN_STEPS; steps > 0 && candidate >= 0 && position - candidate <= WINDOW; --steps) {
            if (data[candidate + best.length] == data[position + best.length]) {
                const int length = common_length(data + candidate, data + position, limit);
                if (length > best.length) {
                    best = {length, position - candidate};
                    if (length >= std::min(limit, GOOD_ENOUGH)) break;
                }
            }
            const int before = previous_[std::size_t(candidate) & (WINDOW - 1)] - base_;
            if (before >= candidate) break;
            candidate = before;
        }
        return best.distance ? best : Match{};
    }

private:
    static std::uint32_t hash(const unsigned char* p) { return (load32(p) * 2654435761u) >> (32 - HASH_BITS); }

    std::vector<int> head_, previous_;  // positions from base_; below it, absent
    int base_ = 0, next_ = 0;
};

// The data as literals and matches, each a 32-bit word: a literal's byte, or a match's length
// above 16 bits and its distance below; with how often each symbol is used.
class Symbols {
public:
    explicit Symbols(std::size_t size) : literals_(LITERAL_SYMBOLS, 0), distances_(DISTANCE_SYMBOLS, 0) {
        items_.reserve(size / 8 + 16);
    }

    void literal(unsigned char byte) {
        items_.push_back(byte);
        ++literals_[byte];
    }
    void match(int length, int distance) {
        items_.push_back(std::uint32_t(length) << 16 | std::uint32_t(distance));
        ++literals_[length_symbol(length).symbol];
        ++distances_[distance_symbol(distance).symbol];
    }
    // `count` zeros after a zero: matches of the byte before, a last one or two as literals.
    void zeros(std::size_t count) {
        for (; count >= std::size_t(MIN_MATCH); count -= std::min<std::size_t>(count, MAX_MATCH))
            match(int(std::min<std::size_t>(count, MAX_MATCH)), 1);
        for (; count > 0; --count) literal(0);
    }

    // The block with codes made for these symbols.
    void put_block(BitWriter& out) {
        ++literals_[END_OF_BLOCK];
        const PrefixCode literal_code = PrefixCode::for_counts(literals_, 15);
        const PrefixCode distance_code = PrefixCode::for_counts(distances_, 15);
        put_dynamic_header(out, literal_code, distance_code);
        for (const std::uint32_t item : items_) {
            if (item < 256) {
                literal_code.put(out, item);
                continue;
            }
            const Coded length = length_symbol(int(item >> 16)), distance = distance_symbol(int(item & 0xFFFF));
            literal_code.put(out, length.symbol);
            out.put(length.extra, length.extra_bits);
            distance_code.put(out, distance.symbol);
            out.put(distance.extra, distance.extra_bits);
        }
        literal_code.put(out, END_OF_BLOCK);
    }

private:
    std::vector<std::uint32_t> items_;
    std::vector<std::uint32_t> literals_, distances_;
};

// The data as symbols: runs of zeros after a zero as such, elsewhere the longest match found, or
// a literal.
Symbols find_symbols(const unsigned char* data, std::size_t size) {
    Symbols symbols(size);
    thread_local Chains chains;
    chains.start(size);
    const int n = int(size);
    for (int i = 0; i < n;) {
        if (i > 0 && data[i] == 0 && data[i - 1] == 0) {
            const int end = int(end_of_zeros(data, std::size_t(i), size));
            symbols.zeros(std::size_t(end - i));
            i = end;
            continue;
        }
        const Match match = i + 4 <= n ? chains.longest(data, i, std::min(MAX_MATCH, n - i)) : Match{};
        if (match.length == 0) {
            if (i + 4 <= n) chains.enter(data, i);
            symbols.literal(data[i++]);
            continue;
        }
        symbols.match(match.length, match.distance);
        const int entered_to = match.length < ENTERED_WITHIN ? std::min(i + match.length, n - 3) : i + 1;
        for (int p = i; p < entered_to; ++p) chains.enter(data, p);
        i += match.length;
    }
    return symbols;
}

void put_stored(std::string& out, const unsigned char* data, std::size_t size) {
    constexpr std::size_t MOST = 65535;
    for (std::size_t at = 0; at < size; at += MOST) {
        const std::size_t length = std::min(MOST, size - at);
        const char header[5] = {0,  // not final, stored: the rest of the byte unused
                                char(length),
                                char(length >> 8),
                                char(~length),
                                char(~length >> 8)};
        out.append(header, 5);
        out.append(reinterpret_cast<const char*>(data + at), length);
    }
}

}  // namespace

std::string sparse_deflate(const unsigned char* data, std::size_t size) {
    if (size == 0 || size > std::size_t(std::numeric_limits<int>::max()))
        throw std::invalid_argument("sparse_deflate: no data, or 2 GiB or more");
    Symbols symbols = find_symbols(data, size);
    std::string out;
    BitWriter bits(out);
    symbols.put_block(bits);
    bits.end_joinable();
    // Data that no code makes smaller, stored instead.
    if (out.size() > size + size / 65535 * 5 + 5) {
        out.clear();
        put_stored(out, data, size);
    }
    return out;
}

}  // namespace tesmira::png
