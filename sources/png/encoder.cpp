#include "png/encoder.hpp"

#include <libdeflate.h>
#include <zlib.h>
#include <opencv2/core/hal/intrin.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/processor_share.hpp"
#include "png/chunks.hpp"
#include "png/deflate_join.hpp"
#include "png/repeated_rows.hpp"
#include "png/sparse_deflate.hpp"

namespace tesmira::png {
namespace {

constexpr std::size_t BAND_ROWS = 64;  // rows filtered and deflated together
constexpr unsigned char PAETH = 4;     // PNG filter type

void put_u32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    put_u32(out, std::uint32_t(crc32(0, bytes, uInt(out.size() - start))));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

#if CV_SIMD
// The Paeth predictor of as many bytes as a 16-bit vector holds: a is the byte to the left,
// b the one above, c the one above and to the left.
[[gnu::always_inline]] inline cv::v_int16 paeth_prediction(const uchar* left, const uchar* above,
                                                           const uchar* above_left) {
    using namespace cv;
    const v_int16 a = v_reinterpret_as_s16(vx_load_expand(left));
    const v_int16 b = v_reinterpret_as_s16(vx_load_expand(above));
    const v_int16 c = v_reinterpret_as_s16(vx_load_expand(above_left));
    const v_int16 b_c = b - c, a_c = a - c;
    // |p − a|, |p − b| and |p − c| for p = a + b − c
    const v_uint16 pa = v_abs(b_c), pb = v_abs(a_c), pc = v_abs(b_c + a_c);
    const v_int16 b_or_c = v_select(v_reinterpret_as_s16(pb <= pc), b, c);
    return v_select(v_reinterpret_as_s16((pa <= pb) & (pa <= pc)), a, b_or_c);
}
#endif

#if defined(__x86_64__)
// Sixteen bytes as 16-bit lanes.
[[gnu::target("avx2")]] inline __m256i widened(const uchar* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The Paeth filter on 16 bytes at a time in 256-bit vectors, where the processor has AVX2
// (OpenCV's vectors are those of the build's baseline, 128 bits): about half the instructions.
// Bytes [from, end) with end the last multiple of 16 from `from`; returns end.
[[gnu::target("avx2")]] std::size_t paeth_filter_avx2(const uchar* row, const uchar* above, std::size_t from,
                                                      std::size_t length, std::size_t bpp, uchar* out) {
    std::size_t i = from;
    for (; i + 16 <= length; i += 16) {
        const __m256i a = widened(row + i - bpp), b = widened(above + i), c = widened(above + i - bpp);
        const __m256i b_c = _mm256_sub_epi16(b, c), a_c = _mm256_sub_epi16(a, c);
        const __m256i pa = _mm256_abs_epi16(b_c), pb = _mm256_abs_epi16(a_c),
                      pc = _mm256_abs_epi16(_mm256_add_epi16(b_c, a_c));
        const __m256i b_or_c = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
        const __m256i not_a = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
        const __m256i prediction = _mm256_blendv_epi8(a, b_or_c, not_a);
        const __m128i bytes =
            _mm_packus_epi16(_mm256_castsi256_si128(prediction), _mm256_extracti128_si256(prediction, 1));
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(own, bytes));
    }
    return i;
}

// Asked at start-up, perhaps before the run-time library's own constructors: hence the explicit
// initialisation.
const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// One row under the Paeth filter. On pages of flat colour and nearest-neighbour images it
// compresses within a fraction of a percent of a per-row search over all five filters, at a
// small part of its cost.
void paeth_filter(const uchar* row, const uchar* above, std::size_t length, std::size_t bpp, uchar* out) {
    std::size_t i = 0;
    for (; i < bpp && i < length; ++i) out[i] = uchar(row[i] - above[i]);  // no left neighbours: the byte above
#if defined(__x86_64__)
    if (HAS_AVX2) i = paeth_filter_avx2(row, above, i, length, bpp, out);
#endif
#if CV_SIMD
    using namespace cv;
    constexpr std::size_t WIDTH = v_uint8::nlanes, HALF = v_int16::nlanes;
    for (; i + WIDTH <= length; i += WIDTH) {
        const v_uint8 prediction =
            v_pack_u(paeth_prediction(row + i - bpp, above + i, above + i - bpp),
                     paeth_prediction(row + i - bpp + HALF, above + i + HALF, above + i - bpp + HALF));
        v_store(out + i, v_sub_wrap(vx_load(row + i), prediction));
    }
#endif
    for (; i < length; ++i) out[i] = uchar(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
}

using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;

// Runs of at least this many rows that repeat the row above are written as such (repeated_rows);
// shorter ones cost less among the rows around them.
constexpr std::size_t MIN_REPEATED_ROWS = 4;

// The rows of an image, and what it takes to write a band of them.
struct Rows {
    const std::vector<const uchar*>& pointers;
    std::size_t length, bpp;
    const uchar* zeros;          // the row above the first one
    std::uint32_t repeat_adler;  // the Adler-32 of one filtered row that repeats the row above

    const uchar* above(std::size_t r) const { return r > 0 ? pointers[r - 1] : zeros; }
    bool repeats(std::size_t r) const { return std::memcmp(pointers[r], above(r), length) == 0; }
};

// A band's deflate data, joinable, with the Adler-32 and the length of the filtered rows it holds.
struct Band {
    std::string deflated;
    std::uint32_t adler = 1;
    std::size_t raw_length = 0;

    void add(const std::string& data, std::uint32_t data_adler, std::size_t length) {
        deflated += data;
        adler = std::uint32_t(adler32_combine(adler, data_adler, z_off_t(length)));
        raw_length += length;
    }
};

// Rows [top, bottom) filtered and deflated, joinable: by libdeflate's `compressor`, made joinable,
// or without one by sparse_deflate.
void add_filtered(Band& band, const Rows& rows, std::size_t top, std::size_t bottom, libdeflate_compressor* compressor,
                  std::vector<uchar>& raw, std::vector<uchar>& deflated) {
    raw.resize((bottom - top) * (rows.length + 1));
    uchar* out = raw.data();
    for (std::size_t r = top; r < bottom; ++r, out += rows.length + 1) {
        out[0] = PAETH;
        paeth_filter(rows.pointers[r], rows.above(r), rows.length, rows.bpp, out + 1);
    }
    const std::uint32_t adler = libdeflate_adler32(1, raw.data(), raw.size());
    if (!compressor) {
        band.add(sparse_deflate(raw.data(), raw.size()), adler, raw.size());
        return;
    }
    deflated.resize(libdeflate_deflate_compress_bound(compressor, raw.size()));
    const std::size_t size =
        libdeflate_deflate_compress(compressor, raw.data(), raw.size(), deflated.data(), deflated.size());
    if (size == 0) throw std::runtime_error("libdeflate: output buffer too small");
    std::string data(reinterpret_cast<const char*>(deflated.data()), size);
    make_joinable(data);
    band.add(data, adler, raw.size());
}

// `count` rows that repeat the row above.
void add_repeated(Band& band, const Rows& rows, std::size_t count) {
    std::uint32_t adler = 1;
    for (std::size_t i = 0; i < count; ++i)
        adler = std::uint32_t(adler32_combine(adler, rows.repeat_adler, z_off_t(rows.length + 1)));
    band.add(repeated_rows(PAETH, rows.length, count), adler, count * (rows.length + 1));
}

// Rows [top, bottom): runs of rows that repeat the row above apart, the others filtered.
Band deflate_band(const Rows& rows, std::size_t top, std::size_t bottom, libdeflate_compressor* compressor,
                  std::vector<uchar>& raw, std::vector<uchar>& deflated) {
    Band band;
    std::size_t filtered_from = top;
    for (std::size_t r = top; r < bottom;) {
        std::size_t run = 0;
        while (r + run < bottom && rows.repeats(r + run)) ++run;
        if (run >= MIN_REPEATED_ROWS) {
            if (filtered_from < r) add_filtered(band, rows, filtered_from, r, compressor, raw, deflated);
            add_repeated(band, rows, run);
            filtered_from = r + run;
        }
        r += std::max<std::size_t>(run, 1);
    }
    if (filtered_from < bottom) add_filtered(band, rows, filtered_from, bottom, compressor, raw, deflated);
    return band;
}

// Deflate with a 32 KiB window, and the level's class as zlib notes it (informative only); the
// sparse writer's is that of the level it compresses like, 4.
std::string zlib_header(int level) {
    if (level == SPARSE_DEFLATE) level = 4;
    const int level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int method_and_window = 0x78, flags = level_class << 6;
    return {char(method_and_window), char(flags + 31 - (method_and_window * 256 + flags) % 31)};
}

// A final block that holds nothing (fixed codes, the end of the block at once): the end of a
// stream whose data are all joinable.
constexpr char FINAL_EMPTY_BLOCK[] = {0x03, 0x00};

// Bands of rows are deflated, in parallel where processors are to spare, each as deflate data of
// its own, and joined into one zlib stream with the combined Adler-32.
std::string zlib_stream(const std::vector<const uchar*>& pointers, std::size_t length, std::size_t bpp, int level) {
    const std::vector<uchar> zeros(length, 0);
    std::vector<uchar> repeat_row(length + 1, 0);
    repeat_row[0] = PAETH;
    const Rows rows{pointers, length, bpp, zeros.data(), libdeflate_adler32(1, repeat_row.data(), repeat_row.size())};
    const int bands = int((pointers.size() + BAND_ROWS - 1) / BAND_ROWS);
    std::vector<Band> results(static_cast<std::size_t>(bands));
    const auto deflate_bands = [&](const cv::Range& range) {
        const bool sparse = level == SPARSE_DEFLATE;
        Compressor compressor(sparse ? nullptr : libdeflate_alloc_compressor(level), libdeflate_free_compressor);
        if (!sparse && !compressor) throw std::bad_alloc();
        std::vector<uchar> raw, deflated;
        for (int b = range.start; b < range.end; ++b) {
            const std::size_t top = std::size_t(b) * BAND_ROWS, bottom = std::min(pointers.size(), top + BAND_ROWS);
            results[std::size_t(b)] = deflate_band(rows, top, bottom, compressor.get(), raw, deflated);
        }
    };
    // On OpenCV's threads only where no page has the processors (common/processor_share.hpp).
    if (processors_to_spare())
        cv::parallel_for_(cv::Range(0, bands), deflate_bands);
    else
        deflate_bands(cv::Range(0, bands));
    std::size_t total = 2 + sizeof FINAL_EMPTY_BLOCK + 4;
    for (const Band& band : results) total += band.deflated.size();
    std::string out;
    out.reserve(total);
    out += zlib_header(level);
    uLong adler = 1;
    for (const Band& band : results) {
        out += band.deflated;
        adler = adler32_combine(adler, band.adler, z_off_t(band.raw_length));
    }
    out.append(FINAL_EMPTY_BLOCK, sizeof FINAL_EMPTY_BLOCK);
    put_u32(out, std::uint32_t(adler));
    return out;
}

}  // namespace

std::string encode_png(const cv::Mat& image, int level) { return encode_png(std::vector<cv::Mat>{image}, level); }

std::string encode_png(const std::vector<cv::Mat>& stacked, int level) {
    CV_Assert(!stacked.empty());
    const cv::Mat& first = stacked.front();
    CV_Assert(first.depth() == CV_8U && (first.channels() == 1 || first.channels() == 3) && first.cols > 0);
    std::vector<const uchar*> rows;
    for (const cv::Mat& part : stacked) {
        CV_Assert(part.type() == first.type() && part.cols == first.cols);
        for (int r = 0; r < part.rows; ++r) rows.push_back(part.ptr(r));
    }
    CV_Assert(!rows.empty());
    std::string header;
    put_u32(header, std::uint32_t(first.cols));
    put_u32(header, std::uint32_t(rows.size()));
    header += char(8);                              // bit depth
    header += char(first.channels() == 3 ? 2 : 0);  // colour type: RGB or grey
    header += std::string("\0\0\0", 3);             // deflate, adaptive filters, not interlaced
    const std::size_t bpp = std::size_t(first.channels());
    const std::string data = zlib_stream(rows, std::size_t(first.cols) * bpp, bpp, level);
    std::string file;
    file.reserve(8 + 25 + 12 + data.size() + 12);
    file.assign(SIGNATURE);
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", data);
    put_chunk(file, "IEND", "");
    return file;
}

void write_png(const std::filesystem::path& path, const cv::Mat& image) { write_png_file(path, encode_png(image)); }

void write_png_file(const std::filesystem::path& path, const std::string& png) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
    out.write(png.data(), std::streamsize(png.size()));
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
}

}  // namespace tesmira::png
