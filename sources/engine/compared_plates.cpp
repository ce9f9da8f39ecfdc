/*
 * ComparedPlates::of compares the plates of a pair drawn on its plates, keeps that comparison and
 * a PlateDifference built from it for compare_arrays, and releases both pages' plates. After
 * compare_arrays has run with that difference, tell writes onto the result image how many regions
 * differ on the plates alone and how many places look different on identical plates, each with the
 * inks found there. inks_within_any serves both notes: it moves canvas boxes into page pixels and
 * asks the comparison which inks lie in each.
 */
#include "engine/compared_plates.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/plate_notes.hpp"

namespace tesmira::engine {
namespace {

using InksWithin = std::vector<std::string> (PlateComparison::*)(const cv::Rect&) const;

// The inks that `within` finds in any of `boxes` (canvas pixels), in the order the plates were
// compared, whatever the order of the boxes.
std::vector<std::string> inks_within_any(const PlateComparison& plates, InksWithin within,
                                         const std::vector<cv::Rect>& boxes) {
    // Boxes arrive in canvas pixels, which include the white margin; the plates are in page
    // pixels, so a box at (60, 70) is looked up at (10, 20).
    const cv::Point margin(CANVAS_MARGIN, CANVAS_MARGIN);
    std::vector<std::string> found;
    for (const cv::Rect& box : boxes)
        for (std::string& ink : (plates.*within)(box - margin))
            if (std::find(found.begin(), found.end(), ink) == found.end()) found.push_back(std::move(ink));
    // `found` holds each ink once, in the order the boxes met it; this second pass reorders it by
    // `plates.inks`, so the note does not change when the boxes come in another order.
    std::vector<std::string> ordered;
    for (const std::string& ink : plates.inks)
        if (std::find(found.begin(), found.end(), ink) != found.end()) ordered.push_back(ink);
    return ordered;
}

}  // namespace

std::optional<ComparedPlates> ComparedPlates::of(RenderedPage& before, RenderedPage& after, int tolerance) {
    // A page drawn on screen has no plates, so the pair is not compared on its plates at all.
    if (!before.plates || !after.plates) return std::nullopt;
    ComparedPlates out;
    out.compared_ = compare_plates(*before.plates, *after.plates, tolerance);
    // The difference is restyled as soon as any spot ink is; compare_arrays needs this to know
    // that identical plates can still look different.
    out.difference_ = {out.compared_.plate_difference, !out.compared_.restyled_inks.empty()};
    // The pages' plates are released here because compared_ now holds all that the later steps
    // read.
    before.plates.reset();
    after.plates.reset();
    return out;
}

void ComparedPlates::tell(cv::Mat& result, const CompareResult& compared, double dpi) const {
    const auto& plate_only = compared.plate_only;
    const auto& look_only = compared.look_only;
    // The count is the number of plate-only boxes, and the inks are those whose plates differ
    // within them.
    note_plate_only_changes(result,
                            int(plate_only.size()),
                            inks_within_any(compared_, &PlateComparison::inks_differing_within, plate_only),
                            dpi);
    note_look_only_changes(result,
                           int(look_only.size()),
                           inks_within_any(compared_, &PlateComparison::inks_restyled_within, look_only),
                           dpi);
}

}  // namespace tesmira::engine
