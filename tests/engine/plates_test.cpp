// Drawing pages on their plates, and comparing plates: which pages have plates, which inks,
// how they show and how two pages' plates differ.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>
#include <vector>

#include "engine/cmyk_to_rgb.hpp"
#include "engine/compare.hpp"
#include "engine/font.hpp"
#include "engine/plate_notes.hpp"
#include "engine/plate_survey.hpp"
#include "engine/plates.hpp"
#include "engine/render.hpp"
#include "fixtures/colour_pages.hpp"
#include "fixtures/temp_folder.hpp"

namespace fx = tesmira::fixtures;
using namespace tesmira::engine;

namespace {

// Tests the page plates that render_pdf produces alongside its RGB pixels: which pages get plates,
// which spot inks they hold, and what values each plate holds. It also tests how shown_colours
// turns plates back into colours, how compare_plates matches two pages' plates by ink name, and
// where and in which exact pixels the plate notes are drawn. The rendering tests write one small
// page through write_page_with_spot_inks and sample it at its centre at 144 dpi. The other tests
// build PagePlates by hand, so they run without rendering anything.
std::vector<std::string> names_of(const std::vector<SpotInk>& spots) {
    std::vector<std::string> names;
    for (const SpotInk& spot : spots) names.push_back(spot.name);
    return names;
}

class Plates : public ::testing::Test {
protected:
    fx::TempFolder folder;
    // A page with `content` and the spot inks and states of write_page_with_spot_inks.
    std::filesystem::path write(const std::string& content, const std::string& many = "") {
        // Every case writes to the same file name, so each render reads the page that the case
        // just wrote.
        const auto path = folder.path() / "page.pdf";
        fx::write_page_with_spot_inks(path, content, many);
        return path;
    }
};

// The plate values at the middle of a 100 pt page at 144 dpi.
std::vector<int> centre(const PagePlates& plates) {
    std::vector<int> values;
    // The samples are interleaved, one byte per plate for each pixel. At 144 dpi, 100 pt is 200
    // pixels, so row 100, column 100 is the middle, and its first byte lies 100 × channels bytes
    // into the row.
    const uchar* p = plates.samples.ptr(100) + 100 * plates.samples.channels();
    for (int i = 0; i < plates.samples.channels(); ++i) values.push_back(p[i]);
    return values;
}

}  // namespace

TEST_F(Plates, OnlyPagesThatPrintDifferentlyFromHowTheyLookHaveThem) {
    struct Case {
        const char* name;
        std::string content;
        bool plates;
        std::vector<std::string> spots;
    } cases[] = {
        {"RGB, grey and Lab",
         "1 0 0 rg 0 0 50 50 re f 0.5 g 50 0 50 50 re f /Lab cs 50 20 10 sc 0 50 50 50 re f",
         false,
         {}},
        {"grey overprinting", "q /Overprint gs 0.3 g 0 0 100 100 re f Q", false, {}},
        {"CMYK only inside a soft mask's definition", "q /Masked gs 1 0 0 rg 0 0 100 100 re f Q", false, {}},
        {"a CMYK fill", "0 0 0 1 k 0 0 10 10 re f", true, {}},
        {"spot inks, each once, as first painted, never process, All or None",
         "/B cs 1 scn 0 0 10 10 re f /AB cs 1 1 1 scn 0 0 10 10 re f /All cs 1 scn 0 0 5 5 re f "
         "/None cs 1 scn 0 0 5 5 re f /A cs 1 scn 0 0 5 5 re f",
         true,
         {"Ink B", "Ink A"}},
    };
    for (const Case& c : cases) {
        const RenderedPage page = render_pdf(write(c.content), 1, 144);
        ASSERT_EQ(page.plates.has_value(), c.plates) << c.name;
        if (!page.plates) continue;
        EXPECT_EQ(names_of(page.plates->spots), c.spots) << c.name;
        // Four process plates, C, M, Y and K, then one plate per distinct spot. For example, the
        // spot case has 4 + 2 = 6 channels, because All and None never get a plate and Ink A, seen
        // twice, gets only one.
        EXPECT_EQ(page.plates->samples.channels(), 4 + int(c.spots.size())) << c.name;
        // The plates must be the same size as the RGB rendering, pixel for pixel.
        EXPECT_EQ(page.plates->samples.size(), page.pixels.size()) << c.name;
    }
}

TEST_F(Plates, InksGoOnTheirOwnPlates) {
    // C, M, Y, K, Ink A, Ink B at the centre, 0 to 255.
    struct Case {
        const char* name;
        std::string content;
        std::vector<int> expected;
    } cases[] = {
        {"process", "0.2 0.4 0.6 0.8 k 0 0 100 100 re f", {51, 102, 153, 204}},
        {"a spot ink alone", "/B cs 0 scn 0 0 1 1 re f /A cs 1 scn 0 0 100 100 re f", {0, 0, 0, 0, 255, 0}},
        {"All on every plate",
         "/B cs 0 scn 0 0 1 1 re f /A cs 0 scn 0 0 1 1 re f /All cs 1 scn 0 0 100 100 re f",
         {255, 255, 255, 255, 255, 255}},
        {"None on none",
         "/B cs 1 scn 0 0 1 1 re f /A cs 1 scn 0 0 100 100 re f /None cs 1 scn 0 0 100 100 re f",
         {0, 0, 0, 0, 255, 0}},
        {"a spot overprinting process",
         "/A cs 0 scn 0 0 1 1 re f 0 0 0.5 0 k 0 0 100 100 re f q /Overprint gs /B cs 1 scn 0 0 100 100 re f Q",
         {0, 0, 127, 0, 0, 255}},  // MuPDF truncates 0.5 × 255
    };
    for (const Case& c : cases) {
        const RenderedPage page = render_pdf(write(c.content), 1, 144);
        ASSERT_TRUE(page.plates) << c.name;
        std::vector<int> values = centre(*page.plates);
        // The case's spots in the order A, B, whichever the page painted first.
        if (page.plates->spots.size() == 2 && page.plates->spots[0].name == "Ink B") std::swap(values[4], values[5]);
        EXPECT_EQ(values, c.expected) << c.name;
    }
}

TEST_F(Plates, NoneNeverMarksThePage) {
    const RenderedPage page = render_pdf(write("/None cs 1 scn 0 0 100 100 re f"), 1, 144);
    // None must leave the screen rendering white, with every byte 255, and every plate at 0.
    EXPECT_EQ(cv::countNonZero(page.pixels.reshape(1) != 255), 0) << "on screen";
    ASSERT_TRUE(page.plates);
    EXPECT_EQ(cv::countNonZero(page.plates->samples.reshape(1)), 0) << "on the plates";
}

TEST_F(Plates, InksBeyondWhatAPixmapHoldsGoThroughTheirAlternates) {
    std::string names, content;
    // The names are Ink0 to Ink(MAX_SPOT_PLATES + 2), which is three more inks than there are spot
    // plates. Each ink gets a tint of 1 to match.
    for (int i = 0; i < MAX_SPOT_PLATES + 3; ++i) names += " /Ink" + std::to_string(i);
    const std::string many =
        "[/DeviceN [" + names + "] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>]";
    std::string ones;
    for (int i = 0; i < MAX_SPOT_PLATES + 3; ++i) ones += " 1";
    const RenderedPage page = render_pdf(write("/Many cs" + ones + " scn 0 0 100 100 re f", many), 1, 144);
    ASSERT_TRUE(page.plates);
    // Only MAX_SPOT_PLATES inks get plates of their own. The three left over must still draw,
    // through the DeviceN alternate, without adding channels.
    EXPECT_EQ(page.plates->spots.size(), std::size_t(MAX_SPOT_PLATES));
    EXPECT_EQ(page.plates->samples.channels(), 4 + MAX_SPOT_PLATES);
}

TEST(ShownColours, SpotInksShowThroughTheirAlternatesOverTheProcessInks) {
    PagePlates plates;
    SpotInk orange{"Orange", {}};
    // At tint v, the Orange look is CMYK (0, v / 2, v, 0) on a 0 to 255 scale. Integer division
    // makes tint 255 show magenta 127.
    for (int v = 0; v < 256; ++v) orange.looks[std::size_t(v)] = {0, std::uint8_t(v / 2), std::uint8_t(v), 0};
    plates.spots.push_back(orange);
    plates.samples = cv::Mat::zeros(1, 4, CV_8UC(5));
    uchar* p = plates.samples.ptr(0);
    // Four pixels of C, M, Y, K and Orange: no ink at all, Orange alone, Orange over full cyan,
    // and Orange over magenta 128.
    const uchar pixels[4][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 255}, {255, 0, 0, 0, 255}, {0, 128, 0, 0, 255}};
    for (int i = 0; i < 4; ++i) std::copy(pixels[i], pixels[i] + 5, p + 5 * i);
    const cv::Mat shown = shown_colours(plates);
    auto rgb = [&](int i) { return shown.at<cv::Vec3b>(0, i); };
    auto expected = [](Cmyk ink) {
        const Rgb8 v = cmyk_to_rgb(ink);
        return cv::Vec3b(v[0], v[1], v[2]);
    };
    // A pixel with no ink on any plate shows as white paper.
    EXPECT_EQ(rgb(0), cv::Vec3b(255, 255, 255));
    // Orange at 255 shows its look at 255, which is magenta 127 / 255 and full yellow.
    EXPECT_EQ(rgb(1), expected({0, 127 / 255.0f, 1, 0}));
    // Cyan 255 from the process plate is added to the Orange look, and the other components of the
    // look stay as they were.
    EXPECT_EQ(rgb(2), expected({1, 127 / 255.0f, 1, 0}));
    // Magenta 128 under the spot's 127: 1 − (1 − 128/255)(1 − 127/255) leaves 191.
    EXPECT_EQ(rgb(3), expected({0, 191 / 255.0f, 1, 0}));
}

TEST(ComparePlates, InksAreMatchedByName) {
    // A spot's look: its alternate at each tint, the tint times `magenta` in M.
    auto looks_of = [](int magenta) {
        decltype(SpotInk::looks) looks{};
        // At tint v, the look's magenta is v × magenta / 255. For example, with magenta 128, tint
        // 128 gives magenta 64 where the default 255 gives 128.
        for (int v = 0; v < 256; ++v) looks[std::size_t(v)] = {0, std::uint8_t(v * magenta / 255), 0, 0};
        return looks;
    };
    auto plates = [&](std::vector<std::string> spots, std::vector<uchar> pixel, int magenta = 255) {
        PagePlates p;
        for (const std::string& name : spots) p.spots.push_back({name, looks_of(magenta)});
        // The channel count comes from the pixel, four process values and then one value per spot,
        // and every one of the 20 × 20 pixels gets that value.
        p.samples = cv::Mat(20, 20, CV_8UC(int(pixel.size())));
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) std::copy(pixel.begin(), pixel.end(), p.samples.ptr(r) + c * pixel.size());
        return p;
    };
    struct Case {
        const char* name;
        PagePlates before, after;
        int difference;
        std::vector<std::string> differing, restyled;
    } cases[] = {
        {"the same spots in another order",
         plates({"X", "Y"}, {0, 0, 0, 0, 10, 200}),
         plates({"Y", "X"}, {0, 0, 0, 0, 200, 10}),
         0,
         {},
         {}},
        {"a spot on one side only", plates({"X"}, {0, 0, 0, 0, 90}), plates({}, {0, 0, 0, 0}), 90, {"X"}, {}},
        {"a renamed spot", plates({"X"}, {0, 0, 0, 0, 255}), plates({"Z"}, {0, 0, 0, 0, 255}), 255, {"X", "Z"}, {}},
        {"one step is within the tolerance", plates({}, {10, 0, 0, 0}), plates({}, {11, 0, 0, 0}), 1, {}, {}},
        {"two steps are not", plates({}, {10, 0, 0, 200}), plates({}, {10, 0, 0, 202}), 2, {"Black"}, {}},
        {"a spot whose alternate alone differs",
         plates({"X", "Y"}, {0, 0, 0, 0, 128, 0}),
         plates({"X", "Y"}, {0, 0, 0, 0, 128, 0}, 128),
         0,
         {},
         {"X"}},
        {"a spot whose alternate differs where it covers nothing",
         plates({"X"}, {0, 0, 0, 0, 0}),
         plates({"X"}, {0, 0, 0, 0, 0}, 128),
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        // The last argument is the tolerance. In the cases below, a difference of 1 leaves no ink
        // listed as differing, while a difference of 2 lists Black.
        const PlateComparison compared = compare_plates(c.before, c.after, 1);
        // Every pixel of the plate difference must equal the case's number. For a spot present on
        // only one side, that number is the spot's own value, 90, measured against nothing.
        EXPECT_EQ(cv::countNonZero(compared.plate_difference != c.difference), 0) << c.name;
        // Inks are asked about within a small rectangle well inside the 20 by 20 plates. Since the
        // plates are uniform, the answer is the same anywhere within them.
        EXPECT_EQ(compared.inks_differing_within({3, 3, 5, 5}), c.differing) << c.name;
        // A spot is restyled only where its tint is not 0 and the two looks differ at that tint.
        // This is why X at 128 is restyled, while Y at 0, or X on plates at 0, is not.
        EXPECT_EQ(compared.inks_restyled_within({3, 3, 5, 5}), c.restyled) << c.name;
    }
}

TEST(Notes, StayInTheirMarginsBesideThePage) {
    struct Case {
        const char* name;
        std::function<void(cv::Mat&, int count)> draw;
        bool above;
    } cases[] = {
        {"ink only, under the page",
         [](cv::Mat& result, int count) {
             note_plate_only_changes(result, count, {"Cyan", "Black", "PANTONE 185 C", "Gold"}, 300);
         },
         false},
        {"look only, above the page",
         [](cv::Mat& result, int count) {
             note_look_only_changes(result, count, {"Gold", "PANTONE 871 C"}, 300);
         },
         true},
    };
    for (const Case& c : cases) {
        for (int width : {2000, 300}) {
            cv::Mat result(400, width, CV_8UC3, cv::Scalar(255, 255, 255));
            c.draw(result, 2);
            cv::Mat inked;
            // Any pixel darker than white in grey counts as part of the note. Its bounding box
            // must lie wholly inside the margin band on the note's side.
            cv::cvtColor(result, inked, cv::COLOR_RGB2GRAY);
            const cv::Rect box = cv::boundingRect(inked != 255);
            ASSERT_FALSE(box.empty()) << c.name << ", " << width;
            if (c.above)
                EXPECT_LE(box.y + box.height, CANVAS_MARGIN) << c.name << ", " << width;
            else
                EXPECT_GE(box.y, result.rows - CANVAS_MARGIN) << c.name << ", " << width;
            // Only the wide result must hold the whole note 8 pixels clear of the right edge. At
            // 300 pixels wide, only the band the note stays in is checked.
            if (width == 2000) {
                EXPECT_LE(box.x + box.width, width - 8) << c.name << ": the whole note fits";
            }
        }
        cv::Mat untouched(400, 600, CV_8UC3, cv::Scalar(255, 255, 255));
        // A count of 0 must draw nothing at all.
        c.draw(untouched, 0);
        EXPECT_EQ(cv::countNonZero(untouched.reshape(1) != 255), 0) << c.name;
    }
}

// The notes say, in the band's face at its size for 300 dpi (29 pixels), these very words.
TEST(Notes, SayTheirWords) {
    struct Case {
        std::function<void(cv::Mat&)> draw;
        const char* words;
        bool above;
    } cases[] = {
        {[](cv::Mat& result) { note_look_only_changes(result, 2, {"Gold"}, 300); },
         "版は同じで、特色「Gold」の表示色だけが異なります。",
         true},
        {[](cv::Mat& result) {
             note_plate_only_changes(result, 2, {"Cyan", "Gold"}, 300);
         },
         "見た目は同じで版だけが異なる変更が2か所あります（C版・特色「Gold」）。",
         false},
    };
    for (const Case& c : cases) {
        cv::Mat result(400, 2000, CV_8UC3, cv::Scalar(255, 255, 255));
        c.draw(result);
        cv::Mat expected(result.size(), CV_8UC3, cv::Scalar(255, 255, 255));
        cv::Mat margin = c.above ? expected.rowRange(0, CANVAS_MARGIN)
                                 : expected.rowRange(expected.rows - CANVAS_MARGIN, expected.rows);
        // The expected image draws the same words directly: left-aligned at x = CANVAS_MARGIN and
        // centred on the middle of the margin band, in colour (200, 0, 0). The count 2 and the ink
        // names appear in the plate-only words, written out as the note should write them.
        tesmira::engine::BandFont(29).draw_left_middle(
            margin, c.words, CANVAS_MARGIN, CANVAS_MARGIN / 2.0, cv::Vec3b(200, 0, 0));
        // An infinity-norm of 0 means that no channel of any pixel differs, so font, size,
        // position and colour must all match exactly.
        EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0) << c.words;
    }
}
