#pragma once
#include <opencv2/core.hpp>

#include <filesystem>
#include <optional>
#include <utility>

#include "common/json.hpp"
#include "engine/plates.hpp"

namespace tesmira::engine {

struct PageInfo {
    int pages = 0;                       // page count of the whole file
    int page = 0;                        // the page rendered, from 1
    double width_mm = 0, height_mm = 0;  // trim size, 3 decimals
    Json to_json() const;
};

struct RenderedPage {
    // CV_8UC3, RGB order: how the page looks, on screen, or for a page drawn on its plates, how
    // they look (shown_colours). Not always continuous: see render_pdf's margin.
    cv::Mat pixels;
    PageInfo info;
    // How the page prints, when it was drawn on its plates.
    std::optional<PagePlates> plates;
};

// Refuses a resolution other than 144, 200 or 300 dpi (compared by value: 300.0 passes).
void check_resolution(double dpi);

// One page cut to its trim box, without anti-aliasing, on white, at 144, 200 or 300 dpi, as it
// prints: its optional content in its print state, its annotations and form fields only as far
// as they print. A page that prints as it looks (grey, RGB and Lab colours alone, see
// plate_survey.hpp) is drawn on screen, in RGB; any other on the plates of its inks, with overprint
// simulated. With a `margin`, a page drawn on screen is drawn inside a canvas that many pixels
// larger on every side, left undefined there, and `pixels` is the page's part of it, so that
// the result can be made where the page lies (unchanged_result_in_place).
RenderedPage render_pdf(const std::filesystem::path& path, int page_number = 1, double dpi = 300, int margin = 0);

// The page `page_number` of two PDFs drawn alike, at the same time: both on their plates when
// either prints differently from how it looks, else both on screen, the new one inside a canvas
// with `after_margin` as render_pdf draws it. Refuses what render_pdf refuses, the old page's
// refusal first.
std::pair<RenderedPage, RenderedPage> render_pages(const std::filesystem::path& before_pdf,
                                                   const std::filesystem::path& after_pdf, int page_number, double dpi,
                                                   int after_margin = 0);

// A part of a page drawn finer than the comparison: `pixels` of the page drawn at `dpi`.
struct PageArea {
    cv::Rect pixels;
    double dpi = 0;
};

struct PageAreas {
    RenderedPage before, after;  // `pixels` of the size of `drawn`
    cv::Rect drawn;              // the part of the area asked for that is on the page
};

// The part `area` of page `page_number` of two PDFs that is on the page, drawn as render_pages
// draws them at `dpi` (on their plates or on screen as they are compared at `dpi`), at the area's
// resolution instead. Refuses what render_pages refuses; nothing is drawn of an area beside the
// page.
PageAreas render_page_areas(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                            int page_number, double dpi, const PageArea& area);

}  // namespace tesmira::engine
