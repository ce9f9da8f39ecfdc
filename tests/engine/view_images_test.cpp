// The old and the new page as the window shows them: the compared pages on the result's canvas.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <limits>
#include <string>

#include "common/errors.hpp"
#include "engine/compare.hpp"
#include "engine/image_reading.hpp"
#include "engine/page_job.hpp"
#include "engine/view_images.hpp"
#include "fixtures/pdf_builder.hpp"
#include "fixtures/refusal.hpp"
#include "fixtures/resource_editor.hpp"
#include "fixtures/temp_folder.hpp"

namespace fx = tesmira::fixtures;
namespace fs = std::filesystem;
using tesmira::Json;
using tesmira::engine::draw_view_images;

namespace {

class ViewImages : public ::testing::Test {
protected:
    fx::TempFolder folder;
    fs::path before = folder.path() / "before.pdf", after = folder.path() / "after.pdf";

    void write_pair(const std::string& old_content, const std::string& new_content, bool overprint = false) {
        for (const auto& [path, content] : {std::pair{before, old_content}, std::pair{after, new_content}}) {
            fx::Page page;
            page.media = {0, 0, 200, 200};
            page.content = content;
            fx::write_pdf(fx::many_pages(1, page), path);
            if (!overprint) continue;
            fx::ResourceEditor editor(path);
            editor.add("/ExtGState", "/Overprint", fx::OVERPRINT);
            editor.save();
        }
    }
    // The page job's result image below its band, and its record.
    std::pair<cv::Mat, Json> compared(double dpi) {
        const Json record = tesmira::engine::run_job(
            folder.path(), Json{{"page", 1}, {"dpi", dpi}, {"tolerance", 1}, {"opacity", 10}, {"border", 2}});
        const cv::Mat banded = tesmira::engine::read_flattened_rgb(folder.path() / "result.png");
        const int band = record.at("header_height").get<int>();
        return {banded.rowRange(band, banded.rows).clone(), record};
    }
};

// Where two images differ, 255 there.
cv::Mat changed_mask(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference, channels[3];
    cv::absdiff(a, b, difference);
    cv::split(difference, channels);
    return (channels[0] | channels[1] | channels[2]) != 0;
}

cv::Rect box_of(const Json& box) {
    return {box.at("x").get<int>(), box.at("y").get<int>(), box.at("width").get<int>(), box.at("height").get<int>()};
}

}  // namespace

TEST_F(ViewImages, AreTheComparedPagesOnTheResultCanvasDifferingOnlyInItsRegions) {
    write_pair("0 g 20 20 30 30 re f 0 0 1 rg 120 120 40 40 re f", "0 g 26 20 30 30 re f 0 0 1 rg 120 120 40 40 re f");
    for (double dpi : {144.0, 300.0}) {
        const auto [result, record] = compared(dpi);
        const tesmira::engine::ViewImages views = draw_view_images(before, after, 1, dpi);
        ASSERT_EQ(views.before.size(), result.size()) << dpi;
        ASSERT_EQ(views.after.size(), result.size()) << dpi;
        // The diagnostic images of the job are the pages it compared.
        EXPECT_EQ(cv::countNonZero(
                      changed_mask(views.before, tesmira::engine::read_flattened_rgb(folder.path() / "before.png"))),
                  0);
        EXPECT_EQ(cv::countNonZero(
                      changed_mask(views.after, tesmira::engine::read_flattened_rgb(folder.path() / "after.png"))),
                  0);
        const cv::Mat changed = changed_mask(views.before, views.after);
        // The square moved: its two edges are the regions, and every difference is in them.
        ASSERT_EQ(record.at("boxes").size(), 2u) << dpi;
        cv::Mat in_regions = cv::Mat::zeros(changed.size(), CV_8U);
        for (const Json& box : record.at("boxes")) in_regions(box_of(box)).setTo(255);
        EXPECT_EQ(cv::countNonZero(changed & ~in_regions), 0) << dpi;
        for (const Json& box : record.at("boxes")) EXPECT_GT(cv::countNonZero(changed(box_of(box))), 0) << dpi;
        // The margin is white, as on the result.
        EXPECT_EQ(views.after.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255));
    }
}

TEST_F(ViewImages, PagesThatPrintDifferentlyAreShownAsTheyPrint) {
    // Yellow knocked out of a cyan panel against yellow overprinting it: green on press.
    const std::string panel = "1 0 0 0 k 20 20 160 160 re f ";
    write_pair(panel + "0 0 1 0 k 60 60 80 80 re f", panel + "/Overprint gs 0 0 1 0 k 60 60 80 80 re f", true);
    const auto [result, record] = compared(144);
    const tesmira::engine::ViewImages views = draw_view_images(before, after, 1, 144);
    const cv::Point centre(tesmira::engine::CANVAS_MARGIN + 200, tesmira::engine::CANVAS_MARGIN + 200);
    const cv::Vec3b old_colour = views.before.at<cv::Vec3b>(centre), new_colour = views.after.at<cv::Vec3b>(centre);
    EXPECT_GT(old_colour[0], 200) << "yellow: red and green, no blue";
    EXPECT_LT(new_colour[0], 100) << "green: cyan and yellow together";
    EXPECT_GT(new_colour[1], 100);
    // Inside its region the result shows the new page at full colour: the new view's colour.
    EXPECT_EQ(result.at<cv::Vec3b>(centre), new_colour);
}

TEST_F(ViewImages, RefuseWhatTheComparisonRefuses) {
    write_pair("0 g 20 20 30 30 re f", "0 g 20 20 30 30 re f");
    EXPECT_EQ(fx::refusal([&] { draw_view_images(before, after, 2, 144); }),
              "指定ページがありません。このPDFは1ページです。");
    fx::Page wide;
    wide.media = {0, 0, 300, 200};
    fx::write_pdf(fx::many_pages(1, wide), after);
    EXPECT_EQ(fx::refusal([&] { draw_view_images(before, after, 1, 144); }), "新旧PDFの仕上がりサイズが異なります。");
}

// What each page was compared on comes with the views: on its plates, the coverage of each ink,
// spot inks by name; on screen, its colours, which are the view's own below the margin.
TEST_F(ViewImages, CarryWhatEachPageWasComparedOn) {
    const std::string panel = "1 0 0 0 k 20 20 160 160 re f ";
    write_pair(panel + "0 0 1 0 k 60 60 80 80 re f",
               panel + "/Overprint gs 0 0 1 0 k 60 60 80 80 re f /Gold cs 0.5 scn 150 150 10 10 re f",
               true);
    {
        fx::ResourceEditor editor(after);
        editor.add("/ColorSpace", "/Gold", fx::separation("Gold", "0 0.3 1 0"));
        editor.save();
    }
    const tesmira::engine::ViewImages plates = draw_view_images(before, after, 1, 144);
    EXPECT_EQ(plates.before_samples.layout.kind, "plates");
    EXPECT_EQ(plates.before_samples.layout.channels, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    EXPECT_EQ(plates.before_samples.layout.left, tesmira::engine::CANVAS_MARGIN);
    EXPECT_EQ(plates.before_samples.pixels.size(),
              cv::Size(plates.before.cols - 2 * tesmira::engine::CANVAS_MARGIN,
                       plates.before.rows - 2 * tesmira::engine::CANVAS_MARGIN));
    const cv::Point centre(200, 200), panel_only(60, 60);
    const auto inks = [](const tesmira::engine::PageSamples& samples, cv::Point at) {
        std::vector<int> values;
        for (int channel = 0; channel < samples.pixels.channels(); ++channel)
            values.push_back(samples.pixels.ptr<unsigned char>(at.y)[at.x * samples.pixels.channels() + channel]);
        return values;
    };
    EXPECT_EQ(inks(plates.before_samples, centre), (std::vector<int>{0, 0, 255, 0}));      // knocked out
    EXPECT_EQ(inks(plates.after_samples, centre), (std::vector<int>{255, 0, 255, 0, 0}));  // overprinted
    EXPECT_EQ(inks(plates.after_samples, panel_only), (std::vector<int>{255, 0, 0, 0, 0}));
    EXPECT_EQ(plates.after_samples.layout.channels,
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));
    EXPECT_NEAR(inks(plates.after_samples, {310, 90})[4], 128, 1);  // the spot ink at half its tint

    write_pair("0 g 20 20 30 30 re f", "1 0 0 rg 20 20 30 30 re f");
    const tesmira::engine::ViewImages screen = draw_view_images(before, after, 1, 144);
    EXPECT_EQ(screen.after_samples.layout.kind, "rgb");
    EXPECT_EQ(screen.after_samples.layout.channels, (std::vector<std::string>{"Red", "Green", "Blue"}));
    const cv::Mat below_margin = screen.after(cv::Rect(tesmira::engine::CANVAS_MARGIN,
                                                       tesmira::engine::CANVAS_MARGIN,
                                                       screen.after_samples.pixels.cols,
                                                       screen.after_samples.pixels.rows));
    EXPECT_EQ(cv::countNonZero(changed_mask(below_margin, screen.after_samples.pixels)), 0);
}

namespace {

// The number of rows of `image` (RGB) whose first dark pixel is not where the row above has it:
// along a slanted edge, how finely the edge steps.
int edge_steps(const cv::Mat& image) {
    int steps = 0, last = -1;
    for (int row = 0; row < image.rows; ++row) {
        int first = -1;
        for (int column = 0; column < image.cols && first < 0; ++column)
            if (image.at<cv::Vec3b>(row, column)[1] < 128) first = column;
        if (first >= 0 && last >= 0 && first != last) ++steps;
        if (first >= 0) last = first;
    }
    return steps;
}

}  // namespace

// A part drawn finer: its edges step finely where the compared page's step coarsely, its flat
// colours are the comparison's own, and it is white beyond the page.
TEST_F(ViewImages, APartDrawnFinerIsSharperInTheComparisonsColours) {
    // A slanted black edge and a cyan tint beside it, drawn on the plates.
    const std::string page = "0.3 0 0 0 k 120 20 60 160 re f 0 0 0 1 k 100 20 m 20 180 l 100 180 l f";
    write_pair(page, page);
    const tesmira::engine::ViewImages views = draw_view_images(before, after, 1, 144);
    const cv::Rect area(50, 50, 350, 200);  // of the canvas: the page's top left
    const tesmira::engine::ViewImages fine = tesmira::engine::draw_view_detail(before, after, 1, 144, area, 4);
    ASSERT_EQ(fine.before.size(), cv::Size(1400, 800));
    ASSERT_EQ(fine.after.size(), cv::Size(1400, 800));
    EXPECT_TRUE(fine.before_samples.pixels.empty());

    cv::Mat coarse;
    cv::resize(views.before(area), coarse, fine.before.size(), 0, 0, cv::INTER_NEAREST);
    const cv::Rect edge(0, 200, 800, 600);  // the slanted edge, left of the tint
    // The edge moves half a pixel a row: a step every other row of the part, every eighth of the
    // compared page enlarged.
    EXPECT_GT(edge_steps(coarse(edge)), 60);
    EXPECT_GT(edge_steps(fine.before(edge)), 3 * edge_steps(coarse(edge)));
    // Inside the tint, away from its edges, both are the comparison's colour.
    const cv::Point tint(50 + 300, 50 + 150);
    EXPECT_EQ(fine.before.at<cv::Vec3b>((tint - area.tl()) * 4), views.before.at<cv::Vec3b>(tint));
}

TEST_F(ViewImages, APartDrawnFinerIsWhiteBeyondThePageAndBounded) {
    // Black up to the trim box's edge and beyond it, in the bleed.
    for (const fs::path& path : {before, after}) {
        fx::Page page;
        page.media = {0, 0, 220, 220};
        page.trim = fx::Rect{10, 10, 210, 210};
        page.content = "0 g 0 0 220 220 re f";
        fx::write_pdf(fx::many_pages(1, page), path);
    }
    const tesmira::engine::ViewImages fine =
        tesmira::engine::draw_view_detail(before, after, 1, 144, cv::Rect(0, 0, 100, 100), 2);
    ASSERT_EQ(fine.after.size(), cv::Size(200, 200));
    EXPECT_EQ(fine.after.at<cv::Vec3b>(99, 99), cv::Vec3b(255, 255, 255));  // the margin, not the bleed
    EXPECT_EQ(fine.after.at<cv::Vec3b>(101, 101), cv::Vec3b(0, 0, 0));      // the page

    const auto refusal = [&](cv::Rect area, int factor) {
        return fx::refusal([&] { tesmira::engine::draw_view_detail(before, after, 1, 300, area, factor); });
    };
    EXPECT_EQ(refusal({50, 50, 10, 10}, 1), "拡大して描く倍率が範囲外です。");
    EXPECT_EQ(refusal({50, 50, 10, 10}, 5), "拡大して描く倍率が範囲外です。");  // 1500 dpi
    EXPECT_EQ(refusal({0, 0, 20, 20}, 4), "描く範囲がページの外です。");
    EXPECT_EQ(refusal({50, 50, 2000, 2000}, 4), "拡大して描く範囲が大きすぎます。");
    // Sizes and places near the ends of int, as only a hand-written command gives them, are
    // refused without overflowing.
    constexpr int MOST = std::numeric_limits<int>::max();
    EXPECT_EQ(refusal({0, 0, MOST, MOST}, 2), "拡大して描く範囲が大きすぎます。");
    EXPECT_EQ(refusal({MOST - 10, 50, 10, 10}, 4), "描く範囲がページの外です。");
    EXPECT_EQ(refusal({50, -MOST, 10, 10}, 4), "描く範囲がページの外です。");
    EXPECT_EQ(refusal({50, 50, 10, 10}, 4), tesmira::fixtures::NO_REFUSAL);
}
