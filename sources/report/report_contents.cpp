/*
 * Turns the run's page reports into the report's entries and counts. The request's marks are first
 * indexed by source name, page and change index. Each page report then adds to its source's
 * summary and to the totals. Each listed change that is an object becomes an entry until
 * MAX_REPORTED_CHANGES entries exist, and every change after that is counted as left out.
 */
#include "report/report_contents.hpp"

#include <cmath>
#include <map>
#include <tuple>

namespace tesmira::report {
namespace {

// Larger than any page the worker draws.
constexpr std::int64_t COORDINATE_LIMIT = std::int64_t(1) << 20;

// A missing key, or a value for which signed_integer gives nothing, reads as 0, so a page report
// without "regions" counts as having no regions.
std::int64_t whole_number(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? 0 : signed_integer(*it).value_or(0);
}

// A missing key or a value that is not a string reads as "".
std::string text(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// [x, y, width, height] in pixels, of positive size; empty otherwise.
cv::Rect pixel_box(const Json& change) {
    // A box that is absent, not an array or not of four values gives the empty box, which
    // cut_crops reports as a change without a box.
    const auto box = change.find("box");
    if (box == change.end() || !box->is_array() || box->size() != 4) return {};
    std::int64_t values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<std::int64_t> value = signed_integer((*box)[i]);
        // Each value must lie in [0, 2^20), so the casts to int below cannot overflow.
        if (!value || *value < 0 || *value >= COORDINATE_LIMIT) return {};
        values[i] = *value;
    }
    // Negative sizes are already refused above, so only zero remains to check here: [10, 20, 0, 5]
    // gives the empty box.
    if (values[2] == 0 || values[3] == 0) return {};
    return {int(values[0]), int(values[1]), int(values[2]), int(values[3])};
}

// [left, top, width, height] in millimetres, when it is four finite numbers.
bool read_box_mm(const Json& change, std::array<double, 4>& box_mm) {
    // On false, box_mm may already hold the numbers read before the bad one; has_place is false in
    // that case, so the layout does not show them.
    const auto box = change.find("box_mm");
    if (box == change.end() || !box->is_array() || box->size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*box)[i].is_number()) return false;
        box_mm[i] = (*box)[i].get<double>();
        if (!std::isfinite(box_mm[i])) return false;
    }
    return true;
}

using MarkKey = std::tuple<std::string, std::int64_t, std::size_t>;

// A later mark for the same source, page and change replaces an earlier one, so the last mark in
// the request wins.
std::map<MarkKey, const ReviewMark*> marks_by_change(const std::vector<ReviewMark>& marks) {
    std::map<MarkKey, const ReviewMark*> by_change;
    for (const ReviewMark& mark : marks) by_change[{mark.source_name, mark.page, mark.change}] = &mark;
    return by_change;
}

// `index` is the change's position in its page's "changes" list; the caller sets the entry's
// number.
ChangeEntry entry(const Json& change, const std::string& source_name, std::int64_t page, std::size_t index) {
    ChangeEntry made;
    made.source_name = source_name;
    made.page = page;
    made.index = index;
    made.box = pixel_box(change);
    made.has_place = read_box_mm(change, made.box_mm);
    made.regions = whole_number(change, "regions");
    made.old_text = text(change, "old_text");
    made.new_text = text(change, "new_text");
    made.old_span = text(change, "old_span");
    made.new_span = text(change, "new_span");
    return made;
}

// Sources are found by name with a linear search. The first page report seen for a source sets its
// result_pdf, and later reports' "file" values are ignored.
SourceSummary& source_of(ReportContents& contents, const std::string& source_name, const std::string& result_pdf) {
    for (SourceSummary& source : contents.sources)
        if (source.source_name == source_name) return source;
    return contents.sources.emplace_back(SourceSummary{source_name, result_pdf, 0, 0, 0});
}

}  // namespace

ReportContents report_contents(const ReportRequest& request) {
    ReportContents contents;
    const auto marks = marks_by_change(request.marks);
    for (const Json& report : request.run.at("pages")) {
        const std::string source_name = text(report, "source_name");
        const std::int64_t page = whole_number(report, "page");
        SourceSummary& source = source_of(contents, source_name, text(report, "file"));
        ++source.pages;
        const auto listed = report.find("changes");
        // A negative "changes_left_out" counts as none.
        const std::int64_t left_out = std::max<std::int64_t>(whole_number(report, "changes_left_out"), 0);
        const std::size_t count = listed != report.end() && listed->is_array() ? listed->size() : 0;
        // A page counts as changed when it lists changes, left some out, or reports regions, even
        // if it lists no changes.
        if (count > 0 || left_out > 0 || whole_number(report, "regions") > 0) ++source.changed_pages;
        source.changes += std::int64_t(count) + left_out;
        contents.changes += std::int64_t(count) + left_out;
        contents.left_out += left_out;
        for (std::size_t index = 0; index < count; ++index) {
            const Json& change = (*listed)[index];
            // The mark is found by the change's index in the full list, so marks still match after
            // entries have been dropped.
            const auto mark = marks.find({source_name, page, index});
            const ReviewMark* review = mark == marks.end() ? nullptr : mark->second;
            // Marks are counted before the cap, so the checked and to-correct counts include
            // changes that get no entry.
            if (review && review->mark == MARK_CHECKED) ++contents.checked;
            if (review && review->mark == MARK_TO_CORRECT) ++contents.to_correct;
            // Once 2000 entries exist, each further change is added to left_out; for example, 2005
            // listed changes add 5.
            if (contents.entries.size() == MAX_REPORTED_CHANGES || !change.is_object()) {
                ++contents.left_out;
                continue;
            }
            ChangeEntry made = entry(change, source_name, page, index);
            // Numbers run from 1 in entry order, so a dropped change leaves no gap in the
            // numbering.
            made.number = contents.entries.size() + 1;
            if (review) {
                made.mark = review->mark;
                made.comment = review->comment;
            }
            contents.entries.push_back(std::move(made));
        }
    }
    return contents;
}

}  // namespace tesmira::report
