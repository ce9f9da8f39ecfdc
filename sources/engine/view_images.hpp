#pragma once
#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/detail_limits.hpp"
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
struct ViewImages {
    cv::Mat before, after;
    PageSamples before_samples, after_samples;
};

// Draws page `page_number` of both PDFs at `dpi`, the two at the same time. Refuses what the
// comparison refuses, and pages of two sizes.
ViewImages draw_view_images(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                            int page_number, double dpi);

// The part `area` (pixels of the views' canvas at `dpi`) of both views of page `page_number`,
// drawn `factor` times as fine (a whole number, so that its pixels divide the comparison's and
// the two line up; at most MAX_DETAIL_DPI), with the comparison's colours, white beyond the page:
// images of `area`'s size times `factor`. Refuses what draw_view_images refuses, a factor beyond
// the bound and an area that is larger than MAX_DETAIL_PIXELS or beside the page. The samples
// are not drawn.
ViewImages draw_view_detail(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                            int page_number, double dpi, const cv::Rect& area, int factor);

}  // namespace tesmira::engine
