/*
 * Builds the old and new views of a page pair. draw_view_images renders both whole pages alike
 * through render_pages, pads each with padded_page, and keeps what each was compared on as
 * PageSamples. draw_view_detail checks a zoom factor and an area of the views' canvas, maps that
 * area onto the page at factor times the resolution, and renders that part through
 * render_page_areas. It then places the result on white.
 */
#include "engine/view_images.hpp"

#include <cstdlib>
#include <limits>

#include "common/errors.hpp"
#include "engine/compare.hpp"
#include "engine/render.hpp"

namespace tesmira::engine {
namespace {

// The samples share the plates' buffer through `storage`, so it outlives `page`. The channels are
// C, M, Y, K, then each spot ink in plate order, and left/top give the page's place on the canvas.
PageSamples samples_of(RenderedPage& page) {
    PageSamples samples;
    samples.layout.left = samples.layout.top = CANVAS_MARGIN;
    if (page.plates) {
        samples.layout.kind = "plates";
        samples.layout.channels.assign(PROCESS_INKS.begin(), PROCESS_INKS.end());
        for (const SpotInk& spot : page.plates->spots) samples.layout.channels.push_back(spot.name);
        samples.pixels = page.plates->samples;
        samples.storage = page.plates->storage;
    } else {
        samples.layout.kind = "rgb";
        samples.layout.channels = {"Red", "Green", "Blue"};
        samples.pixels = page.pixels;
    }
    samples.layout.width = samples.pixels.cols;
    samples.layout.height = samples.pixels.rows;
    return samples;
}

}  // namespace

ViewImages draw_view_detail(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                            int page_number, double dpi, const cv::Rect& area, int factor) {
    if (factor < 2 || factor * dpi > MAX_DETAIL_DPI) throw UserError("拡大して描く倍率が範囲外です。");
    // The area is bounded by MAX_DETAIL_PIXELS / factor², so the drawn image, factor² times the
    // area, stays within MAX_DETAIL_PIXELS.
    if (area.width <= 0 || area.height <= 0 ||
        (long long)area.width * area.height > MAX_DETAIL_PIXELS / (factor * factor))
        throw UserError("拡大して描く範囲が大きすぎます。");
    // No page reaches near the ends of int: an area there lies beside it, and its place, once
    // multiplied, must not overflow.
    const long long left = ((long long)area.x - CANVAS_MARGIN) * factor,
                    top = ((long long)area.y - CANVAS_MARGIN) * factor;
    constexpr long long FARTHEST = std::numeric_limits<int>::max() / 2;
    if (std::llabs(left) > FARTHEST || std::llabs(top) > FARTHEST) throw UserError("描く範囲がページの外です。");
    // Canvas pixels become page pixels at the finer resolution: area.x = CANVAS_MARGIN + 50 with
    // factor 3 gives left = 150.
    const cv::Rect on_page(int(left), int(top), area.width * factor, area.height * factor);
    PageAreas pages = render_page_areas(before_pdf, after_pdf, page_number, dpi, {on_page, dpi * factor});
    if (pages.before.pixels.size() != pages.after.pixels.size())
        throw UserError("新旧PDFの仕上がりサイズが異なります。");
    // The page's part in the area, on white.
    const cv::Rect into(pages.drawn.x - on_page.x, pages.drawn.y - on_page.y, pages.drawn.width, pages.drawn.height);
    ViewImages views;
    // Each view starts white, so any part of the area beyond the page stays white. With on_page.x
    // = −20 and drawn.x = 0, the page lands 20 columns in.
    for (auto [view, drawn] : {std::pair{&views.before, &pages.before}, std::pair{&views.after, &pages.after}}) {
        *view = cv::Mat(on_page.size(), CV_8UC3, cv::Scalar::all(255));
        drawn->pixels.copyTo((*view)(into));
    }
    return views;
}

ViewImages draw_view_images(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                            int page_number, double dpi) {
    auto [before, after] = render_pages(before_pdf, after_pdf, page_number, dpi);
    if (before.pixels.size() != after.pixels.size()) throw UserError("新旧PDFの仕上がりサイズが異なります。");
    // The samples keep the unpadded pixels, and their layout gives the page's offset on the padded
    // canvas.
    return {padded_page(before.pixels), padded_page(after.pixels), samples_of(before), samples_of(after)};
}

}  // namespace tesmira::engine
