#pragma once
#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace tesmira::png {

// The result images' rows are deflated by this module's own writer for their mostly blank rows
// (sparse_deflate.hpp): on result pages about half the time of libdeflate's level 4, the fastest
// level within 15 % of the bytes of zlib's default 6, for 1 % (screen pages) to 5 % (press pages)
// more bytes, 11–12 % more than level 6 (bench/result_compression). Other images, such as those an
// operator gives, go to libdeflate at a level of zlib's numbering (1 to 12; libdeflate's levels
// mean the same). The pixels are the same either way.
inline constexpr int SPARSE_DEFLATE = 0;
inline constexpr int RESULT_LEVEL = SPARSE_DEFLATE;

// An 8-bit grey (CV_8UC1) or RGB (CV_8UC3, RGB order) image as the bytes of an ordinary
// non-interlaced PNG file with a single IDAT chunk, deflated by SPARSE_DEFLATE or at `level`.
std::string encode_png(const cv::Mat& image, int level = RESULT_LEVEL);

// The same for images of one width and type stacked from top to bottom, as one image,
// without joining them first.
std::string encode_png(const std::vector<cv::Mat>& stacked, int level = RESULT_LEVEL);

// Writes an 8-bit grey or RGB image as a PNG file made by encode_png.
void write_png(const std::filesystem::path& path, const cv::Mat& image);
// Writes the bytes of a PNG file that encode_png made.
void write_png_file(const std::filesystem::path& path, const std::string& png);

}  // namespace tesmira::png
