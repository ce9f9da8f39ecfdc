/*
 * Checks `page_objects`, which lists the top-level painting operations on a PDF page, each with a
 * type, an index, bounds in points and a box in the pixels of the page image. A page is refused
 * with a fixed sentence when it has a clip, when it is rotated by other than a whole turn, when it
 * has more than 2000 top-level objects, or when an object's position cannot be fixed. Tests write
 * fixture pages into a temporary folder, and some edit them afterwards. They then compare the
 * listed records, or the refusal sentence, with expected values.
 */
#include "grain/page_objects.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.hpp"
#include "fixtures/grain_pages.hpp"
#include "fixtures/refusal.hpp"
#include "fixtures/resource_editor.hpp"

namespace fx = tesmira::fixtures;
using namespace tesmira::grain;
using namespace tesmira::fixtures::grain_pages;

namespace {

// The refusal sentences must match byte for byte, because the tests compare them with `EXPECT_EQ`.
const std::string CLIPPED = "クリッピングのあるページは軽減対象外です。";
const std::string ROTATED = "回転ページは軽減対象外です。";
const std::string TOO_MANY = "オブジェクト数が多いため厳密比較に戻します。";
const std::string NO_POSITION = "位置を確定できません。";

using Box = std::array<int, 4>;
using Bounds = std::array<double, 4>;

class PageObjects : public ::testing::Test {
protected:
    fx::TempFolder folder;

    // Each call rewrites `page.pdf`, optionally giving the page an inherited /Rotate, and lists
    // page 1 at the given pixel height and width.
    std::vector<PageObjectRecord> list(const fx::Page& page, std::optional<int> inherited_rotate = {},
                                       int height = SIDE, int width = SIDE) {
        return page_objects(write_page(folder, "page.pdf", page, inherited_rotate), 1, height, width);
    }
    // The refusal's sentence, or "" when the page is listed.
    std::string refusal(const fx::Page& page, std::optional<int> inherited_rotate = {}) {
        return tesmira::fixtures::refusal([&] { list(page, inherited_rotate); });
    }
};

// Keeps only the types, in content order, so the cases can compare sequences.
std::vector<ObjectType> types(const std::vector<PageObjectRecord>& records) {
    std::vector<ObjectType> out;
    for (const PageObjectRecord& r : records) out.push_back(r.type);
    return out;
}

// Each 1 × 1 filled rectangle is one path object.
std::string many_rects(int count) {
    std::string content;
    for (int i = 0; i < count; ++i) content += "0 0 1 1 re f\n";
    return content;
}

// A path drawn at a scale of 1e40, beyond float. (MuPDF's lexer caps single large
// numbers, so the scale is built up by repeated cm.)
std::string unplaceable_path() {
    // The q … Q pair keeps the huge scale from reaching anything drawn after this path.
    std::string content = "q ";
    // Ten factors of 10⁴ multiply to 10⁴⁰.
    for (int i = 0; i < 10; ++i) content += "10000 0 0 10000 0 0 cm ";
    return content + "0 0 10 10 re f Q\n";
}

// "clip and rotation" shows that clipping is checked first. A clip is refused even when it clips
// nothing, and a W inside a string is not an operator.
TEST_F(PageObjects, RefusesClippingAndRotationInThatOrder) {
    struct Case {
        const char* name;
        fx::Page page;
        std::optional<int> inherited_rotate;
        std::string expected;
    };
    // `page.rotate` is the page's own /Rotate. The inherited case instead passes 180 through
    // `list`.
    auto rotated = [](int degrees, std::string content = "") {
        fx::Page page = page_with(std::move(content));
        page.rotate = degrees;
        return page;
    };
    fx::Page clip_in_form = page_with(fx::draw_form(0));
    // The clip sits inside the form's own content, and only page-level clips refuse the page.
    clip_in_form.forms.push_back({{0, 0, 100, 100}, "10 10 50 50 re W n 0 0 100 100 re f\n"});
    const Case cases[] = {
        {"clip that touches nothing", page_with("q 150 150 10 10 re W n Q 0 0 20 20 re f\n"), {}, CLIPPED},
        {"even-odd clip", page_with("10 10 50 50 re W* n\n"), {}, CLIPPED},
        {"own rotation", rotated(90), {}, ROTATED},
        {"negative rotation", rotated(-90), {}, ROTATED},
        {"inherited rotation", page_with(""), 180, ROTATED},
        {"clip and rotation", rotated(270, "10 10 50 50 re W n\n"), {}, CLIPPED},
        {"full turn", rotated(360), {}, fx::NO_REFUSAL},
        {"clip inside a form only", clip_in_form, {}, fx::NO_REFUSAL},
        {"W only inside a string", page_with(fx::text(20, 20, 12, "W W* n")), {}, fx::NO_REFUSAL},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.page, c.inherited_rotate), c.expected) << c.name;
}

// With /Contents removed the page is still listed, and the result is empty rather than a refusal.
TEST_F(PageObjects, APageWithoutContentHasNoObjects) {
    const std::filesystem::path bare = write_page(folder, "page.pdf", page_with(""));
    fx::ResourceEditor editor(bare);
    editor.page().removeKey("/Contents");
    editor.save();
    EXPECT_TRUE(page_objects(bare, 1, SIDE, SIDE).empty());
}

// The 2000 limit is checked before positions: an unplaceable object within the limit gives
// NO_POSITION, but one past the limit gives TOO_MANY.
TEST_F(PageObjects, ListsAtMostTwoThousandTopLevelObjects) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    const std::string unplaceable = unplaceable_path();
    const Case cases[] = {
        {"2000 objects", many_rects(2000), fx::NO_REFUSAL},
        {"2001 objects", many_rects(2001), TOO_MANY},
        {"an unplaceable 2000th object", many_rects(1999) + unplaceable, NO_POSITION},
        {"an unplaceable 2001st object", many_rects(2000) + unplaceable, TOO_MANY},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(page_with(c.content)), c.expected) << c.name;

    // With exactly 2000 objects every one is listed, and indices run from 0 to 1999.
    const std::vector<PageObjectRecord> records = list(page_with(many_rects(2000)));
    ASSERT_EQ(records.size(), 2000u);
    EXPECT_EQ(records.back().index, 1999);
}

// B fills and strokes in one operator, so it makes one path. Each Tj is its own text object, while
// one TJ with kerning is one. Text in render modes 3 and 7 still counts, and mode 7 is not refused
// as a clip.
TEST_F(PageObjects, CountsOneObjectPerPaintingOperator) {
    struct Case {
        const char* name;
        fx::Page page;
        std::vector<ObjectType> expected;
    };
    using T = ObjectType;
    // The form's 2500 inner objects are not counted, so the limit applies only to top-level
    // objects, and the form plus the path after it make two.
    fx::Page busy_form = image_page(fx::draw_form(0) + "0 0 5 5 re f\n");
    busy_form.forms.push_back(
        {{0, 0, 200, 200},
         many_rects(2500) + fx::text(10, 10, 12, "in form") + fx::draw_image(0, 20, 0, 0, 20, 30, 30)});
    fx::Page empty_form = page_with(fx::draw_form(0));
    empty_form.forms.push_back({{0, 0, 50, 50}, ""});
    // The soft mask does not add a second object.
    fx::Page masked_image = page_with(square_image());
    masked_image.images.push_back(fx::checkerboard(4, 4));
    masked_image.images.back().alpha.assign(16, 128);
    const Case cases[] = {
        {"filled and stroked path", page_with("1 0 0 rg 10 10 50 50 re B\n"), {T::path}},
        {"two strings in one text object",
         page_with("BT /F1 12 Tf 20 20 Td (left) Tj 100 0 Td (right) Tj ET\n"),
         {T::text, T::text}},
        {"kerned string", page_with("BT /F1 12 Tf 20 20 Td [(A) -200 (V)] TJ ET\n"), {T::text}},
        {"invisible text", page_with("BT /F1 12 Tf 3 Tr 20 20 Td (hidden) Tj ET\n"), {T::text}},
        {"text that only clips", page_with("BT /F1 12 Tf 7 Tr 20 20 Td (clip) Tj ET\n"), {T::text}},
        {"form with 2500 objects, text and an image, then a path", busy_form, {T::form, T::path}},
        {"form that draws nothing", empty_form, {T::form}},
        {"image with a soft mask", masked_image, {T::image}},
        {"nothing painted", page_with("q 2 0 0 2 0 0 cm 10 10 m 20 20 l Q\n"), {}},
    };
    // Indices must be consecutive from 0 in content order.
    for (const Case& c : cases) {
        const std::vector<PageObjectRecord> records = list(c.page);
        EXPECT_EQ(types(records), c.expected) << c.name;
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].index, int(i)) << c.name;
    }
}

// A pattern paint keeps the type and bounds of the shape it fills or strokes. The 4 w stroke adds
// 2 on each side, and the 1 w stroke of B adds 0.5. A bare `sh` has no shape, so it becomes a
// shading covering the whole 200 pt page.
TEST_F(PageObjects, PatternFillsCountAsTheShapeTheyFill) {
    struct Case {
        const char* name;
        std::string content;
        ObjectType type;
        Bounds bounds;
    };
    const Case cases[] = {
        {"tiled fill", "/Pattern cs /Small scn 20 20 100 50 re f\n", ObjectType::path, {20, 20, 120, 70}},
        {"one large cell", "/Pattern cs /Large scn 20 20 100 50 re f\n", ObjectType::path, {20, 20, 120, 70}},
        {"shading fill", "/Pattern cs /Shade scn 20 20 100 50 re f\n", ObjectType::path, {20, 20, 120, 70}},
        {"tiled stroke", "/Pattern CS /Small SCN 4 w 20 20 100 50 re S\n", ObjectType::path, {18, 18, 122, 72}},
        {"tiled fill and plain stroke",
         "/Pattern cs /Small scn 1 w 20 20 100 50 re B\n",
         ObjectType::path,
         {19.5, 19.5, 120.5, 70.5}},
        {"unbounded shading covers the page", "/Sh sh\n", ObjectType::shading, {0, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = write_page(folder, "page.pdf", page_with(c.content));
        // Adds the pattern and shading resources that the content names, after the page is
        // written.
        add_patterns(path);
        const std::vector<PageObjectRecord> records = page_objects(path, 1, SIDE, SIDE);
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].type, c.type) << c.name;
        EXPECT_EQ(records[0].bounds, c.bounds) << c.name;
    }
}

// Form 0 draws 10–30 × 10–30 and 50–60 × 60–65, whose union is 10–60 × 10–65. Shifted by (30, 40)
// that gives (40, 50)–(90, 105). The empty form collapses to its origin, (120, 130).
TEST_F(PageObjects, FormBoundsCoverWhatItDrawsAndAnEmptyFormSitsAtItsOrigin) {
    fx::Page page =
        page_with("q 1 0 0 1 30 40 cm " + fx::draw_form(0) + "Q q 1 0 0 1 120 130 cm " + fx::draw_form(1) + "Q\n");
    page.forms.push_back({{0, 0, 200, 200}, "10 10 20 20 re f 50 60 10 5 re f\n"});
    page.forms.push_back({{0, 0, 50, 50}, ""});
    const std::vector<PageObjectRecord> records = list(page);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bounds, (Bounds{40, 50, 90, 105}));
    EXPECT_EQ(records[1].bounds, (Bounds{120, 130, 120, 130}));
}

// Bounds are in points with y up, and the box is in pixels with y down and is rounded outwards. In
// "rounded outwards", 10.25 × 2 = 20.5 floors to 20, and 400 − 40.25 × 2 = 319.5 floors to 319.
// The trimmed page measures from the trim box at (50, 250), so 150 pt maps to (250 − 150) × 2 =
// 200. A height of 200 px gives y 1 pixel per point. The zero-width hairline keeps a zero-width
// box at x = 200.
TEST_F(PageObjects, MapsBoundsOntoTheTrimmedPageImage) {
    struct Case {
        const char* name;
        fx::Page page;
        int height, width;
        Bounds bounds;
        Box box;
    };
    fx::Page trimmed = page_with(fx::fill_rect({50, 50, 150, 150}, 0, 0, 0));
    trimmed.media = {0, 0, 300, 300};
    trimmed.trim = fx::Rect{50, 50, 250, 250};
    const Case cases[] = {
        {"square",
         page_with(fx::fill_rect({50, 50, 150, 150}, 0, 0, 0)),
         SIDE,
         SIDE,
         {50, 50, 150, 150},
         {100, 100, 300, 300}},
        {"rounded outwards",
         page_with(fx::fill_rect({10.25, 20.75, 30.5, 40.25}, 0, 0, 0)),
         SIDE,
         SIDE,
         {10.25, 20.75, 30.5, 40.25},
         {20, 319, 61, 359}},
        {"trim box away from the origin", trimmed, SIDE, SIDE, {50, 50, 150, 150}, {0, 200, 200, 400}},
        {"each axis its own scale",
         page_with(fx::fill_rect({50, 50, 150, 150}, 0, 0, 0)),
         200,
         SIDE,
         {50, 50, 150, 150},
         {100, 50, 300, 150}},
        // A stroke adds half its width; mitred square corners exactly that much.
        {"stroked square", page_with("2 w 50 50 100 100 re S\n"), SIDE, SIDE, {49, 49, 151, 151}, {98, 98, 302, 302}},
        {"hairline",
         page_with(fx::stroke_line(100, 20, 100, 180, 0)),
         SIDE,
         SIDE,
         {100, 20, 100, 180},
         {200, 40, 200, 360}},
    };
    for (const Case& c : cases) {
        const std::vector<PageObjectRecord> records = list(c.page, {}, c.height, c.width);
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].bounds, c.bounds) << c.name;
        EXPECT_EQ(records[0].box, c.box) << c.name;
    }
}

// Rectangles wholly off the page are still listed, with boxes whose right edge is not past the
// left edge or whose bottom is not past the top.
TEST_F(PageObjects, ObjectsOffThePageKeepEmptyBoxes) {
    const std::vector<PageObjectRecord> records =
        list(page_with(fx::fill_rect({-50, 50, -10, 60}, 0, 0, 0) + fx::fill_rect({210, 50, 250, 60}, 0, 0, 0) +
                       fx::fill_rect({50, 210, 60, 250}, 0, 0, 0) + fx::fill_rect({50, -50, 60, -10}, 0, 0, 0)));
    ASSERT_EQ(records.size(), 4u);
    for (const PageObjectRecord& r : records)
        EXPECT_TRUE(r.box[2] <= r.box[0] || r.box[3] <= r.box[1]) << "object " << r.index;
}

// Any mirroring, turn or skew, even 0.01, makes an image not simple. Unequal positive scales keep
// it simple.
TEST_F(PageObjects, OnlyUpright_UnmirroredImagesAreSimple) {
    struct Case {
        const char* name;
        std::string content;
        bool simple;
    };
    const Case cases[] = {
        {"upright", fx::draw_image(0, 100, 0, 0, 100, 50, 50), true},
        {"scaled unevenly", fx::draw_image(0, 100, 0, 0, 30, 50, 50), true},
        {"mirrored left to right", fx::draw_image(0, -100, 0, 0, 100, 150, 50), false},
        {"upside down", fx::draw_image(0, 100, 0, 0, -100, 50, 150), false},
        {"quarter turn", fx::draw_image(0, 0, 100, -100, 0, 150, 50), false},
        {"slightly skewed", fx::draw_image(0, 100, 0, 0.01, 100, 50, 50), false},
    };
    for (const Case& c : cases) {
        const std::vector<PageObjectRecord> records = list(image_page(c.content));
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].type, ObjectType::image) << c.name;
        EXPECT_EQ(records[0].simple, c.simple) << c.name;
    }

    // An image drawn through a form is listed as the form itself, which is never simple.
    fx::Page in_form = image_page(fx::draw_form(0));
    in_form.forms.push_back({{0, 0, 200, 200}, square_image()});
    const std::vector<PageObjectRecord> records = list(in_form);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].simple) << "an image inside a form is part of the form";
}

}  // namespace
