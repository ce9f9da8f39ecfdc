/*
 * Draws one page of both PDFs together, as the comparison saw them, and refuses a pair whose
 * rendered pixel sizes differ. It returns each page padded to the result canvas, together with
 * what that page was compared on. samples_of chooses between the page's plates and its RGB pixels.
 */
#include "engine/page_views.hpp"

#include "common/errors.hpp"
#include "engine/compare.hpp"
#include "engine/render.hpp"

namespace tesmira::engine {
namespace {

// A page with plates lists the process inks and then each spot ink's name in the plates' order,
// and shares the plates' storage. A page without plates gives Red, Green and Blue over its own
// pixels. The size is taken from whichever pixels were chosen.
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

PageViews draw_page_views(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf,
                          int page_number, double dpi) {
    auto [before, after] = render_pages(before_pdf, after_pdf, page_number, dpi);
    // The sizes are compared in pixels, so a pair that renders to different dimensions is refused
    // before any padding.
    if (before.pixels.size() != after.pixels.size()) throw UserError("新旧PDFの仕上がりサイズが異なります。");
    return {padded_page(before.pixels), padded_page(after.pixels), samples_of(before), samples_of(after)};
}

}  // namespace tesmira::engine
