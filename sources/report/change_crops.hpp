#pragma once
// The pictures of a report's changes: the old and the new page around each change, drawn from
// the compared PDFs by the engine as the window's old and new views are (as they print, on
// their plates as they look where they print differently from how they look), at the run's
// resolution.
#include <opencv2/core.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "report/report_contents.hpp"

namespace tesmira::report {

struct ChangeCrops {
    cv::Mat before, after;  // RGB, the same part of both pages; empty when there are none
    cv::Rect change;        // the change's box within them, in their pixels
    std::string missing;    // why there are none, a sentence for the report; "" when there are
};

// The part of a page of `page` pixels at `dpi` shown around a change with the box `change` on
// it: the change with 5 mm of the page around it, at least 40 × 24 mm, centred on the change
// and moved inside the page (the whole page where it is smaller).
cv::Rect crop_area(const cv::Rect& change, const cv::Size& page, double dpi);

// The crops of each entry, in their order, from the compared PDFs that `copies` holds
// (COPIES/<old file name>/before.pdf and after.pdf) drawn at `dpi`: each page with changes
// drawn once, several pages at a time. A pair that is not there, a page that cannot be drawn
// or a change without a box gives crops that say so instead.
std::vector<ChangeCrops> cut_crops(const std::vector<ChangeEntry>& entries,
                                   const std::optional<std::filesystem::path>& copies, double dpi);

}  // namespace tesmira::report
