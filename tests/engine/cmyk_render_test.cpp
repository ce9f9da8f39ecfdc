/*
 * Tests the CMYK to RGB conversion and the renderer built on it. The conversion tests check
 * cmyk_to_rgb against the sixteen CMYK_CORNERS, at the midpoints between them and for darkening
 * with more ink. They also check the run-wise cmyk_pixels_to_rgb against per-pixel conversion. The
 * render tests write PDF pages with the fixtures into a temporary folder, render them with
 * render_pdf and read pixels back by PDF coordinates. While a PlainDrawing is alive, render_pdf
 * gives MuPDF's own drawing, which serves as the reference for coverage and for RGB pages.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cmyk_to_rgb.hpp"
#include "engine/plain_drawing.hpp"
#include "engine/render.hpp"
#include "fixtures/colour_pages.hpp"
#include "fixtures/pdf_builder.hpp"
#include "fixtures/temp_folder.hpp"

namespace fx = tesmira::fixtures;
using tesmira::engine::Cmyk;
using tesmira::engine::CMYK_CORNERS;
using tesmira::engine::cmyk_pixels_to_rgb;
using tesmira::engine::cmyk_to_rgb;
using tesmira::engine::render_pdf;
using tesmira::engine::Rgb8;

namespace {

// The ink's four values as PDF text, and the operator that fills with it.
std::string values_of(const Cmyk& ink) {
    // The four components as PDF numbers in C, M, Y, K order, the operands that k and K take.
    return fx::pdf_number(ink.c) + " " + fx::pdf_number(ink.m) + " " + fx::pdf_number(ink.y) + " " +
           fx::pdf_number(ink.k);
}

// k sets the non-stroking DeviceCMYK colour, so whatever is filled next takes the ink.
std::string cmyk_fill(const Cmyk& ink) { return values_of(ink) + " k "; }

// The largest absolute difference over the three channels, 0 for equal pixels.
int largest_difference(const cv::Vec3b& a, const cv::Vec3b& b) {
    int most = 0;
    for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

cv::Vec3b vec(const Rgb8& v) { return {v[0], v[1], v[2]}; }

// The device pixel under a point given in PDF units on a page `height` points high.
cv::Vec3b pixel_at(const cv::Mat& pixels, double x, double y, double height, double dpi) {
    // PDF's y grows upward from the bottom and rows grow downward from the top, at 72 points per
    // inch. On a 100-point page at 144 dpi, x 25 and y 50 give row 100, column 50.
    return pixels.at<cv::Vec3b>(int((height - y) * dpi / 72), int(x * dpi / 72));
}

// Every distinct colour in the image, used to prove that a page holds only ink and paper.
std::set<std::tuple<int, int, int>> colours(const cv::Mat& rgb) {
    std::set<std::tuple<int, int, int>> found;
    for (int r = 0; r < rgb.rows; ++r)
        for (int c = 0; c < rgb.cols; ++c) {
            const cv::Vec3b p = rgb.at<cv::Vec3b>(r, c);
            found.insert({p[0], p[1], p[2]});
        }
    return found;
}

const cv::Vec3b WHITE(255, 255, 255);

// How `ink` looks at `alpha`: on the press, transparency thins the ink.
cv::Vec3b thinned(const Cmyk& ink, float alpha) {
    // Each ink is scaled by alpha, so at 0.5 an ink of 0.6 becomes 0.3.
    return vec(cmyk_to_rgb({ink.c * alpha, ink.m * alpha, ink.y * alpha, ink.k * alpha}));
}

// How two inks look that each show as `ink`, printed over one another.
cv::Vec3b twice(const Cmyk& ink) {
    // Each ink v becomes 1 − (1 − v)², the coverage of two layers: 0.4 over 0.4 gives 0.64.
    auto over = [](float v) { return 1 - (1 - v) * (1 - v); };
    return vec(cmyk_to_rgb({over(ink.c), over(ink.m), over(ink.y), over(ink.k)}));
}

// Each test gets its own temporary folder; write puts a one-page PDF of the given page there and
// returns its path.
class CmykRender : public ::testing::Test {
protected:
    fx::TempFolder folder;
    std::filesystem::path write(const fx::Page& page, const char* name = "page.pdf") {
        auto path = folder.path() / name;
        fx::write_pdf(fx::many_pages(1, page), path);
        return path;
    }
};

}  // namespace

TEST(CmykConversion, CornersAndMidpointsFollowTheTable) {
    // Bit 8 of the index is cyan, 4 magenta, 2 yellow and 1 black, the order CMYK_CORNERS is
    // indexed in; index 9, for instance, is full cyan with full black.
    auto ink_of = [](unsigned index, float on) {
        return Cmyk{index & 8 ? on : 0, index & 4 ? on : 0, index & 2 ? on : 0, index & 1 ? on : 0};
    };
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(cmyk_to_rgb(ink_of(i, 1)), CMYK_CORNERS[i]) << "corner " << i;

    // Halfway along an edge lies the mean of its two corners.
    for (unsigned low = 0; low < 16; ++low)
        for (unsigned bit : {8u, 4u, 2u, 1u}) {
            if (low & bit) continue;
            // For each corner lacking this ink, the ink is set halfway. The expected colour is the
            // mean of that corner and the corner with the ink added, rounded half up.
            Cmyk ink = ink_of(low, 1);
            float* channel = bit == 8 ? &ink.c : bit == 4 ? &ink.m : bit == 2 ? &ink.y : &ink.k;
            *channel = 0.5f;
            Rgb8 expected;
            for (std::size_t ch = 0; ch < 3; ++ch)
                expected[ch] = std::uint8_t((CMYK_CORNERS[low][ch] + CMYK_CORNERS[low | bit][ch] + 1) / 2);
            EXPECT_EQ(cmyk_to_rgb(ink), expected) << "corners " << low << " and " << (low | bit);
        }

    // At the centre of the cube every corner weighs the same, so the expected value is the rounded
    // mean of all sixteen.
    Rgb8 centre;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        int sum = 0;
        for (const Rgb8& corner : CMYK_CORNERS) sum += corner[ch];
        centre[ch] = std::uint8_t((sum + 8) / 16);
    }
    EXPECT_EQ(cmyk_to_rgb({0.5f, 0.5f, 0.5f, 0.5f}), centre);
}

TEST(CmykConversion, MoreOfAnyInkIsNeverLighter) {
    // Eleven steps of 0.1 per ink give 14641 points. From each, one more step of any single ink
    // must leave every channel equal or darker.
    for (int c = 0; c <= 10; ++c)
        for (int m = 0; m <= 10; ++m)
            for (int y = 0; y <= 10; ++y)
                for (int k = 0; k <= 10; ++k) {
                    const std::array<int, 4> base{c, m, y, k};
                    const Rgb8 before = cmyk_to_rgb({c / 10.0f, m / 10.0f, y / 10.0f, k / 10.0f});
                    for (std::size_t ink = 0; ink < 4; ++ink) {
                        if (base[ink] == 10) continue;
                        std::array<int, 4> more = base;
                        ++more[ink];
                        const Rgb8 after =
                            cmyk_to_rgb({more[0] / 10.0f, more[1] / 10.0f, more[2] / 10.0f, more[3] / 10.0f});
                        for (std::size_t ch = 0; ch < 3; ++ch)
                            ASSERT_LE(after[ch], before[ch]) << c << " " << m << " " << y << " " << k << " ink " << ink;
                    }
                }
}

TEST(CmykConversion, PixelsConvertEachAsItsColourDoes) {
    // Runs of one colour are converted once: short and long runs, at the start and the end.
    const std::array<std::uint8_t, 4> paper{0, 0, 0, 0}, rich{153, 102, 102, 255}, cyan{255, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<std::array<std::uint8_t, 4>> pixels;
    } cases[] = {
        {"one pixel", {rich}},
        {"every pixel another", {paper, rich, cyan, rich, paper}},
        {"a long run between short ones", {}},
        {"an odd run at the end", {}},
    };
    // The two longer cases are filled here: 37 paper pixels with rich black at both ends, and runs
    // of two and three pixels ending the row.
    cases[2].pixels.assign(37, paper);
    cases[2].pixels.front() = cases[2].pixels.back() = rich;
    cases[3].pixels = {cyan, cyan, rich, rich, rich};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> cmyk, rgb(3 * c.pixels.size());
        for (const auto& pixel : c.pixels) cmyk.insert(cmyk.end(), pixel.begin(), pixel.end());
        cmyk_pixels_to_rgb(cmyk.data(), rgb.data(), c.pixels.size());
        for (std::size_t i = 0; i < c.pixels.size(); ++i) {
            const auto& p = c.pixels[i];
            const Rgb8 expected = cmyk_to_rgb({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f});
            EXPECT_EQ(Rgb8({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), expected) << c.name << ", pixel " << i;
        }
    }
}

TEST_F(CmykRender, InkChangesInDarkAreasStayVisible) {
    std::vector<std::string> rows;  // the pair's group, for the message
    std::vector<fx::PatchPair> pairs;
    auto cmyk_pair = [&](const std::string& row, Cmyk a, Cmyk b) {
        rows.push_back(row);
        pairs.push_back({cmyk_fill(a), cmyk_fill(b)});
    };
    const int steps[] = {0, 20, 40, 60, 80, 100};
    // Each pair differs by one step of a single ink. K rises by 5 with total coverage up to 320 %,
    // or C, M or Y rises by 10 with K up to 70 % and a total up to 250 %.
    for (int c : steps)
        for (int m : steps)
            for (int y : steps) {
                for (int k : {0, 20, 40, 60, 80, 95})
                    if (c + m + y + k + 5 <= 320)
                        cmyk_pair("K +5 up to 320 %",
                                  {c / 100.f, m / 100.f, y / 100.f, k / 100.f},
                                  {c / 100.f, m / 100.f, y / 100.f, (k + 5) / 100.f});
                for (int k : {0, 35, 70})
                    for (int ink = 0; ink < 3; ++ink) {
                        std::array<int, 3> low{c, m, y};
                        // The raised ink starts at 90 at most, so that adding 10 stays within 100
                        // %.
                        low[std::size_t(ink)] = std::min(low[std::size_t(ink)], 90);
                        std::array<int, 3> high = low;
                        high[std::size_t(ink)] += 10;
                        if (high[0] + high[1] + high[2] + k > 250) continue;
                        cmyk_pair("C, M or Y +10, K up to 70 %, up to 250 %",
                                  {low[0] / 100.f, low[1] / 100.f, low[2] / 100.f, k / 100.f},
                                  {high[0] / 100.f, high[1] / 100.f, high[2] / 100.f, k / 100.f});
                    }
            }
    for (int c : {0, 30, 60, 90})
        for (int m : {30, 45, 60})
            for (int y : {30, 45, 60})
                cmyk_pair("rich black: C +10 under K 100 %",
                          {c / 100.f, m / 100.f, y / 100.f, 1},
                          {(c + 10) / 100.f, m / 100.f, y / 100.f, 1});
    cmyk_pair("measured: K 80 / 90 with CMY 20", {0.2f, 0.2f, 0.2f, 0.9f}, {0.2f, 0.2f, 0.2f, 0.8f});
    cmyk_pair("measured: rich blacks 50/50/50 and 60/40/40", {0.5f, 0.5f, 0.5f, 1}, {0.6f, 0.4f, 0.4f, 1});
    // Spot tints are set through the colour space the page names Spot, from 0 to 100 % in steps of
    // 10.
    for (int tint = 0; tint <= 90; tint += 10) {
        rows.push_back("spot tint +10");
        pairs.push_back({"/Spot cs " + fx::pdf_number(tint / 100.0) + " scn ",
                         "/Spot cs " + fx::pdf_number((tint + 10) / 100.0) + " scn "});
    }
    const auto path = folder.path() / "patches.pdf";
    // The fixture lays out the pairs and returns the page height, which turns patch centres into
    // pixel positions.
    const double height = fx::write_patch_pairs_page(path, pairs);

    for (double dpi : {144.0, 300.0}) {
        const cv::Mat pixels = render_pdf(path, 1, dpi).pixels;
        std::map<std::string, int> least;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto [x0, y0] = fx::patch_centre(i, false);
            const auto [x1, y1] = fx::patch_centre(i, true);
            const int difference =
                largest_difference(pixel_at(pixels, x0, y0, height, dpi), pixel_at(pixels, x1, y1, height, dpi));
            // A group's first difference seeds its entry and later ones can only lower it, so each
            // group keeps its smallest difference.
            auto [slot, fresh] = least.try_emplace(rows[i], difference);
            if (!fresh) slot->second = std::min(slot->second, difference);
        }
        for (const auto& [row, difference] : least) {
            // Even the least visible pair of every group must differ by at least 2 in some
            // channel, at both resolutions; the measured value is also recorded as a test
            // property.
            EXPECT_GE(difference, 2) << row << " at " << dpi << " dpi";
            RecordProperty(row + " @" + std::to_string(int(dpi)), difference);
        }
    }
}

TEST_F(CmykRender, EveryWayAColourReachesThePageGivesTheSameRgb) {
    // A rich black that MuPDF alone draws as 0,0,0, and a colour whose channels all differ.
    // Both are whole bytes, so images hold them exactly.
    const std::vector<fx::ColourWay> ways = fx::colour_ways();
    for (const Cmyk ink : {Cmyk{0.6f, 0.4f, 0.4f, 1.0f}, Cmyk{0.2f, 0.8f, 0.4f, 0.2f}}) {
        // On the plates every way gives the same ink, so the same look; except where the press
        // prints differently: a DeviceN colour shows through its inks' alternates laid over one
        // another, and transparency thins the ink.
        const auto expected = [&](const fx::ColourWay& way) {
            switch (way.prints) {
                case fx::ColourWay::Prints::over_itself:
                    return twice(ink);
                case fx::ColourWay::Prints::thinned:
                    return thinned(ink, way.opacity);
                case fx::ColourWay::Prints::as_the_ink:
                    break;
            }
            return vec(cmyk_to_rgb(ink));
        };
        const std::string values = values_of(ink);
        const auto path = folder.path() / "ways.pdf";
        // One box per way is written in the current ink. Each box is COLOUR_WAY_BOX points square,
        // and the boxes are stacked from the bottom of the page in the order of ways.
        fx::write_colour_ways_page(path, {ink.c, ink.m, ink.y, ink.k});

        const double box = fx::COLOUR_WAY_BOX, height = box * double(ways.size());
        for (double dpi : {144.0, 300.0}) {
            const cv::Mat pixels = render_pdf(path, 1, dpi).pixels;
            for (std::size_t i = 0; i < ways.size(); ++i) {
                // Way i spans y from box × i to box × (i + 1), so its top row is height − box × (i
                // + 1) converted to pixels; its area is one box square from the left edge.
                const int top = int((height - box * double(i + 1)) * dpi / 72), side = int(box * dpi / 72);
                const cv::Mat area = pixels(cv::Rect(0, top, side, side));
                int painted = 0, wrong = 0;
                cv::Vec3b example = WHITE;
                for (int row = 0; row < area.rows; ++row)
                    for (int col = 0; col < area.cols; ++col) {
                        const cv::Vec3b p = area.at<cv::Vec3b>(row, col);
                        // White pixels are skipped, so unpainted paper does not count. Every
                        // painted pixel must lie within the way's own tolerance of the expected
                        // colour.
                        if (p == WHITE) continue;
                        ++painted;
                        if (largest_difference(p, expected(ways[i])) > ways[i].tolerance) ++wrong, example = p;
                    }
                const std::string where = ways[i].name + " in " + values + " at " + std::to_string(int(dpi)) + " dpi";
                // A way that paints nothing would pass the check below, so at least one painted
                // pixel is required.
                EXPECT_GT(painted, 0) << where;
                EXPECT_EQ(wrong, 0) << where << ", for example " << example << " instead of " << expected(ways[i]);
            }
        }
    }
}

TEST_F(CmykRender, RgbAndGreyPagesDrawExactlyAsMuPdfAlone) {
    const auto path = folder.path() / "page.pdf";
    fx::write_rgb_and_grey_page(path);
    for (double dpi : {144.0, 300.0}) {
        // The PlainDrawing lives only inside the braces, so the first render uses the conversion
        // and the second MuPDF alone. On this RGB and grey page the two must match exactly.
        const cv::Mat ours = render_pdf(path, 1, dpi).pixels;
        cv::Mat plain;
        {
            tesmira::engine::PlainDrawing plain_drawing;
            plain = render_pdf(path, 1, dpi).pixels;
        }
        EXPECT_EQ(cv::norm(ours, plain, cv::NORM_INF), 0) << dpi;
        // More than 20 colours shows that the page drew its content, so the equality above is not
        // between two blank pages.
        EXPECT_GT(colours(ours).size(), 20u) << "the page draws what it should at " << dpi;
    }
}

// Two files written alike, and one file rendered twice, must give identical pixels at both
// resolutions.
TEST_F(CmykRender, IdenticalCmykPagesStayIdentical) {
    const auto first = folder.path() / "first.pdf", second = folder.path() / "second.pdf";
    fx::write_dark_cmyk_page(first);
    fx::write_dark_cmyk_page(second);
    for (double dpi : {144.0, 300.0}) {
        const cv::Mat a = render_pdf(first, 1, dpi).pixels;
        EXPECT_EQ(cv::norm(a, render_pdf(second, 1, dpi).pixels, cv::NORM_INF), 0) << dpi;
        EXPECT_EQ(cv::norm(a, render_pdf(first, 1, dpi).pixels, cv::NORM_INF), 0) << dpi;
    }
}

TEST_F(CmykRender, BlackTextLinesAndImagesStayOneColour) {
    // Pure K and a rich black, each alone on its page: one RGB value and white, nothing between.
    for (const Cmyk ink : {Cmyk{0, 0, 0, 1}, Cmyk{0.6f, 0.4f, 0.4f, 1}}) {
        const std::string values = values_of(ink);
        fx::Page page;
        page.media = {0, 0, 200, 120};
        // The checkerboard is rebuilt with four components. Even squares carry the ink rounded to
        // bytes; odd squares are 0 in every ink, which is paper.
        fx::Image board = fx::checkerboard(40, 40);
        board.components = 4;
        board.samples.clear();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                for (float v : {ink.c, ink.m, ink.y, ink.k})
                    board.samples.push_back((x + y) % 2 == 0 ? (unsigned char)std::lround(v * 255) : 0);
        page.images.push_back(board);
        page.content = values + " k " + values + " K BT /F1 9 Tf 10 80 Td (Hairline proof 0.1 mm) Tj ET " +
                       "BT /F1 23 Tf 10 40 Td (Wgqy@&%) Tj ET 0.1 w 5 5 m 195 30 l S 0.35 w 5 110 m 190 60 l S " +
                       "0 w 100 5 m 101 115 l S\n" + fx::draw_image(0, 9.1, 0, 0, 9.3, 150, 80);
        const auto path = write(page);
        const auto expected = std::set<std::tuple<int, int, int>>{
            {cmyk_to_rgb(ink)[0], cmyk_to_rgb(ink)[1], cmyk_to_rgb(ink)[2]}, {255, 255, 255}};
        for (double dpi : {144.0, 200.0, 300.0})
            EXPECT_EQ(colours(render_pdf(path, 1, dpi).pixels), expected) << values << " at " << dpi << " dpi";
    }
}

TEST_F(CmykRender, SoftMaskPaintedInCmykBlackHidesCompletely) {
    // In a soft mask, colours stand for opacity: K 100 % hides, paper white shows.
    const auto path = folder.path() / "page.pdf";
    fx::write_cmyk_soft_mask_page(path);
    const cv::Mat pixels = render_pdf(path, 1, 144).pixels;
    // At x 25 the mask's black hides the object and leaves paper white; at x 75 the masked colour
    // shows in full.
    EXPECT_EQ(pixel_at(pixels, 25, 50, 100, 144), WHITE);
    EXPECT_EQ(pixel_at(pixels, 75, 50, 100, 144), cv::Vec3b(255, 0, 0));
}

TEST_F(CmykRender, ShadingsKeepTheirClipAndEveryDarkStep) {
    // A mesh over the whole page clipped to a triangle, painted at 300 dpi in several strips; a
    // mesh triangle in one corner and a dark spot ring without Extend in another leave the rest
    // as it was. Every shading must cover exactly the pixels MuPDF alone covers.
    const auto path = folder.path() / "page.pdf";
    fx::write_dark_shadings_page(path);
    const double dpi = 300;
    const cv::Mat pixels = render_pdf(path, 1, dpi).pixels;
    cv::Mat plain;
    {
        tesmira::engine::PlainDrawing plain_drawing;
        plain = render_pdf(path, 1, dpi).pixels;
    }
    // The RGB red under the shadings, as it prints: M and Y through MuPDF's conversion.
    const cv::Vec3b red = vec(cmyk_to_rgb({0, 1, 1, 0}));
    int differing = 0;
    for (int row = 0; row < pixels.rows; ++row)
        for (int col = 0; col < pixels.cols; ++col)
            differing += (pixels.at<cv::Vec3b>(row, col) == red) != (plain.at<cv::Vec3b>(row, col) == red);
    EXPECT_EQ(differing, 0);

    // Down the middle of the triangle every channel darkens or stays, and all of it is visible.
    const int col = int(150 * dpi / 72);
    const int first = int((300 - 220) * dpi / 72), last = int((300 - 45) * dpi / 72);
    for (int row = first + 1; row <= last; ++row)
        for (int ch = 0; ch < 3; ++ch)
            ASSERT_LE(pixels.at<cv::Vec3b>(row, col)[ch], pixels.at<cv::Vec3b>(row - 1, col)[ch]) << row;
    std::set<std::tuple<int, int, int>> steps;
    for (int row = first; row <= last; ++row) {
        const cv::Vec3b p = pixels.at<cv::Vec3b>(row, col);
        steps.insert({p[0], p[1], p[2]});
    }
    // More than 100 distinct colours along that column means no dark step is merged with its
    // neighbour.
    EXPECT_GT(steps.size(), 100u);
    EXPECT_LE(largest_difference(pixel_at(pixels, 150, 150, 300, dpi), vec(cmyk_to_rgb({0.2f, 0, 0, 0.5f}))), 2);

    // The corner triangle, and the red beside it.
    EXPECT_LE(largest_difference(pixel_at(pixels, 10, 290, 300, dpi), vec(cmyk_to_rgb({0.6f, 0.4f, 0.4f, 1}))), 1);
    EXPECT_EQ(pixel_at(pixels, 45, 260, 300, dpi), red);

    // The ring: spot tints 80 to 100 %, all apart from MuPDF's saturated black; around it the red stays.
    EXPECT_EQ(pixel_at(pixels, 298, 298, 300, dpi), red);
    EXPECT_EQ(pixel_at(pixels, 270, 270, 300, dpi), red);
    const cv::Vec3b inner = pixel_at(pixels, 281, 270, 300, dpi), outer = pixel_at(pixels, 294, 270, 300, dpi);
    // The inner sample, at 80 % tint, expects the ink 0.3, 1, 0.7, 0.5 scaled by 0.8, and the
    // outer one the full tint. Being at least 10 apart shows that the dark steps stay distinct.
    EXPECT_LE(largest_difference(inner, vec(cmyk_to_rgb({0.3f * 0.8f, 0.8f, 0.7f * 0.8f, 0.5f * 0.8f}))), 3);
    EXPECT_LE(largest_difference(outer, vec(cmyk_to_rgb({0.3f, 1, 0.7f, 0.5f}))), 3);
    EXPECT_GE(largest_difference(inner, outer), 10);
}
