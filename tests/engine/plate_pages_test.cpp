// Pages that print differently from how they look: overprint, spot inks, CMYK blending and
// glyphs. Each case is a pair whose pages look alike on a plain RGB rendering and print
// differently; every one must be found at 144 and at 300 dpi with the default settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compare.hpp"
#include "engine/page_job.hpp"
#include "engine/render.hpp"
#include "fixtures/colour_pages.hpp"
#include "fixtures/pdf_builder.hpp"
#include "fixtures/resource_editor.hpp"
#include "fixtures/temp_folder.hpp"
#include "pdf/page_identity.hpp"

namespace fx = tesmira::fixtures;
namespace fs = std::filesystem;
using tesmira::Json;
using tesmira::engine::CANVAS_MARGIN;

namespace {

// Builds pairs of one-page PDFs whose content streams differ only in overprint, spot inks,
// blending space or glyph colour, writes them as before.pdf and after.pdf in a temporary folder,
// and runs the page comparison on that folder. Settings start from default_settings, and a case
// can merge extra keys over them. Each test then checks the region count, the look-only count, or
// the non-white pixels in the margin bands above and below the page, where the look-only and
// ink-only notes appear. Most cases run at 144 and at 300 dpi, so a finding must hold at either
// resolution. One test converts a PostScript page with the gs command, so it needs Ghostscript on
// the path.
Json default_settings(int dpi) {
    return Json{{"page", 1},
                {"dpi", dpi},
                {"tolerance", 1},
                {"opacity", 10},
                {"border", 2},
                {"stamp", true},
                {"tiny_markers", false},
                {"grain", false},
                {"diagnostic_images", false}};
}

// The pixels of the result's white margin under the page (or above it) that are not white: the
// note's.
int note_pixels(const cv::Mat& result, bool above = false) {
    // The band skips the 4 rows of the margin nearest the page and keeps the other CANVAS_MARGIN −
    // 4 rows. For a result of R rows, the band below is rows R − CANVAS_MARGIN + 4 to R − 1, and
    // the band above is rows 0 to CANVAS_MARGIN − 5. The result must therefore be at least
    // CANVAS_MARGIN rows tall.
    const cv::Mat margin =
        above ? result.rowRange(0, CANVAS_MARGIN - 4) : result.rowRange(result.rows - CANVAS_MARGIN + 4, result.rows);
    int count = 0;
    // Each pixel counts once if any of its three channels is below 255, so a note drawn in any
    // colour is caught.
    for (int r = 0; r < margin.rows; ++r)
        for (int c = 0; c < margin.cols; ++c) count += margin.at<cv::Vec3b>(r, c) != cv::Vec3b(255, 255, 255);
    return count;
}

class PlatePages : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, and each call to compare overwrites the same two
    // file names in it.
    fx::TempFolder folder;
    tesmira::engine::ComparedPage compare(const std::string& old_content, const std::string& new_content, int dpi,
                                          Json extra = Json::object()) {
        // Both pages go through the same writer, so they share the named resources the content
        // streams refer to (/Overprint, /Spot, /Duo, /Fm0 and the rest). Only the content differs
        // between the two sides.
        fx::write_page_with_ink_resources(folder.path() / "before.pdf", old_content);
        fx::write_page_with_ink_resources(folder.path() / "after.pdf", new_content);
        Json settings = default_settings(dpi);
        // Keys in extra replace the defaults of the same name. For example, {"grain", true} turns
        // on noise suppression, and every other default stays as it is.
        settings.update(extra);
        // The folder is passed rather than the two files: both were just written into it as
        // before.pdf and after.pdf.
        return tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(settings));
    }
};

// A 100 % cyan square from 20 to 180 pt. The boxes, strokes and text of the cases lie inside it,
// so whether they overprint or knock out decides what lands on the cyan plate beneath them.
const std::string CYAN_PANEL = "1 0 0 0 k 20 20 160 160 re f ";
// An 80 pt square from 60 to 140 pt, inside the cyan panel. The leading and trailing spaces let it
// follow any colour operator directly.
const std::string BOX = " 60 60 80 80 re f ";
// An inline 8 by 8 one-bit image mask with eight bytes of data, one byte per row. The trailing Q
// closes the q that each mask case opens before its cm, and that cm scales the mask onto the same
// 80 pt square as BOX.
const std::string MASK = " BI /W 8 /H 8 /IM true /BPC 1 ID " + std::string(8, '\0') + "\nEI Q ";

}  // namespace

TEST_F(PlatePages, ChangesThatOnlyPrintingShowAreFound) {
    struct Case {
        const char* name;
        std::string before, after;
        // When true, the ink-only note must appear under the page. When false, it must not.
        bool plate_only;  // the result tells that the change is in ink alone
    } cases[] = {
        {"fill overprint", CYAN_PANEL + "0 0 1 0 k" + BOX, CYAN_PANEL + "/Overprint gs 0 0 1 0 k" + BOX, false},
        {"stroke overprint",
         CYAN_PANEL + "0 0 1 0 K 8 w 30 100 m 170 100 l S",
         CYAN_PANEL + "/Overprint gs 0 0 1 0 K 8 w 30 100 m 170 100 l S",
         false},
        {"text overprint",
         CYAN_PANEL + "0 0 1 0 k BT /F1 40 Tf 30 90 Td (TEXT) Tj ET",
         CYAN_PANEL + "/Overprint gs 0 0 1 0 k BT /F1 40 Tf 30 90 Td (TEXT) Tj ET",
         false},
        {"white knocking out instead of overprinting, where it prints nothing",
         CYAN_PANEL + "/Overprint gs 0 0 0 0 k" + BOX,
         CYAN_PANEL + "0 0 0 0 k" + BOX,
         false},
        {"white text overprinting vanishes",
         CYAN_PANEL + "0 0 0 0 k BT /F1 40 Tf 30 90 Td (WHITE) Tj ET",
         CYAN_PANEL + "/Overprint gs 0 0 0 0 k BT /F1 40 Tf 30 90 Td (WHITE) Tj ET",
         false},
        {"image mask overprint",
         CYAN_PANEL + "q 0 0 1 0 k 80 0 0 80 60 60 cm" + MASK,
         CYAN_PANEL + "q /Overprint gs 0 0 1 0 k 80 0 0 80 60 60 cm" + MASK,
         false},
        {"CMYK image overprinting a spot panel",
         "/Spot cs 1 scn 20 20 160 160 re f " + fx::draw_image(0, 80, 0, 0, 80, 60, 60),
         "/Spot cs 1 scn 20 20 160 160 re f /Overprint gs " + fx::draw_image(0, 80, 0, 0, 80, 60, 60),
         false},
        {"OPM 0 against OPM 1",
         CYAN_PANEL + "/OverprintOPM0 gs 0 0 1 0 k" + BOX,
         CYAN_PANEL + "/Overprint gs 0 0 1 0 k" + BOX,
         false},
        {"strokes follow /OP, not /op",
         CYAN_PANEL + "/FillsOverprint gs 0 0 1 0 K 8 w 30 100 m 170 100 l S",
         CYAN_PANEL + "/StrokesOverprint gs 0 0 1 0 K 8 w 30 100 m 170 100 l S",
         false},
        {"Separation overprint",
         CYAN_PANEL + "/Spot cs 1 scn" + BOX,
         CYAN_PANEL + "/Overprint gs /Spot cs 1 scn" + BOX,
         false},
        // The spot's alternate holds all the yellow below it: only the Y plate tells.
        {"DeviceN overprint",
         "0 0 1 0 k 20 20 160 160 re f /Duo cs 1 1 scn" + BOX,
         "0 0 1 0 k 20 20 160 160 re f /Overprint gs /Duo cs 1 1 scn" + BOX,
         true},
        {"spot gradient overprint",
         CYAN_PANEL + "q 40 40 120 120 re W n /SpotRamp sh Q",
         CYAN_PANEL + "q /Overprint gs 40 40 120 120 re W n /SpotRamp sh Q",
         false},
        {"spot renamed, same alternate", "/Spot cs 1 scn" + BOX, "/Renamed cs 1 scn" + BOX, true},
        {"spot replaced by its alternate", "/Spot cs 1 scn" + BOX, "0 0.5 1 0 k" + BOX, true},
        {"pale spot at 100 against 90 %", "/Pale cs 1 scn" + BOX, "/Pale cs 0.9 scn" + BOX, true},
        {"All against K", "/All cs 1 scn" + BOX, "0 0 0 1 k" + BOX, false},
        {"None against K", "/None cs 1 scn" + BOX, "0 0 0 1 k" + BOX, false},
        {"blending space RGB against CMYK", "/Fm0 Do", "/Fm1 Do", false},
        {"CMYK in a Type 3 glyph", "BT /Dark 100 Tf 50 50 Td (A) Tj ET", "BT /Darker 100 Tf 50 50 Td (A) Tj ET", false},
        // Under solid K the two yellows look alike as they print.
        // The grey page prints as it looks and is drawn on its plates beside the CMYK one.
        {"grey black against rich black", "0 g" + BOX, "0.6 0.4 0.4 1 k" + BOX, false},
        {"yellow 40 against 42 % under K",
         "0 0 0 1 k 40 40 120 120 re f /Overprint gs 0 0 0.40 0 k" + BOX,
         "0 0 0 1 k 40 40 120 120 re f /Overprint gs 0 0 0.42 0 k" + BOX,
         true},
    };
    // Each of the 21 cases runs at both resolutions. The cases share the fixture's folder, and
    // each compare call rewrites both files before comparing.
    for (const Case& c : cases)
        for (int dpi : {144, 300}) {
            const auto page = compare(c.before, c.after, dpi);
            EXPECT_GE(page.stats.regions, 1) << c.name << " at " << dpi << " dpi";
            // This is an equality rather than a one-sided check. A case whose difference also
            // shows on screen must not get the ink-only note, and a plate-only case must get it.
            EXPECT_EQ(note_pixels(page.published) > 0, c.plate_only) << c.name << " at " << dpi << " dpi";
        }
}

TEST_F(PlatePages, PagesThatPrintTheSameShowNoRegion) {
    // One page that combines every mechanism of the first test. Comparing it with itself must find
    // nothing, so none of those mechanisms may yield a difference by itself or vary between two
    // renderings.
    const std::string everything = CYAN_PANEL + "q /Overprint gs 0 0 1 0 k" + BOX +
                                   "Q /Spot cs 0.5 scn 30 150 40 20 re f " +
                                   "q /Overprint gs /Duo cs 1 0.5 scn 120 150 40 20 re f Q /Fm1 Do " +
                                   "q 40 20 120 20 re W n /SpotRamp sh Q BT /Dark 20 Tf 150 30 Td (A) Tj ET " +
                                   fx::draw_image(0, 20, 0, 0, 20, 10, 10) + "/All cs 0.2 scn 170 170 10 10 re f";
    struct Case {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"overprint, spots, groups and glyphs on both sides", everything, everything},
        {"fills follow /op, whatever /OP says",
         CYAN_PANEL + "/FillsOverprint gs 0 0 1 0 k" + BOX,
         CYAN_PANEL + "/Overprint gs 0 0 1 0 k" + BOX},
        {"overprinting a colour with no ink under it", "/Overprint gs 0 0 1 0 k" + BOX, "0 0 1 0 k" + BOX},
        // CMYK 0 0 0 0 overprinting with OPM 1 leaves every plate as it is: it prints nothing.
        {"an invisible white object removed", CYAN_PANEL + "/Overprint gs 0 0 0 0 k" + BOX, CYAN_PANEL},
        // Grey reaches the plates as K.
        {"grey on one side, the same black ink on the other", "0.5 g" + BOX, "0 0 0 0.5 k" + BOX},
    };
    for (const Case& c : cases)
        for (int dpi : {144, 300}) {
            const auto page = compare(c.before, c.after, dpi);
            // Both checks must hold: no outlined region, and no ink-only note under the page
            // either.
            EXPECT_EQ(page.stats.regions, 0) << c.name << " at " << dpi << " dpi";
            EXPECT_EQ(note_pixels(page.published), 0) << c.name << " at " << dpi << " dpi";
        }
}

// Grey and RGB content reaches the plates as the press converts it: on a page decided on its
// plates, its changes still show, also small ones.
TEST_F(PlatePages, ChangesInScreenColoursOnThemAreFound) {
    struct Case {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"an RGB box three percent lighter", CYAN_PANEL + "1 0 0 rg" + BOX, CYAN_PANEL + "0.97 0 0 rg" + BOX},
        {"an RGB box moved", CYAN_PANEL + "0 0.5 0 rg" + BOX, CYAN_PANEL + "0 0.5 0 rg 62 60 80 80 re f "},
        {"a grey word edited",
         CYAN_PANEL + "0.5 g BT /F1 20 Tf 30 30 Td (Price 1280) Tj ET",
         CYAN_PANEL + "0.5 g BT /F1 20 Tf 30 30 Td (Price 1290) Tj ET"},
    };
    // These run only at 144 dpi. The box lightened by 3 % and the 2 pt shift are small changes
    // that the plate comparison must still find, because the page has plates from the CMYK panel.
    for (const Case& c : cases) {
        const auto page = compare(c.before, c.after, 144);
        EXPECT_GE(page.stats.regions, 1) << c.name;
    }
}

TEST_F(PlatePages, ALookThatChangesOnIdenticalPlatesIsToldAndCountedNotOutlined) {
    // The spot ink Gold with another alternate: the same plates, another look.
    auto write_gold = [&](const fs::path& path, const std::string& alternate, const std::string& content) {
        // The page is written first and the /Gold separation is then added to its resources. The
        // two sides can therefore give Gold different alternates while their content streams stay
        // byte for byte alike.
        fx::write_page_with_ink_resources(path, content);
        fx::ResourceEditor e(path);
        e.add("/ColorSpace", "/Gold", fx::separation("Gold", alternate));
        e.save();
    };
    // Two places painted in Gold, the box at tint 1 and a 20 pt square at tint 0.4. Both change
    // only in look when the alternate changes, which gives the expected count of 2.
    const std::string gold = "/Gold cs 1 scn" + BOX + "/Gold cs 0.4 scn 20 20 20 20 re f ";
    write_gold(folder.path() / "before.pdf", "0 0.2 0.8 0.1", gold);
    write_gold(folder.path() / "after.pdf", "0 0.35 0.9 0.3", gold);
    for (int dpi : {144, 300}) {
        auto page =
            tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(default_settings(dpi)));
        EXPECT_EQ(page.stats.regions, 0) << dpi;
        EXPECT_EQ(page.look_only_places, 2) << dpi;
        // The look-only note is drawn above the page, and the ink-only note under it. This case
        // must produce the first and not the second.
        EXPECT_GT(note_pixels(page.published, true), 0) << dpi << " dpi: the line above the page";
        EXPECT_EQ(note_pixels(page.published), 0) << dpi << " dpi: no ink-only line";
        // finish_page takes the page by move, so it runs last, after every check on page has been
        // made. The count must carry over unchanged into the finished record.
        EXPECT_EQ(tesmira::engine::finish_page(std::move(page)).record["look_only_places"], 2) << dpi;
    }
    // A change of the plates there is an ordinary region, the look's change within it no place.
    write_gold(
        folder.path() / "after.pdf", "0 0.35 0.9 0.3", "/Gold cs 0.9 scn" + BOX + "/Gold cs 0.4 scn 20 20 20 20 re f ");
    // Only after.pdf was rewritten: the box's tint went from 1 to 0.9. The box's plates now
    // differ, so it becomes the one region, and its look change is part of that region. The small
    // square keeps tint 0.4 under a changed alternate, so it remains the one look-only place.
    const auto page =
        tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(default_settings(144)));
    EXPECT_EQ(page.stats.regions, 1);
    EXPECT_EQ(page.look_only_places, 1);
}

TEST_F(PlatePages, AFileSavedAgainByQpdfComparesAsIdentical) {
    const std::string content = CYAN_PANEL + "/Overprint gs /Spot cs 1 scn" + BOX + "/Fm1 Do";
    fx::write_page_with_ink_resources(folder.path() / "before.pdf", content);
    // after.pdf is before.pdf written again with object streams, so the file's structure differs
    // while the page is the same. No region may come from structure alone.
    fx::write_with_object_streams(folder.path() / "before.pdf", folder.path() / "after.pdf", qpdf_s_uncompress);
    for (int dpi : {144, 300})
        EXPECT_EQ(
            tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(default_settings(dpi)))
                .stats.regions,
            0)
            << dpi;
}

// A producer embeds a shared font's subset again when an edit elsewhere adds a glyph to it: the
// page's own text draws as before, so nothing is outlined, although the page is compared, its
// font being another.
TEST_F(PlatePages, AFontSubsetEmbeddedAgainComparesAsIdentical) {
    const auto write = [](const fs::path& path, const std::string& more_glyphs) {
        fx::Page page;
        page.media = {0, 0, 200, 200};
        page.content = CYAN_PANEL;
        fx::add_cjk_text(page, 30, 90, 24, "検版の色");
        page.cjk_characters += more_glyphs;
        fx::write_pdf(fx::many_pages(1, page), path);
    };
    const fs::path before = folder.path() / "before.pdf", after = folder.path() / "after.pdf";
    write(before, "");
    write(after, "追加した見出し");
    // This precondition makes sure the pair is really compared: the added glyphs make the pages
    // non-identical. Without it, the zero-region checks below could pass only because the
    // comparison was never run.
    ASSERT_FALSE(tesmira::pdf::page_pairs(before, after).at(0).identical);
    for (int dpi : {144, 300})
        EXPECT_EQ(
            tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(default_settings(dpi)))
                .stats.regions,
            0)
            << dpi;
}

TEST_F(PlatePages, NoiseSuppressionAndTinyMarkersWorkOnThem) {
    // A stray dot of spot ink, and the change of the spot's name.
    const auto page = compare("/Spot cs 1 scn" + BOX,
                              "/Renamed cs 1 scn" + BOX + "/Spot cs 1 scn 20 20 0.5 0.5 re f",
                              300,
                              Json{{"grain", true}, {"tiny_markers", true}});
    // Two regions: the renamed spot's box, and a 0.5 pt dot. At 300 dpi the dot is about 2 by 2
    // pixels, since 0.5 / 72 × 300 ≈ 2.1.
    EXPECT_EQ(page.stats.regions, 2);
    EXPECT_TRUE(page.strict_png.has_value());
    // With grain on, the strict rendering is kept as a PNG, and the noise record still counts both
    // regions.
    EXPECT_EQ(page.noise["strict_regions"], 2);
    // The tiny-marker count is 1: only the stray dot is below the size that tiny markers flag,
    // while the renamed box is far larger.
    EXPECT_EQ(page.tiny_marks["tiny_components"], 1);
}

// Ghostscript's pdfwrite sets only /op for fills and text, and never /OPM.
TEST_F(PlatePages, OverprintAsGhostscriptWritesItIsFound) {
    auto make = [&](const fs::path& pdf, bool overprint) {
        const fs::path ps = folder.path() / "page.ps";
        // The Gold tint transform maps tint t to CMYK 0, 0.2t, 0.8t, 0.1t. The box is drawn at
        // tint 1 and the text at tint 0.5, both over the cyan panel. The two sides differ only in
        // setoverprint.
        std::ofstream(ps) << "%!PS\n<< /PageSize [200 200] >> setpagedevice\n"
                          << "1 0 0 0 setcmykcolor 20 20 160 160 rectfill\n"
                          << (overprint ? "true" : "false") << " setoverprint\n"
                          << "[/Separation (Gold) /DeviceCMYK { dup 0 mul exch dup 0.2 mul exch dup 0.8 mul exch 0.1 "
                             "mul }] setcolorspace\n"
                          << "1 setcolor 60 60 80 80 rectfill\n"
                          << "/Helvetica findfont 30 scalefont setfont 0.5 setcolor 30 30 moveto (GOLD) show\n"
                          << "showpage\n";
        // The paths are wrapped in single quotes so that the shell passes each one as a single
        // argument.
        const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" + pdf.string() +
                                    "' '" + ps.string() + "'";
        // An ASSERT inside the lambda returns only from the lambda. A failed conversion is still
        // reported as a test failure at this point.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    make(folder.path() / "before.pdf", false);
    make(folder.path() / "after.pdf", true);
    for (int dpi : {144, 300}) {
        const auto page =
            tesmira::engine::compare_page(folder.path(), tesmira::engine::read_page_settings(default_settings(dpi)));
        // At least two regions, because both the box and the text overprint the cyan panel on the
        // after side only.
        EXPECT_GE(page.stats.regions, 2) << dpi << " dpi: the box and the text";
    }
}
