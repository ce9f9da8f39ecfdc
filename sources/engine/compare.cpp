#include "engine/compare.hpp"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/errors.hpp"
#include "common/rounding.hpp"
#include "engine/strips.hpp"

namespace tesmira::engine {
namespace {

constexpr std::size_t MAX_CONTOURS = 100'000;
constexpr std::size_t MAX_BOXES = 200;

using Contours = std::vector<std::vector<cv::Point>>;

// The largest of the three channel differences of each of `count` pixels.
// Whether 32 pixels (96 bytes) are the same on both pages, as most of a page is.
bool same_pixels(const uchar* before, const uchar* after) {
    std::uint64_t differ = 0;
    for (int i = 0; i < 96; i += 8) {
        std::uint64_t b, a;
        std::memcpy(&b, before + i, 8);
        std::memcpy(&a, after + i, 8);
        differ |= b ^ a;
    }
    return differ == 0;
}

void largest_channel_difference(const uchar* before, const uchar* after, int count, uchar* out) {
    int c = 0;
#if CV_SIMD
    using namespace cv;
    constexpr int RUN = 32;
    static_assert(RUN % v_uint8::nlanes == 0);
    for (; c + RUN <= count; c += RUN) {
        if (same_pixels(before + 3 * c, after + 3 * c)) {
            std::memset(out + c, 0, RUN);
            continue;
        }
        for (int k = c; k < c + RUN; k += v_uint8::nlanes) {
            v_uint8 b0, b1, b2, a0, a1, a2;
            v_load_deinterleave(before + 3 * k, b0, b1, b2);
            v_load_deinterleave(after + 3 * k, a0, a1, a2);
            v_store(out + k, v_max(v_absdiff(b0, a0), v_max(v_absdiff(b1, a1), v_absdiff(b2, a2))));
        }
    }
#endif
    for (; c < count; ++c) {
        const uchar* b = before + 3 * c;
        const uchar* a = after + 3 * c;
        out[c] = uchar(std::max({std::abs(b[0] - a[0]), std::abs(b[1] - a[1]), std::abs(b[2] - a[2])}));
    }
}

// Largest absolute channel difference per pixel, on the canvas: the margins, white on both
// pages, do not differ.
cv::Mat difference_map(const cv::Mat& before, const cv::Mat& after) {
    const int m = CANVAS_MARGIN;
    cv::Mat diff(before.rows + 2 * m, before.cols + 2 * m, CV_8UC1);
    for_each_strip(diff.rows, [&](cv::Range rows) {
        for (int r = rows.start; r < rows.end; ++r) {
            uchar* line = diff.ptr<uchar>(r);
            if (r < m || r >= m + before.rows) {
                std::memset(line, 0, std::size_t(diff.cols));
                continue;
            }
            std::memset(line, 0, std::size_t(m));
            largest_channel_difference(before.ptr(r - m), after.ptr(r - m), before.cols, line + m);
            std::memset(line + m + before.cols, 0, std::size_t(m));
        }
    });
    return diff;
}

// Within the page area of `mask`, pixels where `scope` is set keep only truly differing pixels.
void reduce_to_differing(cv::Mat& mask, const cv::Mat& diff, const cv::Mat& scope, int tolerance) {
    for (int r = 0; r < scope.rows; ++r) {
        const uchar* in_scope = scope.ptr<uchar>(r);
        const uchar* d = diff.ptr<uchar>(r + CANVAS_MARGIN) + CANVAS_MARGIN;
        uchar* m = mask.ptr<uchar>(r + CANVAS_MARGIN) + CANVAS_MARGIN;
        for (int c = 0; c < scope.cols; ++c)
            if (in_scope[c]) m[c] = std::min<uchar>(m[c], d[c] > tolerance ? 255 : 0);
    }
}

// The fade towards white, evaluated in single precision as the comparison has always done:
// each byte v becomes round_to_int(base + v · opacity), both terms rounded to float.
class Fade {
public:
    explicit Fade(int opacity)
        : opacity_(static_cast<float>(opacity / 100.0)), base_(static_cast<float>(255.0 * (1.0 - opacity / 100.0))) {
        for (int v = 0; v < 256; ++v) {
            volatile float product = static_cast<float>(v) * opacity_;  // no fused multiply-add
            const float sum = base_ + product;
            table_[std::size_t(v)] = static_cast<uchar>(std::clamp<long long>(round_to_int(sum), 0, 255));
        }
        vectors_ = vectors_give_the_table();
    }

    uchar white() const { return table_[255]; }

    // One row of `length` bytes faded; runs of white at once, to the faded white.
    void row(const uchar* in, uchar* out, std::size_t length) const {
        constexpr std::size_t RUN = 32;
        std::size_t i = 0;
        for (; i + RUN <= length; i += RUN) {
            if (all_white(in + i))
                std::memset(out + i, white(), RUN);
            else
                run(in + i, out + i);
        }
        for (; i < length; ++i) out[i] = table_[in[i]];
    }

private:
    // Whether 32 bytes are all 255: white, which most of a page is.
    static bool all_white(const uchar* bytes) {
        std::array<std::uint64_t, 4> words{};
        std::memcpy(words.data(), bytes, sizeof words);
        return (words[0] & words[1] & words[2] & words[3]) == ~std::uint64_t(0);
    }

    // 32 bytes faded: by the same arithmetic on vectors where it gives the table, else by the table.
    void run(const uchar* in, uchar* out) const {
#if CV_SIMD128
        if (vectors_) {
            for (std::size_t i = 0; i < 32; i += 16) cv::v_store(out + i, sixteen(cv::v_load(in + i)));
            return;
        }
#endif
        for (std::size_t k = 0; k < 32; ++k) out[k] = table_[in[k]];
    }

#if CV_SIMD128
    // Sixteen bytes: the same single-precision products and sums, rounded half to even (the
    // processor's default, as round_to_int) and saturated to 0…255.
    cv::v_uint8x16 sixteen(const cv::v_uint8x16& bytes) const {
        using namespace cv;
        const v_float32x4 opacity = v_setall_f32(opacity_), base = v_setall_f32(base_);
        v_uint16x8 low, high;
        v_expand(bytes, low, high);
        std::array<v_int32x4, 4> rounded;
        std::size_t n = 0;
        for (const v_uint16x8& half : {low, high}) {
            v_uint32x4 first, second;
            v_expand(half, first, second);
            for (const v_uint32x4& four : {first, second})
                rounded[n++] = v_round(base + v_cvt_f32(v_reinterpret_as_s32(four)) * opacity);
        }
        return v_pack_u(v_pack(rounded[0], rounded[1]), v_pack(rounded[2], rounded[3]));
    }
#endif

    bool vectors_give_the_table() const {
#if CV_SIMD128
        for (int v = 0; v < 256; v += 16) {
            std::array<uchar, 16> in{}, out{};
            for (int k = 0; k < 16; ++k) in[std::size_t(k)] = uchar(v + k);
            cv::v_store(out.data(), sixteen(cv::v_load(in.data())));
            for (int k = 0; k < 16; ++k)
                if (out[std::size_t(k)] != table_[std::size_t(v + k)]) return false;
        }
        return true;
#else
        return false;
#endif
    }

    float opacity_, base_;
    std::array<uchar, 256> table_{};
    bool vectors_ = false;
};

bool same_page_size(const cv::Mat& mask, cv::Size page) {
    return mask.rows == page.height && mask.cols == page.width && mask.channels() == 1;
}

// Replaces `diff` within the page by the plates' difference; returns where it was above the
// tolerance before (canvas pixels, 0/255): where the pages look different.
cv::Mat decide_on_plates(cv::Mat& diff, const PlateDifference& plates, const cv::Mat& page, int tolerance) {
    CV_Assert(same_page_size(plates.pixels, page.size()));
    cv::Mat looks(diff.size(), CV_8U);
    for_each_strip(diff.rows, [&](cv::Range rows) {
        cv::Mat seen = looks.rowRange(rows);
        cv::compare(diff.rowRange(rows), tolerance, seen, cv::CMP_GT);
        // The strip's rows of the page, if any.
        const int top = std::clamp(CANVAS_MARGIN, rows.start, rows.end);
        const int bottom = std::clamp(CANVAS_MARGIN + page.rows, rows.start, rows.end);
        if (top == bottom) return;
        plates.pixels.rowRange(top - CANVAS_MARGIN, bottom - CANVAS_MARGIN)
            .copyTo(diff(cv::Range(top, bottom), cv::Range(CANVAS_MARGIN, CANVAS_MARGIN + page.cols)));
    });
    return looks;
}

// The bounding boxes of the polygons that hold no pixel of `looks`.
std::vector<cv::Rect> plate_only_regions(const Contours& polygons, const cv::Mat& looks) {
    std::vector<cv::Rect> found;
    for (const auto& polygon : polygons) {
        const cv::Rect box = cv::boundingRect(polygon);
        cv::Mat inside = cv::Mat::zeros(box.size(), CV_8U);
        cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
        cv::bitwise_and(inside, looks(box), inside);
        if (cv::countNonZero(inside) == 0) found.push_back(box);
    }
    return found;
}

// The bounding boxes of the places outside every region where the pages look different while
// their plates are the same.
std::vector<cv::Rect> look_only_places(const cv::Mat& looks, const cv::Mat& region_mask,
                                       const PlateDifference& plates) {
    const cv::Rect page_area(cv::Point(CANVAS_MARGIN, CANVAS_MARGIN), plates.pixels.size());
    cv::Mat places = looks(page_area) & ~region_mask(page_area) & (plates.pixels == 0);
    Contours contours;
    cv::findContours(places, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Rect> found;
    for (const auto& contour : contours) found.push_back(cv::boundingRect(contour) + page_area.tl());
    return found;
}

}  // namespace

cv::Mat padded_page(const cv::Mat& page) {
    const int m = CANVAS_MARGIN;
    cv::Mat canvas(page.rows + 2 * m, page.cols + 2 * m, page.type());
    const std::size_t margin_bytes = std::size_t(m) * page.elemSize();
    const std::size_t page_bytes = std::size_t(page.cols) * page.elemSize();
    for_each_strip(canvas.rows, [&](cv::Range rows) {
        for (int r = rows.start; r < rows.end; ++r) {
            uchar* line = canvas.ptr(r);
            if (r < m || r >= m + page.rows) {
                std::memset(line, 255, std::size_t(canvas.cols) * page.elemSize());
                continue;
            }
            std::memset(line, 255, margin_bytes);
            std::memcpy(line + margin_bytes, page.ptr(r - m), page_bytes);
            std::memset(line + margin_bytes + page_bytes, 255, margin_bytes);
        }
    });
    return canvas;
}

namespace {

void check_inputs(const cv::Mat& before, const cv::Mat& after, const CompareOptions& options) {
    if (before.size != after.size || before.channels() != after.channels() || before.type() != after.type())
        throw UserError("新旧PDFの仕上がりサイズが異なります。自動拡大・縮小は行いません。");
    if (!setting("tolerance").accepts(options.tolerance) || !setting("opacity").accepts(options.opacity) ||
        !setting("border").accepts(options.border))
        throw UserError("比較設定が範囲外です。");
    CV_Assert(before.type() == CV_8UC3);
}

// The difference map on the canvas, of the plates for pages compared on them, cleared of the ignored
// pixels; and for those pages where they look different.
struct Differences {
    cv::Mat diff, looks;
};

Differences find_differences(const cv::Mat& before, const cv::Mat& after, const CompareOptions& options) {
    Differences found{difference_map(before, after), cv::Mat()};
    if (options.plates) found.looks = decide_on_plates(found.diff, *options.plates, before, options.tolerance);
    if (options.ignored_pixels) {
        if (!same_page_size(*options.ignored_pixels, before.size()))
            throw UserError("軽減範囲のサイズが一致しません。");
        const cv::Rect page_area(CANVAS_MARGIN, CANVAS_MARGIN, before.cols, before.rows);
        found.diff(page_area).setTo(0, *options.ignored_pixels);
        if (!found.looks.empty()) found.looks(page_area).setTo(0, *options.ignored_pixels);
    }
    return found;
}

// The simplified outer contours of the pixels above the tolerance. The outer contours of the
// changed pixels are those of the changes with their enclosed pixels filled: the unchanged
// pixels that no horizontal and vertical steps connect to the margin are exactly the holes
// that outer contours leave out. Filling the polygons fills them.
Contours region_polygons(const cv::Mat& diff, const CompareOptions& options) {
    cv::Mat changed(diff.size(), CV_8U);
    for_each_strip(diff.rows, [&](cv::Range rows) {
        cv::Mat strip = changed.rowRange(rows);
        cv::compare(diff.rowRange(rows), options.tolerance, strip, cv::CMP_GT);
    });
    Contours contours;
    cv::findContours(changed, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.size() > MAX_CONTOURS)
        throw UserError("差分の断片が多すぎます。書出し条件を揃えるか、許容値を少し上げてください。");
    Contours polygons(contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i)
        cv::approxPolyDP(contours[i], polygons[i], options.path_tolerance, true);
    return polygons;
}

// Within the direct scope, a region keeps only its own differing pixels; the regions are
// then the outer contours of what is left.
Contours reduce_to_direct_scope(cv::Mat& region_mask, const cv::Mat& diff, cv::Size page,
                                const CompareOptions& options) {
    if (!same_page_size(*options.direct_scope, page)) throw UserError("画像範囲のサイズが一致しません。");
    reduce_to_differing(region_mask, diff, *options.direct_scope, options.tolerance);
    Contours reduced;
    cv::findContours(region_mask, reduced, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (reduced.size() > MAX_CONTOURS) throw UserError("画像内の差分が多すぎます。厳密比較を使用してください。");
    return reduced;
}

// The canvas with CANVAS_MARGIN on every side that `page` is the page's part of, if any.
cv::Mat canvas_around(const cv::Mat& page) {
    const int m = CANVAS_MARGIN;
    cv::Size whole;
    cv::Point offset;
    page.locateROI(whole, offset);
    if (offset.x < m || offset.y < m || whole.width - offset.x - page.cols < m ||
        whole.height - offset.y - page.rows < m)
        return {};
    cv::Mat canvas = page;
    canvas.adjustROI(m, m, m, m);
    return canvas;
}

// One row of the page faded where it lies, but for the pixels of `region_row` (one byte a
// pixel, non-zero in a region), which keep their colour; `kept` holds the row meanwhile.
void fade_around_regions(const Fade& fade, uchar* row, const uchar* region_row, int pixels, std::vector<uchar>& kept) {
    const std::size_t row_bytes = std::size_t(pixels) * 3;
    if (std::all_of(region_row, region_row + pixels, [](uchar v) { return v == 0; })) {
        fade.row(row, row, row_bytes);
        return;
    }
    kept.assign(row, row + row_bytes);
    fade.row(row, row, row_bytes);
    for (int x = 0; x < pixels; ++x)
        if (region_row[x]) std::memcpy(row + 3 * x, kept.data() + 3 * x, 3);
}

// The faded new page on the canvas, the regions of `region_mask` at full colour (none when it is
// empty). The regions lie inside the page area, so the margin is faded white throughout. With a
// `canvas` around `after` (canvas_around), the page is faded where it lies.
cv::Mat faded_result(const cv::Mat& after, const cv::Mat& region_mask, int opacity, cv::Mat canvas = {}) {
    const int m = CANVAS_MARGIN;
    const Fade fade(opacity);
    const uchar faded_white = fade.white();
    cv::Mat result = canvas.empty() ? cv::Mat(after.rows + 2 * m, after.cols + 2 * m, after.type()) : canvas;
    CV_Assert(result.rows == after.rows + 2 * m && result.cols == after.cols + 2 * m && after.type() == CV_8UC3);
    CV_Assert(region_mask.empty() || region_mask.size() == result.size());
    const bool in_place = !canvas.empty();
    const std::size_t row_bytes = std::size_t(after.cols) * after.elemSize();
    for_each_strip(result.rows, [&](cv::Range rows) {
        // The strip's rows of the page, if any: [top, bottom).
        const int top = std::clamp(m, rows.start, rows.end);
        const int bottom = std::clamp(m + after.rows, rows.start, rows.end);
        const cv::Range page_columns(m, m + after.cols), page_rows(top, bottom);
        const auto fade_margin = [&](cv::Mat area) { area.setTo(cv::Scalar::all(faded_white)); };
        fade_margin(result.rowRange(rows.start, top));
        fade_margin(result.rowRange(bottom, rows.end));
        if (top == bottom) return;
        fade_margin(result(page_rows, cv::Range(0, m)));
        fade_margin(result(page_rows, cv::Range(page_columns.end, result.cols)));
        if (in_place && !region_mask.empty()) {
            std::vector<uchar> kept;
            for (int r = top; r < bottom; ++r)
                fade_around_regions(fade, result.ptr(r, m), region_mask.ptr(r, m), after.cols, kept);
            return;
        }
        for (int r = top; r < bottom; ++r) fade.row(after.ptr(r - m), result.ptr(r, m), row_bytes);
        if (!region_mask.empty())
            after.rowRange(top - m, bottom - m)
                .copyTo(result(page_rows, page_columns), region_mask(page_rows, page_columns));
    });
    return result;
}

// The red outline: grow pixels outside the region's edge and shrink pixels inside it. Only the
// regions' boxes, grown by the outline's reach, can hold any; where they cover less than the
// page, those areas are outlined, else the whole page in strips. A filter on part of the mask
// reads the mask around it, so each part gives the whole mask's result, also where parts overlap.
void draw_outlines(cv::Mat& result, const cv::Mat& region_mask, const std::vector<cv::Rect>& boxes, int border) {
    const int grow = (border + 1) / 2;
    const int shrink = border / 2;
    const cv::Mat grow_kernel = cv::Mat::ones(2 * grow + 1, 2 * grow + 1, CV_8U);
    const cv::Mat shrink_kernel = cv::Mat::ones(2 * shrink + 1, 2 * shrink + 1, CV_8U);
    const cv::Scalar red(255, 0, 0);
    const auto outline = [&](const cv::Rect& area) {
        const cv::Mat region_part = region_mask(area);
        cv::Mat grown, shrunk, edge;
        cv::dilate(region_part, grown, grow_kernel);
        if (shrink > 0)
            cv::erode(region_part, shrunk, shrink_kernel);
        else
            shrunk = region_part;
        cv::compare(grown, shrunk, edge, cv::CMP_GT);
        result(area).setTo(red, edge);
    };
    const cv::Rect canvas(0, 0, region_mask.cols, region_mask.rows);
    std::vector<cv::Rect> areas;
    double covered = 0;
    for (const cv::Rect& box : boxes) {
        areas.push_back(cv::Rect(box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow) & canvas);
        covered += areas.back().area();
    }
    if (covered < canvas.area()) {
        for (const cv::Rect& area : areas)
            if (!area.empty()) outline(area);
        return;
    }
    for_each_strip(result.rows, [&](cv::Range rows) { outline(cv::Rect(0, rows.start, result.cols, rows.size())); });
}

std::vector<cv::Rect> bounding_boxes(const Contours& polygons) {
    std::vector<cv::Rect> boxes;
    boxes.reserve(polygons.size());
    for (const auto& polygon : polygons) boxes.push_back(cv::boundingRect(polygon));
    return boxes;
}

CompareStats region_stats(const std::vector<cv::Rect>& region_boxes, const cv::Mat& region_mask) {
    CompareStats stats;
    stats.regions = static_cast<int>(region_boxes.size());
    stats.changed_pixels = cv::countNonZero(region_mask);
    stats.changed_percent = round_half_even(100.0 * double(stats.changed_pixels) / double(region_mask.total()), 4);
    for (std::size_t i = 0; i < region_boxes.size() && i < MAX_BOXES; ++i) {
        const cv::Rect& r = region_boxes[i];
        stats.boxes.push_back({r.x, r.y, r.width, r.height});
    }
    stats.boxes_truncated = region_boxes.size() > MAX_BOXES;
    return stats;
}

}  // namespace

CompareResult compare_arrays(cv::Mat before, const cv::Mat& after, const CompareOptions& options) {
    check_inputs(before, after, options);
    CompareResult out;
    if (options.padded_pages) {
        out.before_padded = padded_page(before);
        out.after_padded = padded_page(after);
    }
    Differences found = find_differences(before, after, options);
    // The old page's pixels are of no more use: its memory goes back before the masks take theirs.
    const cv::Size page = before.size();
    before.release();
    Contours polygons = region_polygons(found.diff, options);
    cv::Mat region_mask = cv::Mat::zeros(found.diff.size(), CV_8U);
    cv::drawContours(region_mask, polygons, -1, cv::Scalar(255), cv::FILLED);
    if (options.direct_scope) polygons = reduce_to_direct_scope(region_mask, found.diff, page, options);
    found.diff.release();
    if (options.plates) {
        out.plate_only = plate_only_regions(polygons, found.looks);
        if (options.plates->restyled) out.look_only = look_only_places(found.looks, region_mask, *options.plates);
    }
    found.looks.release();

    out.result =
        faded_result(after, region_mask, options.opacity, options.result_in_place ? canvas_around(after) : cv::Mat());
    out.region_boxes = bounding_boxes(polygons);
    draw_outlines(out.result, region_mask, out.region_boxes, options.border);
    out.stats = region_stats(out.region_boxes, region_mask);
    out.mask = std::move(region_mask);
    return out;
}

namespace {

CompareResult unchanged(const cv::Mat& shown, int opacity, const cv::Mat& canvas) {
    if (!setting("opacity").accepts(opacity)) throw UserError("比較設定が範囲外です。");
    CV_Assert(shown.type() == CV_8UC3);
    CompareResult out;
    out.result = faded_result(shown, cv::Mat(), opacity, canvas);
    return out;
}

}  // namespace

CompareResult unchanged_result(const cv::Mat& shown, int opacity) { return unchanged(shown, opacity, cv::Mat()); }

CompareResult unchanged_result_in_place(const cv::Mat& shown, int opacity) {
    return unchanged(shown, opacity, canvas_around(shown));
}

Json Box::to_json() const {
    Json record;
    record["x"] = x;
    record["y"] = y;
    record["width"] = width;
    record["height"] = height;
    return record;
}

Json CompareStats::to_json() const {
    Json record;
    record["regions"] = regions;
    record["changed_pixels"] = changed_pixels;
    record["changed_percent"] = changed_percent;
    record["boxes"] = Json::array();
    for (const Box& box : boxes) record["boxes"].push_back(box.to_json());
    record["boxes_truncated"] = boxes_truncated;
    return record;
}

}  // namespace tesmira::engine
