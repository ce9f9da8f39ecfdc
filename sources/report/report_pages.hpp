#pragma once
// The report laid out: its pages as what is drawn on them, in points from each page's top left
// corner, in the order it is drawn.
#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/report_request.hpp"
#include "report/change_crops.hpp"
#include "report/report_contents.hpp"
#include "report/report_font.hpp"

namespace tesmira::report {

// A4, portrait, in points.
inline constexpr double PAGE_WIDTH = 595.276, PAGE_HEIGHT = 841.89;

struct Colour {
    float red = 0, green = 0, blue = 0;
};

// One line of text from its left end on its baseline.
struct TextRun {
    double x = 0, baseline = 0, size = 0;
    std::string text;
    Colour colour;
};

// A rectangle, filled, outlined or both.
struct Frame {
    cv::Rect2d box;
    std::optional<Colour> fill, line;
    double line_width = 0;
};

// An RGB image filling a rectangle; it points into the crops laid out, which outlive the pages.
struct Picture {
    const cv::Mat* image = nullptr;
    cv::Rect2d box;
};

using Item = std::variant<Frame, Picture, TextRun>;

struct ReportPage {
    std::vector<Item> items;
};

// The report's pages: the first with the files, the times, the settings and the counts, and
// each source file's pages and changes; then one entry for each change (its page, place and
// size, its mark, the old and the new crops side by side with the change outlined, its words
// and the comment), as many to a page as fit; at each page's foot the report's title, when it
// was made and the page's number. `crops` are those of contents.entries, in their order.
std::vector<ReportPage> lay_out_report(const ReportRequest& request, const ReportContents& contents,
                                       const std::vector<ChangeCrops>& crops, const ReportFont& font);

}  // namespace tesmira::report
