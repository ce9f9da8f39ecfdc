// Pages are compared as they print: layers in their print state, annotations and form fields only
// as far as they print. Each case is a one-page pair that differs only there.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/compare.hpp"
#include "engine/page_job.hpp"
#include "engine/render.hpp"
#include "engine/view_images.hpp"
#include "fixtures/pdf_builder.hpp"
#include "fixtures/printing.hpp"
#include "fixtures/resource_editor.hpp"
#include "fixtures/temp_folder.hpp"

namespace fx = tesmira::fixtures;
namespace fs = std::filesystem;
using tesmira::Json;
using tesmira::engine::CANVAS_MARGIN;

namespace {

// Checks that pages are compared as they print: each case writes a one-page pair with a line of
// text, plus an optional layer with its screen and print states, and annotations or form fields
// with flags placed on a fixed box. The two files are compared at 144 dpi, and the case states
// whether a region must be found. Writing goes through write_side, which draws the page first and
// then adds the layer and annotations to it through a resource editor. Two further tests sample
// single pixels, one of the view images and one of a rendering whose optional content lists
// entries that are not groups.
struct Annotation {
    std::string subtype;
    int flags;
    bool in_layer = false;
};

// One page of a pair: a line of text, and what the case adds.
struct Side {
    // The content is added after the "Proof" text, and the layer and annotations are added after
    // the page is written. An empty Side gives the text alone.
    std::string content{};
    std::optional<fx::Layer> layer{};
    std::vector<Annotation> annotations{};
};

// Every annotation is placed at this rectangle, which is the same 80 pt square that BLUE_BOX and
// CYAN_BOX fill.
const fx::Rect BOX{60, 60, 140, 140};
const std::string BLUE_BOX = "0 0 1 rg 60 60 80 80 re f\n";
const std::string CYAN_BOX = "1 0 0 0 k 60 60 80 80 re f\n";

void write_side(const fs::path& path, const Side& side) {
    fx::Page page;
    page.media = {0, 0, 200, 200};
    // The text is present on both sides, so neither page is ever blank.
    page.content = fx::text(20, 170, 12, "Proof") + side.content;
    fx::write_pdf(fx::many_pages(1, page), path);
    fx::ResourceEditor editor(path);
    // The layer goes in before the annotations, so an annotation marked in_layer can belong to it.
    // Every annotation gets the colour 0 0 1.
    if (side.layer) fx::add_layer(editor, *side.layer);
    for (const Annotation& a : side.annotations)
        fx::add_annotation(editor, a.subtype, a.flags, BOX, "0 0 1", a.in_layer);
    editor.save();
}

Json settings(int dpi) {
    return Json{
        {"page", 1}, {"dpi", dpi}, {"tolerance", 1}, {"opacity", 10}, {"border", 2}, {"diagnostic_images", false}};
}

class PrintingIntent : public ::testing::Test {
protected:
    fx::TempFolder folder;
    fs::path before = folder.path() / "before.pdf", after = folder.path() / "after.pdf";

    int regions(const Side& old_side, const Side& new_side, int dpi) {
        write_side(before, old_side);
        write_side(after, new_side);
        // This overload of compare_page takes the two files themselves rather than their folder.
        return tesmira::engine::compare_page(before, after, tesmira::engine::read_page_settings(settings(dpi)))
            .stats.regions;
    }
};

// A layer that is off on screen but prints, and its opposite. Fields left out of the designated
// initialisers take the defaults of fx::Layer.
const fx::Layer PRINTED_NOT_SHOWN{.on = false, .prints = true};
const fx::Layer SHOWN_NOT_PRINTED{.on = true, .prints = false};

}  // namespace

TEST_F(PrintingIntent, PagesCompareAsTheyPrint) {
    struct Case {
        const char* name;
        Side before, after;
        bool found;
    } cases[] = {
        {"a layer hidden on screen but printed", {}, {fx::in_layer(BLUE_BOX), PRINTED_NOT_SHOWN}, true},
        {"a layer whose print state alone changes",
         {fx::in_layer(BLUE_BOX), fx::Layer{.prints = true}},
         {fx::in_layer(BLUE_BOX), fx::Layer{.prints = false}},
         true},
        {"a layer shown on screen that does not print", {}, {fx::in_layer(BLUE_BOX), SHOWN_NOT_PRINTED}, false},
        {"a print state that no /AS entry applies",
         {},
         {fx::in_layer(BLUE_BOX), fx::Layer{.on = true, .prints = false, .print_event = false}},
         true},
        {"the default configuration, not the first alternate",
         {},
         {fx::in_layer(BLUE_BOX), fx::Layer{.on = false, .first_config = true}},
         false},
        {"a layer's print state on a page that prints differently",
         {fx::in_layer(CYAN_BOX), fx::Layer{.prints = true}},
         {fx::in_layer(CYAN_BOX), fx::Layer{.prints = false}},
         true},
        {"an annotation that does not print", {}, {"", {}, {{"Square", 0}}}, false},
        {"an annotation that prints but is not shown on screen",
         {},
         {"", {}, {{"Square", fx::PRINT | fx::NO_VIEW}}},
         true},
        {"an annotation that prints", {}, {"", {}, {{"Square", fx::PRINT}}}, true},
        {"a hidden annotation, whatever its print flag", {}, {"", {}, {{"Square", fx::HIDDEN | fx::PRINT}}}, false},
        {"a printing annotation in a layer that does not print",
         {},
         {"", SHOWN_NOT_PRINTED, {{"Square", fx::PRINT, true}}},
         false},
        {"a form field that does not print", {}, {"", {}, {{"Widget", 0}}}, false},
        {"a form field that prints", {}, {"", {}, {{"Widget", fx::PRINT}}}, true},
    };
    for (const Case& c : cases) {
        // Each case asserts only one direction: at least one region when the change prints, and
        // exactly zero when it does not.
        const int found = regions(c.before, c.after, 144);
        if (c.found)
            EXPECT_GE(found, 1) << c.name;
        else
            EXPECT_EQ(found, 0) << c.name;
    }
}

TEST_F(PrintingIntent, TheViewsShowThePagesAsTheyPrint) {
    write_side(before, {"", {}, {{"Square", 0}}});
    write_side(after, {fx::in_layer(BLUE_BOX), PRINTED_NOT_SHOWN});
    const tesmira::engine::ViewImages views = tesmira::engine::draw_view_images(before, after, 1, 144);
    // At 144 dpi the 200 pt page is 400 pixels wide, so its middle lies 200 pixels from the page's
    // corner. The view images place the page CANVAS_MARGIN pixels in, which puts this point inside
    // the 60 to 140 pt box.
    const cv::Point centre(CANVAS_MARGIN + 200, CANVAS_MARGIN + 200);
    EXPECT_EQ(views.before.at<cv::Vec3b>(centre), cv::Vec3b(255, 255, 255)) << "the annotation does not print";
    // The printing layer's blue box must appear, with channels in RGB order.
    EXPECT_EQ(views.after.at<cv::Vec3b>(centre), cv::Vec3b(0, 0, 255)) << "the layer prints";
}

TEST_F(PrintingIntent, OptionalContentThatIsNoGroupIsPassedBy) {
    write_side(after, {fx::in_layer(BLUE_BOX), SHOWN_NOT_PRINTED});
    {
        fx::ResourceEditor editor(after);
        QPDFObjectHandle groups = editor.root().getKey("/OCProperties").getKey("/OCGs");
        // One of the entries added to /OCGs is a reference and the other is a name. Neither is a
        // group dictionary, and rendering must skip both rather than fail or change the layer's
        // print state.
        groups.appendItem(editor.indirect("42"));
        groups.appendItem(QPDFObjectHandle::parse("/NotAGroup"));
        editor.save();
    }
    const cv::Mat pixels = tesmira::engine::render_pdf(after, 1, 144).pixels;
    // Here the pixels come from render_pdf without a margin, so (200, 200) is the page's middle at
    // 144 dpi.
    EXPECT_EQ(pixels.at<cv::Vec3b>(200, 200), cv::Vec3b(255, 255, 255)) << "the layer still does not print";
}
