// The result images' own deflate writer: whatever the data, zlib inflates its output, joined
// between other deflate data, back to exactly those data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "png/deflate_codes.hpp"
#include "png/sparse_deflate.hpp"

using tesmira::png::sparse_deflate;

namespace {

// Inflates raw deflate data with zlib, a final empty block added; fails the test unless they end
// exactly there.
std::string inflated(std::string stream, std::size_t expected_size) {
    stream.append("\x03\x00", 2);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out(expected_size + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

std::string deflated(const std::string& data) {
    return sparse_deflate(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// Filtered rows: zeros, with a few values here and there, some of them repeating a pattern.
std::string rows(std::size_t size, int one_in, std::mt19937& random) {
    std::string data(size, '\0');
    const std::string glyph = "\x03\xfd\x00\x00\x41\x07\x00\xf0";
    for (std::size_t i = 0; i < size; ++i) {
        if (random() % one_in) continue;
        if (random() % 2 && i + glyph.size() <= size) {
            data.replace(i, glyph.size(), glyph);
            i += glyph.size();
        } else {
            data[i] = char(random() % 5 + 1);
        }
    }
    return data;
}

std::string noise(std::size_t size, std::mt19937& random) {
    std::string data(size, '\0');
    for (char& c : data) c = char(random());
    return data;
}

}  // namespace

TEST(SparseDeflate, InflatesToTheDataOfEveryKind) {
    std::mt19937 random(11);
    const struct {
        const char* kind;
        std::string data;
    } cases[] = {
        {"one byte", "\x04"},
        {"one zero", std::string(1, '\0')},
        {"two zeros", std::string(2, '\0')},
        {"three zeros", std::string(3, '\0')},
        {"four bytes", "abcd"},
        {"zeros on either side of 258", std::string(260, '\0')},
        {"zeros of every split", std::string(258 * 3 + 2, '\0')},
        {"a megabyte of zeros", std::string(1 << 20, '\0')},
        {"a row of a filter byte and zeros", "\x04" + std::string(7743, '\0')},
        {"sparse rows", rows(500'000, 40, random)},
        {"denser rows", rows(200'000, 3, random)},
        {"rows beyond the window", rows(100'000, 200, random) + rows(40'000, 2, random)},
        {"a pattern repeated far and near",
         std::string(40'000, 'x') + "pattern" + std::string(33'000, '\0') + "pattern"},
        {"text",
         [&] {
             std::string text;
             while (text.size() < 100'000) text += "the quick brown fox jumps over a lazy dog "[random() % 42];
             return text;
         }()},
        {"noise: stored", noise(200'000, random)},
        {"noise, a little", noise(5, random)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string stream = deflated(c.data);
        EXPECT_EQ(inflated(stream, c.data.size()), c.data);
        EXPECT_LE(stream.size(), c.data.size() + c.data.size() / 65535 * 5 + 5 + 4) << "larger than stored";
    }
}

// Joined one after the other, as the encoder joins bands, the pieces inflate as one stream.
TEST(SparseDeflate, JoinsToOneStream) {
    std::mt19937 random(3);
    std::string stream, expected;
    for (int piece = 0; piece < 6; ++piece) {
        const std::string data = piece % 3 == 2 ? noise(70'000, random) : rows(60'000 + piece, 20, random);
        stream += deflated(data);
        expected += data;
    }
    EXPECT_EQ(inflated(stream, expected.size()), expected);
}

// A thread keeps its match tables from band to band: what an earlier band left must not count,
// so the same data give the same bytes whatever the thread deflated before, also data of the
// same patterns.
TEST(SparseDeflate, GivesTheSameBytesWhateverCameBefore) {
    std::mt19937 random(5);
    const std::string data = rows(90'000, 20, random), before = rows(120'000, 10, random) + data;
    const auto on_a_thread_of_its_own = [](const std::vector<const std::string*>& inputs) {
        std::string last;
        std::thread([&] {
            for (const std::string* input : inputs) last = deflated(*input);
        }).join();
        return last;
    };
    const std::string fresh = on_a_thread_of_its_own({&data});
    EXPECT_EQ(on_a_thread_of_its_own({&before, &data}), fresh);
    EXPECT_EQ(on_a_thread_of_its_own({&data, &before, &data}), fresh);
}

// Codes made from counts: complete, no longer than the limit, and shorter for symbols used more.
TEST(SparseDeflate, CodesAreCompleteWithinTheirLimit) {
    using tesmira::png::deflate::PrefixCode;
    std::mt19937 random(7);
    std::vector<std::vector<std::uint32_t>> cases = {
        std::vector<std::uint32_t>(286, 0),  // no symbol used
        {0, 0, 9},                           // one
        {1, 1},
        {5, 0, 0, 1, 0, 2},
    };
    std::vector<std::uint32_t> fibonacci(40, 1);  // counts that make Huffman's code 39 bits deep
    for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    cases.push_back(fibonacci);
    std::vector<std::uint32_t> spread(286);
    for (auto& count : spread) count = random() % 3 ? random() % 100'000 : 0;
    cases.push_back(spread);
    for (const int limit : {7, 15}) {
        for (const auto& counts : cases) {
            if (limit == 7 && counts.size() > 19) continue;
            SCOPED_TRACE("limit " + std::to_string(limit) + ", " + std::to_string(counts.size()) + " symbols");
            const PrefixCode code = PrefixCode::for_counts(counts, limit);
            double kraft = 0;
            int coded = 0;
            for (std::size_t s = 0; s < code.lengths().size(); ++s) {
                const int length = code.lengths()[s];
                EXPECT_LE(length, limit);
                if (s < counts.size() && counts[s] > 0) {
                    EXPECT_GT(length, 0) << "symbol " << s;
                }
                if (length == 0) continue;
                kraft += 1.0 / double(1u << length);
                ++coded;
            }
            EXPECT_GE(coded, 2);
            EXPECT_DOUBLE_EQ(kraft, 1.0);
            for (std::size_t a = 0; a < counts.size(); ++a)
                for (std::size_t b = 0; b < counts.size(); ++b)
                    if (counts[a] > counts[b] && counts[b] > 0) {
                        EXPECT_LE(code.lengths()[a], code.lengths()[b]);
                    }
        }
    }
}
