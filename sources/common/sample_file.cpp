/*
 * Stores a plate's samples and reads single pixels back. encode_samples() writes a one-line JSON
 * header, holding the layout, rows per band and an [offset, size] pair per band. The bands follow
 * it, each BAND_ROWS rows deflated on its own, with offsets counted from the byte after the
 * header's newline. SampleFile checks the header against the file's size when opened. at() then
 * reads and inflates only the band holding the pixel and keeps it, so nearby reads inflate each
 * band once.
 */
#include "common/sample_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/json.hpp"
#include "common/json_reading.hpp"
#include "common/threads.hpp"

namespace tesmira {
namespace {

constexpr const char* FORMAT = "tesmira-samples";
constexpr int VERSION = 1;
// Rows per band: a height of 70 gives three bands, of 32, 32 and 6 rows.
constexpr int BAND_ROWS = 32;
// Deflated fast: a plate is mostly bare paper or flat tints, which any level packs tightly.
constexpr int LEVEL = 1;
// Far beyond a page of the comparison (the header lists one band per 32 rows).
constexpr std::size_t MAX_HEADER_BYTES = 1 << 20;
// Bounds on what a file may claim, checked before anything is allocated from it: channel names,
// and 1 GiB for a band, deflated or inflated.
constexpr int MAX_CHANNELS = 64;
constexpr std::uint64_t MAX_BAND_BYTES = std::uint64_t(1) << 30;

using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;
using Decompressor = std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;

// Each band deflated on its own, on as many threads as there are processors and bands.
std::vector<std::string> deflated_bands(const SampleLayout& layout, const unsigned char* pixels,
                                        std::size_t row_bytes) {
    // The packed width of a band row, which may be less than row_bytes, the stride of the caller's
    // pixels: 1000 pixels of 4 channels are 4000 bytes.
    const std::size_t width_bytes = std::size_t(layout.width) * layout.channels.size();
    const std::size_t count = std::size_t((layout.height + BAND_ROWS - 1) / BAND_ROWS);
    std::vector<std::string> bands(count);
    // Each thread takes the next band index with next++, so every band is deflated by exactly one
    // thread into its own slot of bands.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto deflate = [&] {
        // One compressor per thread, so none is shared between threads.
        Compressor compressor(libdeflate_alloc_compressor(LEVEL), libdeflate_free_compressor);
        if (!compressor) throw std::bad_alloc();
        std::string raw;
        for (std::size_t band = next++; band < count; band = next++) {
            const int first = int(band) * BAND_ROWS, rows = std::min(BAND_ROWS, layout.height - first);
            raw.resize(width_bytes * std::size_t(rows));
            for (int row = 0; row < rows; ++row)
                std::memcpy(raw.data() + width_bytes * std::size_t(row),
                            pixels + row_bytes * std::size_t(first + row),
                            width_bytes);
            std::string& out = bands[band];
            // The output is sized to the bound, then cut to what was written; a result of 0 bytes
            // means deflating failed.
            out.resize(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
            out.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size()));
            if (out.empty()) failed = true;
        }
    };
    // A thread that fails leaves its bands to the others and says so.
    const auto work = [&](std::size_t) {
        try {
            deflate();
        } catch (...) {
            failed = true;
        }
    };
    std::vector<std::thread> threads;
    // Threads besides the caller, which works too: 8 processors and 3 bands give 2 helpers, a
    // single band none.
    const std::size_t helpers = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count) - 1;
    try {
        start_threads(threads, helpers, work);
    } catch (...) {
        next = count;  // the threads started end at once
        for (std::thread& thread : threads) thread.join();
        throw;
    }
    work(0);
    for (std::thread& thread : threads) thread.join();
    // Checked only after every thread has joined, so no thread still writes into bands when this
    // throws.
    if (failed) throw std::runtime_error("libdeflate: cannot deflate the samples");
    return bands;
}

std::runtime_error not_samples(const std::string& path, const std::string& why) {
    return std::runtime_error(path + ": " + why);
}

// Reads at an offset without moving the file position, retrying on EINTR; the end of the file or
// any other error gives false.
bool read_exactly(int descriptor, void* into, std::size_t size, std::uint64_t at) {
    auto* bytes = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(descriptor, bytes, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= std::size_t(n);
        at += std::uint64_t(n);
    }
    return true;
}

}  // namespace

std::string encode_samples(const SampleLayout& layout, const unsigned char* pixels, std::size_t row_bytes) {
    const std::vector<std::string> bands = deflated_bands(layout, pixels, row_bytes);
    Json header = Json::object();
    header["format"] = FORMAT;
    header["version"] = VERSION;
    header["kind"] = layout.kind;
    header["channels"] = layout.channels;
    header["width"] = layout.width;
    header["height"] = layout.height;
    header["left"] = layout.left;
    header["top"] = layout.top;
    header["band_rows"] = BAND_ROWS;
    header["bands"] = Json::array();
    std::uint64_t offset = 0;
    for (const std::string& band : bands) {
        // Offsets follow one another: bands of 100 and 80 bytes are listed as [0, 100] and [100,
        // 80].
        header["bands"].push_back({offset, band.size()});
        offset += band.size();
    }
    // A compact dump escapes any newline inside a string, so the first newline ends the header;
    // invalid UTF-8 in kind or channel names is replaced instead of throwing.
    std::string file = header.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    file.reserve(file.size() + std::size_t(offset));
    for (const std::string& band : bands) file += band;
    return file;
}

SampleFile::SampleFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the regular-file check below
    // then refuses it.
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) throw std::system_error(errno, std::generic_category(), path);
    struct stat info {};
    // The constructor closes the descriptor itself on each failure, since the destructor does not
    // run for an object whose constructor throws.
    if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor_);
        throw not_samples(path, "not a regular file");
    }
    try {
        // At most 1 MiB is read for the header; a longer header has no newline there and is
        // refused as "no header".
        std::string head(std::min<std::uint64_t>(std::uint64_t(info.st_size), MAX_HEADER_BYTES), '\0');
        if (!read_exactly(descriptor_, head.data(), head.size(), 0)) throw not_samples(path, "cannot read");
        const std::size_t end = head.find('\n');
        if (end == std::string::npos) throw not_samples(path, "no header");
        const Json header = parse_json(std::string_view(head).substr(0, end), false);
        // Each integer must lie within its bounds: a width of 0 or above 1,048,576 is refused.
        const auto integer = [&](const char* key, long long low, long long high) {
            const auto found = header.is_object() ? header.find(key) : header.end();
            if (found == header.end() || !found->is_number_integer() || *found < low || *found > high)
                throw not_samples(path, std::string("no valid \"") + key + '"');
            return found->get<long long>();
        };
        if (!header.is_object() || header.value("format", "") != FORMAT ||
            integer("version", VERSION, VERSION) != VERSION)
            throw not_samples(path, "not a samples file");
        layout_.kind = header.value("kind", "");
        layout_.width = int(integer("width", 1, 1 << 20));
        layout_.height = int(integer("height", 1, 1 << 20));
        layout_.left = int(integer("left", 0, 1 << 20));
        layout_.top = int(integer("top", 0, 1 << 20));
        bandRows_ = int(integer("band_rows", 1, 1 << 20));
        const auto channels = header.find("channels");
        if (channels == header.end() || !channels->is_array() || channels->empty() || channels->size() > MAX_CHANNELS)
            throw not_samples(path, "no valid \"channels\"");
        // A channel name that is not a text becomes "" but still counts as a channel, so the pixel
        // size stays right.
        for (const Json& name : *channels) layout_.channels.push_back(name.is_string() ? name.get<std::string>() : "");
        const auto bands = header.find("bands");
        const std::size_t count = std::size_t((layout_.height + bandRows_ - 1) / bandRows_);
        if (bands == header.end() || !bands->is_array() || bands->size() != count)
            throw not_samples(path, "no valid \"bands\"");
        dataStart_ = end + 1;
        for (const Json& band : *bands) {
            if (!band.is_array() || band.size() != 2 || !band[0].is_number_unsigned() || !band[1].is_number_unsigned())
                throw not_samples(path, "no valid \"bands\"");
            const std::uint64_t offset = band[0], size = band[1];
            // offset is checked against the file size first, so with size at most 1 GiB the sum
            // below cannot overflow.
            if (size > MAX_BAND_BYTES || offset > std::uint64_t(info.st_size) ||
                dataStart_ + offset + size > std::uint64_t(info.st_size))
                throw not_samples(path, "cut short");
            bands_.emplace_back(offset, size);
        }
        // The inflated size of a full band: 32 rows of 1,048,576 pixels with 64 channels would be
        // 2 GiB and are refused.
        if (std::uint64_t(bandRows_) * std::uint64_t(layout_.width) * layout_.channels.size() > MAX_BAND_BYTES)
            throw not_samples(path, "bands too large");
    } catch (...) {
        ::close(descriptor_);
        throw;
    }
}

SampleFile::~SampleFile() { ::close(descriptor_); }

bool SampleFile::readBand(std::size_t band) {
    if (loaded_ == band) return true;
    // Cleared first, so a failed read leaves no band marked loaded while band_ holds other rows.
    loaded_.reset();
    const auto [offset, size] = bands_[band];
    std::string deflated(std::size_t(size), '\0');
    if (!read_exactly(descriptor_, deflated.data(), deflated.size(), dataStart_ + offset)) return false;
    const int rows = std::min(bandRows_, layout_.height - int(band) * bandRows_);
    band_.resize(std::size_t(rows) * std::size_t(layout_.width) * layout_.channels.size());
    const Decompressor decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    // With no pointer for the actual size, libdeflate succeeds only when the band inflates to
    // exactly band_'s size.
    if (!decompressor ||
        libdeflate_zlib_decompress(
            decompressor.get(), deflated.data(), deflated.size(), band_.data(), band_.size(), nullptr) !=
            LIBDEFLATE_SUCCESS)
        return false;
    loaded_ = band;
    return true;
}

std::optional<std::vector<std::uint8_t>> SampleFile::at(int x, int y) {
    // Coordinates are the page's: with left 100, top 50 and 32 rows a band, (103, 90) is column 3,
    // row 40, so band 1, row 8 of it, starting at (8 × width + 3) × channels.
    const int column = x - layout_.left, row = y - layout_.top;
    if (column < 0 || row < 0 || column >= layout_.width || row >= layout_.height) return std::nullopt;
    const std::size_t band = std::size_t(row / bandRows_);
    if (!readBand(band)) return std::nullopt;
    const std::size_t channels = layout_.channels.size();
    const std::size_t start =
        (std::size_t(row % bandRows_) * std::size_t(layout_.width) + std::size_t(column)) * channels;
    return std::vector<std::uint8_t>(band_.begin() + std::ptrdiff_t(start),
                                     band_.begin() + std::ptrdiff_t(start + channels));
}

}  // namespace tesmira
