#pragma once
// The samples of a compared page, kept beside its picture so that a point of it can be read back
// at once (the window's ink values under the pointer): for a page compared on its plates the
// coverage of every ink, for any other its red, green and blue, at the comparison's resolution.
// The file, as write_samples makes it and SampleFile reads it:
//   one line of JSON, {"format": "tesmira-samples", "version": 1, "kind": "plates" or "rgb",
//     "channels": [names], "width": W, "height": H, "left": L, "top": T, "band_rows": R,
//     "bands": [[offset, size], ...]}, and a line feed;
//   then the bands of R rows each (the last one may have fewer), each a zlib stream of its own,
//   at `offset` bytes after the line feed: the pixels row by row, each pixel its channels in
//   order, one byte each (0–255). (L, T) is where the page's top left pixel is on the canvas of
//   the page's views.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesmira {

struct SampleLayout {
    std::string kind;  // "plates" or "rgb"
    std::vector<std::string>
        channels;  // "Cyan", "Magenta", "Yellow", "Black", the spot inks; or "Red", "Green", "Blue"
    int width = 0, height = 0;
    int left = 0, top = 0;
};

// The samples of `layout` (height rows of `row_bytes` bytes from `pixels`, each width × channels
// bytes) as the file's bytes. The bands are deflated on several threads where the process may
// start them.
std::string encode_samples(const SampleLayout& layout, const unsigned char* pixels, std::size_t row_bytes);

// One samples file, read a point at a time: its header once, a band when a point in it is asked
// for (the last band read is kept).
class SampleFile {
public:
    // Opens the file and reads its header; throws std::runtime_error naming the file when it is
    // missing, not a regular file, or not a samples file.
    explicit SampleFile(const std::string& path);
    ~SampleFile();
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    const SampleLayout& layout() const { return layout_; }

    // The channels of the pixel at (x, y) of the views' canvas; nothing outside the page, or when
    // its band cannot be read (the file changed or was cut short).
    std::optional<std::vector<std::uint8_t>> at(int x, int y);

private:
    bool readBand(std::size_t band);

    int descriptor_ = -1;
    std::string path_;
    SampleLayout layout_;
    int bandRows_ = 0;
    std::uint64_t dataStart_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bands_;  // offset, size
    std::optional<std::size_t> loaded_;
    std::vector<std::uint8_t> band_;
};

}  // namespace tesmira
