/*
 * find_changes turns the region boxes of one compared page into a list of changes: boxes closer
 * than a gap set by the dpi are grouped, the groups are capped in number, and both pages' text is
 * read once. Each listed change gets its canvas box, that box on the page in millimetres, its
 * member regions, and the old and new words within it, while a shared budget lasts. bound_words
 * then caps each text's length and the page's total, and to_json writes the record.
 */
#include "engine/page_changes.hpp"

#include <algorithm>

#include "common/at_once.hpp"
#include "common/rounding.hpp"
#include "common/unicode.hpp"
#include "engine/compare.hpp"
#include "pdf/page_text.hpp"

namespace tesmira::engine {
namespace {

// Pixels at `dpi` as points (dpi / 72 pixels a point).
double points(long long pixels, double dpi) { return double(pixels) * 72.0 / dpi; }

// Millimetres are pixels × 25.4 / dpi, rounded half-even to three places: 300 px at 300 dpi gives
// 25.4 mm.
double millimetres(long long pixels, double dpi) { return round_half_even(points(pixels, dpi) * 25.4 / 72.0, 3); }

// Where a box of the canvas lies on the page, in millimetres.
std::array<double, 4> box_on_page(const PixelBox& box, double dpi) {
    // The margin comes off the position only, so a box at canvas x 50 starts at 0 mm.
    return {millimetres(box.x - CANVAS_MARGIN, dpi),
            millimetres(box.y - CANVAS_MARGIN, dpi),
            millimetres(box.width, dpi),
            millimetres(box.height, dpi)};
}

// The same in the points of the page's text.
pdf::Rect area_in_points(const PixelBox& box, double dpi) {
    const long long left = box.x - CANVAS_MARGIN, top = box.y - CANVAS_MARGIN;
    // Right and bottom are taken from the page-relative left and top plus the box's size, in
    // points.
    return {points(left, dpi), points(top, dpi), points(left + box.width, dpi), points(top + box.height, dpi)};
}

// The text cut after MAX_TEXT_CHARACTERS; `used` counts the page's characters kept.
std::string cut(const std::string& text, std::size_t& used) {
    std::u32string characters = decode_utf8(text);
    // A longer text keeps its first MAX_TEXT_CHARACTERS characters plus an ellipsis, and the
    // ellipsis counts towards `used` too.
    if (characters.size() > MAX_TEXT_CHARACTERS) characters = characters.substr(0, MAX_TEXT_CHARACTERS) + U"…";
    used += characters.size();
    return encode_utf8(characters);
}

}  // namespace

void bound_words(std::vector<Change>& changes) {
    std::size_t used = 0;
    for (Change& change : changes) {
        // The page budget is checked once per change: once `used` reaches
        // MAX_PAGE_TEXT_CHARACTERS, every later non-empty text becomes "…", while a change begun
        // below it still keeps all four texts, each cut on its own.
        const bool left_out = used >= MAX_PAGE_TEXT_CHARACTERS;
        for (std::string* text :
             {&change.words.old_text, &change.words.new_text, &change.words.old_span, &change.words.new_span})
            if (!text->empty()) *text = left_out ? "…" : cut(*text, used);
    }
}

PageChanges find_changes(const std::filesystem::path& before_pdf, const std::filesystem::path& after_pdf, int page,
                         double dpi, const std::vector<cv::Rect>& regions) {
    std::vector<PixelBox> boxes;
    boxes.reserve(regions.size());
    for (const cv::Rect& r : regions) boxes.push_back({r.x, r.y, r.width, r.height});
    // The grouping gap comes from the dpi, so the same page groups alike at any resolution.
    std::vector<BoxGroup> groups = group_changes(boxes, change_gap_pixels(dpi));
    PageChanges changes;
    // With no groups the record is empty and neither page's text is read.
    if (groups.empty()) return changes;
    // left_out counts the groups beyond the cap; the first MAX_LISTED_CHANGES are kept, in
    // group_changes' order.
    if (groups.size() > MAX_LISTED_CHANGES) {
        changes.left_out = static_cast<long long>(groups.size() - MAX_LISTED_CHANGES);
        groups.resize(MAX_LISTED_CHANGES);
    }
    // Both pages' text is read through at_once, once each, for every listed change.
    const auto [before, after] =
        at_once([&] { return pdf::page_text(before_pdf, page); }, [&] { return pdf::page_text(after_pdf, page); });
    // change_words adds to `work`; once it reaches MAX_WORD_SEARCH, later groups get "…" for both
    // texts and empty spans instead of a search.
    std::size_t work = 0;
    for (const BoxGroup& group : groups)
        changes.listed.push_back({group.box,
                                  box_on_page(group.box, dpi),
                                  group.members,
                                  work < MAX_WORD_SEARCH
                                      ? change_words(before, after, area_in_points(group.box, dpi), work)
                                      : ChangeWords{"…", "…", "", ""}});
    // Bounded only after every change is listed, so that the budget runs through them in list
    // order.
    bound_words(changes.listed);
    return changes;
}

Json PageChanges::to_json() const {
    Json record;
    record["changes_left_out"] = left_out;
    record["changes"] = Json::array();
    for (const Change& change : listed) {
        Json item;
        // `box` is in canvas pixels, margin included; `box_mm` is on the page, in millimetres.
        item["box"] = Json::array({change.box.x, change.box.y, change.box.width, change.box.height});
        item["box_mm"] = Json::array({change.box_mm[0], change.box_mm[1], change.box_mm[2], change.box_mm[3]});
        item["regions"] = change.regions;
        item["old_text"] = change.words.old_text;
        item["new_text"] = change.words.new_text;
        item["old_span"] = change.words.old_span;
        item["new_span"] = change.words.new_span;
        record["changes"].push_back(item);
    }
    return record;
}

}  // namespace tesmira::engine
