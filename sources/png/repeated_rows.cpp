#include "png/repeated_rows.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "png/deflate_codes.hpp"

namespace tesmira::png {
namespace {

using namespace deflate;

// A row as symbols: the filter byte and one zero as literals, then the other zeros as matches of
// the byte before (distance 1), of 258 bytes and one shorter, or, fewer than 3, as literals.
struct RowSymbols {
    unsigned char filter_type = 0;
    std::size_t longest_matches = 0;
    std::optional<Coded> shorter_match;
    std::size_t trailing_zeros = 0;  // written as literals

    RowSymbols(unsigned char filter, std::size_t row_length) : filter_type(filter) {
        const std::size_t matched = row_length - 1;
        longest_matches = matched / MAX_MATCH;
        const int rest = int(matched % MAX_MATCH);
        if (rest >= MIN_MATCH)
            shorter_match = length_symbol(rest);
        else
            trailing_zeros = std::size_t(rest);
    }

    // How often `rows` rows and the end of the block use each symbol.
    std::vector<std::uint32_t> literal_counts(std::size_t rows) const {
        std::vector<std::uint32_t> counts(LITERAL_SYMBOLS, 0);
        const auto add = [&](unsigned symbol, std::size_t per_row) {
            counts[symbol] = std::uint32_t(std::min<std::size_t>(counts[symbol] + per_row * rows, UINT32_MAX));
        };
        add(filter_type, 1);
        add(0, 1 + trailing_zeros);
        add(length_symbol(MAX_MATCH).symbol, longest_matches);
        if (shorter_match) add(shorter_match->symbol, 1);
        counts[END_OF_BLOCK] = 1;
        return counts;
    }

    void put(BitWriter& out, const PrefixCode& literals, const PrefixCode& distances) const {
        literals.put(out, filter_type);
        literals.put(out, 0);
        const unsigned longest = length_symbol(MAX_MATCH).symbol;
        for (std::size_t i = 0; i < longest_matches; ++i) {
            literals.put(out, longest);
            distances.put(out, 0);
        }
        if (shorter_match) {
            literals.put(out, shorter_match->symbol);
            out.put(shorter_match->extra, shorter_match->extra_bits);
            distances.put(out, 0);
        }
        for (std::size_t i = 0; i < trailing_zeros; ++i) literals.put(out, 0);
    }
};

}  // namespace

std::string repeated_rows(unsigned char filter_type, std::size_t row_length, std::size_t rows) {
    const RowSymbols row(filter_type, row_length);
    const PrefixCode literals = PrefixCode::for_counts(row.literal_counts(rows), 15);
    std::vector<std::uint32_t> distance_counts(DISTANCE_SYMBOLS, 0);
    distance_counts[0] = 1;  // the one distance, 1
    const PrefixCode distances = PrefixCode::for_counts(distance_counts, 15);
    std::string data;
    BitWriter out(data);
    put_dynamic_header(out, literals, distances);
    for (std::size_t r = 0; r < rows; ++r) row.put(out, literals, distances);
    literals.put(out, END_OF_BLOCK);
    out.end_joinable();
    return data;
}

}  // namespace tesmira::png
