// A compared page's samples, written whole and read back a point at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/sample_file.hpp"
#include "fixtures/temp_folder.hpp"

namespace fx = tesmira::fixtures;
using tesmira::SampleFile;
using tesmira::SampleLayout;

namespace {

// Binary mode writes the bytes exactly, with no newline translation.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Random samples of `layout`, in rows `padding` bytes longer than the pixels, as a Mat's rows may be.
std::vector<unsigned char> noise(const SampleLayout& layout, std::size_t padding) {
    // The fixed seed gives the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    // Each row holds width times the channel count bytes, one byte per channel, followed by
    // `padding` spare bytes.
    std::vector<unsigned char> pixels((layout.width * layout.channels.size() + padding) * layout.height);
    // The cast keeps only the low byte of each 32-bit value from the generator.
    for (unsigned char& byte : pixels) byte = static_cast<unsigned char>(random());
    return pixels;
}

}  // namespace

// The layout's last two numbers place the page in a larger canvas, 50 columns and 60 rows in.
// file.at takes canvas coordinates, so canvas point (x + 50, y + 60) is page pixel (x, y).
TEST(SampleFile, ReadsBackEveryPointOfEveryBand) {
    fx::TempFolder folder;
    // 70 rows: two whole bands of 32 and a short one.
    const SampleLayout layout{"plates", {"Cyan", "Magenta", "Yellow", "Black", "金"}, 45, 70, 50, 60};
    // row_bytes is the source stride: 45 pixels × 5 channels + 3 padding = 228 bytes.
    const std::size_t padding = 3, row_bytes = 45 * 5 + padding;
    const std::vector<unsigned char> pixels = noise(layout, padding);
    // encode_samples is given the stride separately, so the padding bytes at each row's end are
    // stepped over rather than read as pixels.
    write(folder.path() / "a.samples", tesmira::encode_samples(layout, pixels.data(), row_bytes));

    SampleFile file((folder.path() / "a.samples").string());
    EXPECT_EQ(file.layout().kind, "plates");
    EXPECT_EQ(file.layout().channels, layout.channels);
    EXPECT_EQ(file.layout().width, 45);
    EXPECT_EQ(file.layout().height, 70);
    // Every third row and fourth column reaches all three bands, including the short last one of
    // rows 64 to 69.
    for (int y = 0; y < 70; y += 3)
        for (int x = 0; x < 45; x += 4) {
            const auto point = file.at(x + 50, y + 60);
            ASSERT_TRUE(point) << x << ", " << y;
            // The expected point is read from the source buffer with the same padded stride, 5
            // bytes at x.
            const unsigned char* expected = pixels.data() + row_bytes * y + 5 * x;
            EXPECT_EQ(*point, std::vector<std::uint8_t>(expected, expected + 5)) << x << ", " << y;
        }
    // Off the page, in the canvas's margin or beyond.
    for (const auto& [x, y] : {std::pair{49, 60}, {50, 59}, {95, 60}, {50, 130}, {-1, -1}})
        EXPECT_FALSE(file.at(x, y)) << x << ", " << y;
}

// Each malformed file must be refused in the constructor with runtime_error, not later on a read.
TEST(SampleFile, RefusesWhatIsNoSamplesFile) {
    fx::TempFolder folder;
    const SampleLayout layout{"rgb", {"Red", "Green", "Blue"}, 10, 40, 0, 0};
    const std::vector<unsigned char> pixels = noise(layout, 0);
    const std::string good = tesmira::encode_samples(layout, pixels.data(), 30);
    // The header is the text's first line, a JSON object, and `header` is the offset of the first
    // data byte after its newline.
    const std::size_t header = good.find('\n') + 1;
    // edited parses the header, applies one change, and rejoins it with the untouched data. Each
    // case therefore breaks exactly one header field while the rest of the file stays valid.
    const auto edited = [&](const std::function<void(tesmira::Json&)>& edit) {
        tesmira::Json fields = tesmira::Json::parse(good.substr(0, header));
        edit(fields);
        return fields.dump() + '\n' + good.substr(header);
    };
    // "cut short" drops the final byte. "a band beyond the end" sets the first band's first number
    // to 1 << 20 (1048576), far past the file's length.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"no header line", "{\"format\": \"tesmira-samples\"}"},
        {"another format", edited([](tesmira::Json& fields) { fields["format"] = "png"; })},
        {"another version", edited([](tesmira::Json& fields) { fields["version"] = 2; })},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a band too few", edited([](tesmira::Json& fields) { fields["bands"].erase(1); })},
        {"no channels", edited([](tesmira::Json& fields) { fields["channels"] = tesmira::Json::array(); })},
        {"a band beyond the end", edited([](tesmira::Json& fields) { fields["bands"][0][0] = 1 << 20; })},
    };
    for (const auto& [name, bytes] : cases) {
        write(folder.path() / "x.samples", bytes);
        EXPECT_THROW(SampleFile((folder.path() / "x.samples").string()), std::runtime_error) << name;
    }
    // A missing path and a folder are refused the same way as a malformed file.
    EXPECT_THROW(SampleFile((folder.path() / "missing.samples").string()), std::runtime_error);
    EXPECT_THROW(SampleFile(folder.path().string()), std::runtime_error);  // a folder

    // A band whose data was damaged after the header reads as nothing, not as wrong values.
    std::string damaged = good;
    // Inverting every byte after the header keeps the header valid, so the file still opens and
    // only the band data is wrong. at must then return nothing rather than the inverted bytes.
    for (std::size_t i = header; i < damaged.size(); ++i) damaged[i] = char(~damaged[i]);
    write(folder.path() / "x.samples", damaged);
    SampleFile file((folder.path() / "x.samples").string());
    EXPECT_FALSE(file.at(1, 1));
}
