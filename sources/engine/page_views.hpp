#pragma once
#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/sample_file.hpp"

namespace tesmira::engine {

// What a page was compared on, pixel by pixel: its plates (the coverage of each ink) for a page
// compared on its plates, else its red, green and blue. Of the page's size, at the comparison's
// resolution.
struct PageSamples {
    SampleLayout layout;                     // its place on the views' canvas included
    cv::Mat pixels;                          // CV_8UC(channels)
    std::shared_ptr<unsigned char> storage;  // of `pixels`, when they are not their own
};

// The old and the new page of a pair as the comparison saw them, each on a canvas of the result's
// size (the page inside its white margin), RGB, as the comparison draws them: as they print, and
// where either prints differently from how it looks, both pages' plates as they look, as the
// result shows them; and what each was compared on.
struct PageViews {
    cv::Mat before, after;
    PageSamples before_samples, after_samples;
};

// Draws page `page_number` of both PDFs at `dpi`, the two at the same time. Refuses what the
// comparison refuses, and pages of two sizes.
PageViews draw_page_views(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                          int page_number, double dpi);

}  // namespace tesmira::engine
