#include "png/deflate_codes.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tesmira::png::deflate {
namespace {

constexpr int LONGEST_CODE = 15;

// Code lengths of an optimal prefix code (Huffman's), for at least two symbols' counts, lowest
// first: leaves merged from two queues, the leaves and the merged nodes, each in rising weight.
std::vector<int> optimal_lengths(const std::vector<std::uint64_t>& rising) {
    const std::size_t leaves = rising.size(), nodes = 2 * leaves - 1;
    std::vector<std::uint64_t> weight(rising);
    weight.resize(nodes);
    std::vector<std::size_t> parent(nodes, 0);
    std::size_t next_leaf = 0, next_merged = leaves;
    const auto lightest = [&](std::size_t made) {
        if (next_leaf < leaves && (next_merged == made || weight[next_leaf] <= weight[next_merged])) return next_leaf++;
        return next_merged++;
    };
    for (std::size_t made = leaves; made < nodes; ++made) {
        const std::size_t a = lightest(made), b = lightest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::vector<int> depth(nodes, 0);
    for (std::size_t n = nodes - 1; n-- > 0;) depth[n] = depth[parent[n]] + 1;
    depth.resize(leaves);
    return depth;
}

// How many codes of each length, none longer than `limit`: the longer ones are cut to it, and the
// code made complete again, each step pairing a code of the limit with one shorter, one bit
// longer than it was.
std::vector<std::size_t> limited_length_counts(const std::vector<int>& lengths, int limit) {
    std::vector<std::size_t> count(std::size_t(limit) + 1, 0);
    for (int length : lengths) ++count[std::size_t(std::min(length, limit))];
    std::uint64_t kraft = 0;  // in units of 2^-limit
    for (int l = 1; l <= limit; ++l) kraft += std::uint64_t(count[std::size_t(l)]) << (limit - l);
    for (; kraft > (std::uint64_t(1) << limit); --kraft) {
        int shorter = limit - 1;
        while (count[std::size_t(shorter)] == 0) --shorter;
        --count[std::size_t(shorter)];
        count[std::size_t(shorter) + 1] += 2;
        --count[std::size_t(limit)];
    }
    return count;
}

}  // namespace

void BitWriter::end_joinable() {
    put(0, 3);  // not final, stored
    while (filled_ > 0) {
        out_ += char(buffer_);
        buffer_ >>= 8;
        filled_ = std::max(0, filled_ - 8);
    }
    buffer_ = 0;
    out_.append("\x00\x00\xff\xff", 4);  // its length, 0, and the length's complement
}

PrefixCode::PrefixCode(std::vector<std::uint8_t> lengths) : lengths_(std::move(lengths)), reversed_(lengths_.size()) {
    std::array<std::uint32_t, LONGEST_CODE + 2> count{}, next{};
    for (const std::uint8_t length : lengths_) {
        if (length > LONGEST_CODE) throw std::logic_error("a deflate code longer than 15 bits");
        ++count[length];
    }
    count[0] = 0;
    for (std::size_t bits = 1; bits < next.size(); ++bits) next[bits] = (next[bits - 1] + count[bits - 1]) << 1;
    for (std::size_t s = 0; s < lengths_.size(); ++s) {
        const int length = lengths_[s];
        if (length == 0) continue;
        std::uint32_t code = next[std::size_t(length)]++, reversed = 0;
        for (int i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
        reversed_[s] = reversed;
    }
}

PrefixCode PrefixCode::for_counts(const std::vector<std::uint32_t>& counts, int limit) {
    std::vector<unsigned> used;
    for (unsigned s = 0; s < counts.size(); ++s)
        if (counts[s] > 0) used.push_back(s);
    std::vector<std::uint8_t> lengths(std::max<std::size_t>(counts.size(), 2), 0);
    if (used.size() < 2) {
        // One code of one bit would leave the code incomplete.
        const unsigned alone = used.empty() ? 0 : used.front();
        lengths[alone] = lengths[alone == 0 ? 1 : 0] = 1;
        return PrefixCode(std::move(lengths));
    }
    std::stable_sort(used.begin(), used.end(), [&](unsigned a, unsigned b) { return counts[a] < counts[b]; });
    std::vector<std::uint64_t> rising(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) rising[i] = counts[used[i]];
    const std::vector<std::size_t> count = limited_length_counts(optimal_lengths(rising), limit);
    // The shortest codes to the most used symbols.
    auto symbol = used.rbegin();
    for (int length = 1; length <= limit; ++length)
        for (std::size_t k = 0; k < count[std::size_t(length)]; ++k) lengths[*symbol++] = std::uint8_t(length);
    return PrefixCode(std::move(lengths));
}

namespace {

constexpr unsigned REPEAT_PREVIOUS = 16, ZEROS_3_TO_10 = 17, ZEROS_11_TO_138 = 18;
// The order in which a block gives the lengths of the code of code lengths.
constexpr std::array<unsigned, 19> CODE_LENGTH_ORDER{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Code lengths as the header gives them: runs of a length as one symbol with extra bits.
std::vector<Coded> run_length_coded(const std::vector<std::uint8_t>& lengths) {
    std::vector<Coded> coded;
    for (std::size_t i = 0; i < lengths.size();) {
        const unsigned length = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == length) ++run;
        i += run;
        if (length == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                coded.push_back({ZEROS_11_TO_138, std::uint32_t(std::min<std::size_t>(run, 138) - 11), 7});
            if (run >= 3) {
                coded.push_back({ZEROS_3_TO_10, std::uint32_t(run - 3), 3});
                run = 0;
            }
        } else {
            coded.push_back({length, 0, 0});
            for (--run; run >= 3; run -= std::min<std::size_t>(run, 6))
                coded.push_back({REPEAT_PREVIOUS, std::uint32_t(std::min<std::size_t>(run, 6) - 3), 2});
        }
        for (; run > 0; --run) coded.push_back({length, 0, 0});
    }
    return coded;
}

// The lengths a header gives of a code: up to the last one used, at least `fewest`.
std::vector<std::uint8_t> given_lengths(const PrefixCode& code, std::size_t fewest) {
    std::vector<std::uint8_t> lengths = code.lengths();
    std::size_t given = lengths.size();
    while (given > fewest && lengths[given - 1] == 0) --given;
    lengths.resize(std::max(given, fewest), 0);
    return lengths;
}

}  // namespace

void put_dynamic_header(BitWriter& out, const PrefixCode& literals, const PrefixCode& distances) {
    const std::vector<std::uint8_t> literal_lengths = given_lengths(literals, 257);
    const std::vector<std::uint8_t> distance_lengths = given_lengths(distances, 1);
    std::vector<std::uint8_t> both = literal_lengths;
    both.insert(both.end(), distance_lengths.begin(), distance_lengths.end());
    const std::vector<Coded> coded = run_length_coded(both);
    std::vector<std::uint32_t> counts(19, 0);
    for (const Coded& c : coded) ++counts[c.symbol];
    const PrefixCode code_lengths = PrefixCode::for_counts(counts, 7);
    std::size_t given = CODE_LENGTH_ORDER.size();
    while (given > 4 && code_lengths.lengths()[CODE_LENGTH_ORDER[given - 1]] == 0) --given;

    out.put(0, 1);  // not the final block
    out.put(2, 2);  // codes of its own
    out.put(literal_lengths.size() - 257, 5);
    out.put(distance_lengths.size() - 1, 5);
    out.put(given - 4, 4);
    for (std::size_t i = 0; i < given; ++i) out.put(code_lengths.lengths()[CODE_LENGTH_ORDER[i]], 3);
    for (const Coded& c : coded) {
        code_lengths.put(out, c.symbol);
        out.put(c.extra, c.extra_bits);
    }
}

}  // namespace tesmira::png::deflate
