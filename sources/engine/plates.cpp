/*
 * Compares and shows pages drawn as separate ink plates. matched_inks lines up the inks of both
 * pages: the four process inks, then the spot inks by name, each with its channel on either side.
 * compare_plates walks the rows in strips; for each pixel it records the largest ink difference,
 * and for each INK_CELL square it keeps a 64-bit word with one bit per matched ink that differs,
 * and one for restyled inks. inks_differing_within and inks_restyled_within later read those words
 * back for an area. shown_colours folds spot inks into CMYK through their alternate looks and
 * converts the result to RGB.
 */
#include "engine/plates.hpp"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/cmyk_to_rgb.hpp"
#include "engine/strips.hpp"

namespace tesmira::engine {
namespace {

constexpr int PROCESS = int(PROCESS_INKS.size());
static_assert(STRIP_ROWS % INK_CELL == 0, "a strip holds whole rows of cells, so strips share no cell");

// One ink as the two pages hold it: its channel on each side, −1 where the page lacks it.
struct MatchedInk {
    std::string name;
    // A channel of −1 reads as zero coverage, so an ink missing on one side compares against bare
    // paper.
    int before = -1, after = -1;
    bool restyled = false;  // a spot ink of both sides whose alternate differs
};

// Spot channels follow the process channels in the order of `spots`: the third spot ink lives in
// channel PROCESS + 2.
int spot_channel(const PagePlates& plates, const std::string& name) {
    for (std::size_t i = 0; i < plates.spots.size(); ++i)
        if (plates.spots[i].name == name) return PROCESS + int(i);
    return -1;
}

// Compares only names and their order, not looks, so equal bytes mean the same inks in each
// channel.
bool same_spots(const PagePlates& before, const PagePlates& after) {
    if (before.spots.size() != after.spots.size()) return false;
    for (std::size_t i = 0; i < before.spots.size(); ++i)
        if (before.spots[i].name != after.spots[i].name) return false;
    return true;
}

// The same inks in the same channels, each looking the same: equal plates look the same.
bool same_looks(const PagePlates& before, const PagePlates& after) {
    if (!same_spots(before, after)) return false;
    for (std::size_t i = 0; i < before.spots.size(); ++i)
        if (before.spots[i].looks != after.spots[i].looks) return false;
    return true;
}

// Expects a channel of at least PROCESS, that is, a spot ink's channel.
const SpotInk& spot_of(const PagePlates& plates, int channel) { return plates.spots[std::size_t(channel - PROCESS)]; }

// The position of each ink in this list is its bit in the cell words and its index in
// PlateComparison::inks. Process inks come first, then spot inks of the before page, then spot
// inks found only on the after page.
std::vector<MatchedInk> matched_inks(const PagePlates& before, const PagePlates& after) {
    std::vector<MatchedInk> inks;
    for (int i = 0; i < PROCESS; ++i) inks.push_back({PROCESS_INKS[std::size_t(i)], i, i});
    for (const SpotInk& spot : before.spots) {
        MatchedInk ink{spot.name, spot_channel(before, spot.name), spot_channel(after, spot.name)};
        // An ink counts as restyled only when both pages have it and its tints show differently.
        ink.restyled = ink.after >= 0 && spot.looks != spot_of(after, ink.after).looks;
        inks.push_back(ink);
    }
    for (const SpotInk& spot : after.spots)
        if (spot_channel(before, spot.name) < 0) inks.push_back({spot.name, -1, spot_channel(after, spot.name)});
    return inks;
}

// One row of both pages: `channels` bytes a pixel on each side.
struct PlateRow {
    const uchar* before;
    int before_channels;
    const uchar* after;
    int after_channels;
    int count;

    int coverage(const uchar* row, int channels, int channel, int c) const {
        return channel < 0 ? 0 : row[c * channels + channel];
    }
    // An ink present on one side only yields its full coverage there.
    int difference(const MatchedInk& ink, int c) const {
        return std::abs(coverage(before, before_channels, ink.before, c) -
                        coverage(after, after_channels, ink.after, c));
    }
};

// The usual case, process inks alone on both sides, four channels at a time.
void process_difference(const uchar* before, const uchar* after, int count, uchar* out) {
    int c = 0;
#if CV_SIMD
    using namespace cv;
    // Each step splits a vector's worth of CMYK pixels into four channel vectors and stores, per
    // pixel, the largest of the four absolute differences; the scalar loop finishes the remainder.
    for (; c + v_uint8::nlanes <= count; c += v_uint8::nlanes) {
        v_uint8 b0, b1, b2, b3, a0, a1, a2, a3;
        v_load_deinterleave(before + 4 * c, b0, b1, b2, b3);
        v_load_deinterleave(after + 4 * c, a0, a1, a2, a3);
        v_store(out + c,
                v_max(v_max(v_absdiff(b0, a0), v_absdiff(b1, a1)), v_max(v_absdiff(b2, a2), v_absdiff(b3, a3))));
    }
#endif
    for (; c < count; ++c) {
        const uchar* b = before + 4 * c;
        const uchar* a = after + 4 * c;
        out[c] = uchar(
            std::max({std::abs(b[0] - a[0]), std::abs(b[1] - a[1]), std::abs(b[2] - a[2]), std::abs(b[3] - a[3])}));
    }
}

void plate_difference_row(const PlateRow& row, const std::vector<MatchedInk>& inks, uchar* out) {
    // With four channels on both sides, the matched inks are exactly the process inks in channels
    // 0 to 3.
    if (row.before_channels == PROCESS && row.after_channels == PROCESS) {
        process_difference(row.before, row.after, row.count, out);
        return;
    }
    // Otherwise each pixel takes the largest difference over all matched inks, starting from zero.
    std::memset(out, 0, std::size_t(row.count));
    for (const MatchedInk& ink : inks)
        for (int c = 0; c < row.count; ++c) out[c] = std::max(out[c], uchar(row.difference(ink, c)));
}

// Sets the bit of every ink that differs in the row in its cell.
void note_differing_inks(const PlateRow& row, const std::vector<MatchedInk>& inks, int tolerance,
                         std::uint64_t* cells) {
    for (std::size_t i = 0; i < inks.size(); ++i)
        for (int c = 0; c < row.count; ++c)
            if (row.difference(inks[i], c) > tolerance) cells[c / INK_CELL] |= std::uint64_t(1) << i;
}

// Sets the bit of every restyled ink that covers some of the row on either side in its cell.
void note_restyled_inks(const PlateRow& row, const std::vector<MatchedInk>& inks, std::uint64_t* cells) {
    for (std::size_t i = 0; i < inks.size(); ++i) {
        if (!inks[i].restyled) continue;
        for (int c = 0; c < row.count; ++c)
            if (row.coverage(row.before, row.before_channels, inks[i].before, c) > 0 ||
                row.coverage(row.after, row.after_channels, inks[i].after, c) > 0)
                cells[c / INK_CELL] |= std::uint64_t(1) << i;
    }
}

// A product of two 0..255 fractions, rounded to nearest: times(255, 255) = 65152 / 255 = 255, and
// times(128, 128) = 16511 / 255 = 64.
int times(int a, int b) { return (a * b + 127) / 255; }

// The process inks of `count` pixels with their spot inks laid over them through their
// alternates: what is left uncovered multiplies, ink by ink.
void combine_inks(const uchar* plates, int channels, const std::vector<SpotInk>& spots, int count, uchar* cmyk) {
    for (int c = 0; c < count; ++c, plates += channels, cmyk += PROCESS) {
        std::memcpy(cmyk, plates, PROCESS);
        int bare[PROCESS];
        bool covered = false;
        for (std::size_t s = 0; s < spots.size(); ++s) {
            const uchar tint = plates[PROCESS + int(s)];
            // Pixels with no spot tint keep the copied process values unchanged.
            if (tint == 0) continue;
            if (!covered)
                for (int i = 0; i < PROCESS; ++i) bare[i] = 255 - plates[i];
            covered = true;
            const auto& look = spots[s].looks[tint];
            for (int i = 0; i < PROCESS; ++i) bare[i] = times(bare[i], 255 - look[std::size_t(i)]);
        }
        if (covered)
            for (int i = 0; i < PROCESS; ++i) cmyk[i] = uchar(255 - bare[i]);
    }
}

// One row of plates, as RGB; `cmyk` holds the row's combined inks when there are spot inks.
void show_row(const uchar* plates, int channels, const std::vector<SpotInk>& spots, int count, uchar* rgb,
              std::vector<uchar>& cmyk) {
    // Only plates with spot channels need combining; plain CMYK rows are converted directly. The
    // buffer is reused across rows of one strip.
    if (channels != PROCESS) {
        cmyk.resize(std::size_t(count) * PROCESS);
        combine_inks(plates, channels, spots, count, cmyk.data());
        plates = cmyk.data();
    }
    cmyk_pixels_to_rgb(plates, rgb, std::size_t(count));
}

}  // namespace

cv::Mat shown_colours(const PagePlates& plates) {
    const cv::Mat& samples = plates.samples;
    cv::Mat rgb(samples.size(), CV_8UC3);
    for_each_strip(rgb.rows, [&](cv::Range rows) {
        std::vector<uchar> cmyk;
        for (int r = rows.start; r < rows.end; ++r)
            show_row(samples.ptr(r), samples.channels(), plates.spots, samples.cols, rgb.ptr(r), cmyk);
    });
    return rgb;
}

std::pair<cv::Mat, cv::Mat> shown_colours(const PagePlates& before, const PagePlates& after) {
    cv::Mat shown_after = shown_colours(after);
    // Reusing the after page's colours is valid only when the sizes and the inks' looks are the
    // same; otherwise equal bytes could show differently.
    if (before.samples.size() != after.samples.size() || !same_looks(before, after))
        return {shown_colours(before), shown_after};
    const cv::Mat& samples = before.samples;
    const std::size_t row_bytes = std::size_t(samples.cols) * samples.elemSize();
    cv::Mat shown_before(samples.size(), CV_8UC3);
    for_each_strip(samples.rows, [&](cv::Range rows) {
        std::vector<uchar> cmyk;
        for (int r = rows.start; r < rows.end; ++r) {
            // Rows that are byte for byte equal copy the already converted RGB instead of
            // converting again.
            if (std::memcmp(samples.ptr(r), after.samples.ptr(r), row_bytes) == 0)
                std::memcpy(shown_before.ptr(r), shown_after.ptr(r), std::size_t(samples.cols) * 3);
            else
                show_row(samples.ptr(r), samples.channels(), before.spots, samples.cols, shown_before.ptr(r), cmyk);
        }
    });
    return {shown_before, shown_after};
}

PlateComparison compare_plates(const PagePlates& before, const PagePlates& after, int tolerance) {
    CV_Assert(before.samples.size() == after.samples.size());
    const std::vector<MatchedInk> inks = matched_inks(before, after);
    // Each ink needs one bit of a 64-bit cell word.
    CV_Assert(inks.size() <= 64);
    const int rows = before.samples.rows, columns = before.samples.cols;
    const int bn = before.samples.channels(), an = after.samples.channels();
    // Byte comparison of whole rows means something only when both sides use the same channels for
    // the same inks.
    const bool same_layout = bn == an && same_spots(before, after);
    const bool restyled = std::any_of(inks.begin(), inks.end(), [](const MatchedInk& ink) { return ink.restyled; });

    PlateComparison out;
    for (const MatchedInk& ink : inks) out.inks.push_back(ink.name);
    // Rounded up, so a partial cell at the right or bottom edge still gets its own word.
    out.cell_columns = (columns + INK_CELL - 1) / INK_CELL;
    const std::size_t cells = std::size_t(out.cell_columns) * std::size_t((rows + INK_CELL - 1) / INK_CELL);
    out.differing_inks.assign(cells, 0);
    // restyled_inks stays empty when no ink is restyled, which inks_restyled_within checks before
    // reading it.
    if (restyled) out.restyled_inks.assign(cells, 0);
    out.plate_difference.create(before.samples.size(), CV_8U);
    for_each_strip(rows, [&](cv::Range strip) {
        for (int r = strip.start; r < strip.end; ++r) {
            const PlateRow row{before.samples.ptr(r), bn, after.samples.ptr(r), an, columns};
            const std::size_t first_cell = std::size_t(r / INK_CELL) * std::size_t(out.cell_columns);
            // Restyled inks are noted before the equal-row shortcut, because they show differently
            // even where the plates have not changed.
            if (restyled) note_restyled_inks(row, inks, &out.restyled_inks[first_cell]);
            uchar* difference = out.plate_difference.ptr<uchar>(r);
            // Most rows of most pages are the same on both sides.
            if (same_layout && std::memcmp(row.before, row.after, std::size_t(columns) * std::size_t(bn)) == 0) {
                std::memset(difference, 0, std::size_t(columns));
                continue;
            }
            plate_difference_row(row, inks, difference);
            // The per-ink scan runs only on rows where some pixel differs by more than the
            // tolerance.
            if (*std::max_element(difference, difference + columns) > tolerance)
                note_differing_inks(row, inks, tolerance, &out.differing_inks[first_cell]);
        }
    });
    return out;
}

std::vector<std::string> PlateComparison::inks_differing_within(const cv::Rect& area) const {
    return inks_within(differing_inks, area);
}

std::vector<std::string> PlateComparison::inks_restyled_within(const cv::Rect& area) const {
    return restyled_inks.empty() ? std::vector<std::string>() : inks_within(restyled_inks, area);
}

// The area covers cell rows from y / INK_CELL through (y + height − 1) / INK_CELL, and likewise
// for columns; their words are OR-ed together, and each set bit names its ink.
std::vector<std::string> PlateComparison::inks_within(const std::vector<std::uint64_t>& cells,
                                                      const cv::Rect& area) const {
    std::uint64_t found = 0;
    for (int y = area.y / INK_CELL; y <= (area.y + area.height - 1) / INK_CELL; ++y)
        for (int x = area.x / INK_CELL; x <= (area.x + area.width - 1) / INK_CELL; ++x)
            found |= cells[std::size_t(y) * std::size_t(cell_columns) + std::size_t(x)];
    std::vector<std::string> names;
    for (std::size_t i = 0; i < inks.size(); ++i)
        if (found & (std::uint64_t(1) << i)) names.push_back(inks[i]);
    return names;
}

}  // namespace tesmira::engine
