/*
 * Reads a report request from JSON and writes it back, refusing anything malformed with a
 * std::runtime_error whose text begins "report request: ". Required keys go through member(),
 * which tells a missing key from one of the wrong type; optional ones go through
 * optional_member(), which treats null like missing. to_json() writes an absent "copies" as null,
 * which read_report_request() reads back as absent.
 */
#include "common/report_request.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/settings_schema.hpp"

namespace tesmira {
namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::runtime_error("report request: " + what); }

// The two failures name the key, as "no 'run'" or "'run' is not a record".
const Json& member(const Json& record, const char* key, Json::value_t type, const char* kind) {
    const auto it = record.find(key);
    if (it == record.end()) refuse(std::string("no '") + key + "'");
    if (it->type() != type) refuse(std::string("'") + key + "' is not " + kind);
    return *it;
}

std::string text_member(const Json& record, const char* key) {
    return member(record, key, Json::value_t::string, "a text").get<std::string>();
}

// Nothing when the key is missing; otherwise whatever signed_integer makes of the value.
std::optional<std::int64_t> whole_number(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? std::nullopt : signed_integer(*it);
}

// An optional member: nothing when the key is missing or null.
const Json* optional_member(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

// A missing or null list gives no names; a single non-text entry refuses the whole request.
std::vector<std::string> names(const Json& request, const char* key) {
    std::vector<std::string> names;
    const Json* list = optional_member(request, key);
    if (!list) return names;
    if (!list->is_array()) refuse(std::string("'") + key + "' is not a list");
    for (const Json& name : *list) {
        if (!name.is_string()) refuse(std::string("'") + key + "' holds more than names");
        names.push_back(name.get<std::string>());
    }
    return names;
}

void check_settings(const Json& settings) {
    // A missing or non-whole dpi and a dpi not listed in RESOLUTIONS are refused with the same
    // message.
    const std::optional<std::int64_t> value = whole_number(settings, "dpi");
    if (!value || std::find(RESOLUTIONS.begin(), RESOLUTIONS.end(), *value) == RESOLUTIONS.end())
        refuse("'settings' has no resolution of 144, 200 or 300 dpi");
}

void check_run(const Json& run) {
    const Json& pages = member(run, "pages", Json::value_t::array, "a list");
    // An empty page list passes: only its entries must be records.
    if (!std::all_of(pages.begin(), pages.end(), [](const Json& page) { return page.is_object(); }))
        refuse("'pages' holds more than page records");
}

ReviewMark read_mark(const Json& mark) {
    if (!mark.is_object()) refuse("'marks' holds more than records");
    const std::optional<std::int64_t> page = whole_number(mark, "page");
    const std::optional<std::int64_t> index = whole_number(mark, "change");
    if (!page) refuse("a mark's 'page' is not a whole number");
    // The index must be at least 0 because it becomes a std::size_t, where -1 would turn into the
    // largest value.
    if (!index || *index < 0) refuse("a mark's 'change' is not a whole number from 0");
    // "source_name" and "mark" are required texts; the comment starts empty.
    ReviewMark read{text_member(mark, "source_name"), *page, std::size_t(*index), text_member(mark, "mark"), ""};
    // An unknown mark text, such as "ok", becomes "" (not judged) rather than refusing the
    // request.
    if (read.mark != MARK_CHECKED && read.mark != MARK_TO_CORRECT) read.mark.clear();
    if (const Json* comment = optional_member(mark, "comment")) {
        if (!comment->is_string()) refuse("a mark's 'comment' is not a text");
        read.comment = comment->get<std::string>();
    }
    return read;
}

}  // namespace

Json ReportRequest::to_json() const {
    Json marks_json = Json::array();
    for (const ReviewMark& mark : marks)
        marks_json.push_back(Json{{"source_name", mark.source_name},
                                  {"page", mark.page},
                                  {"change", mark.change},
                                  {"mark", mark.mark},
                                  {"comment", mark.comment}});
    return Json{{"created_at", created_at},
                {"compared_at", compared_at},
                {"before", before},
                {"after", after},
                {"settings", settings},
                {"run", run},
                {"copies", copies ? Json(*copies) : Json()},
                {"marks", marks_json}};
}

// The first bad mark refuses them all; an empty list gives no marks.
std::vector<ReviewMark> read_review_marks(const Json& marks) {
    if (!marks.is_array()) refuse("'marks' is not a list");
    std::vector<ReviewMark> read;
    for (const Json& mark : marks) read.push_back(read_mark(mark));
    return read;
}

// Keys are checked in this order, so the failure named is that of the earliest bad key;
// "created_at" is required.
ReportRequest read_report_request(const Json& request) {
    if (!request.is_object()) refuse("not a record");
    ReportRequest read;
    read.created_at = text_member(request, "created_at");
    if (const Json* compared_at = optional_member(request, "compared_at")) {
        if (!compared_at->is_string()) refuse("'compared_at' is not a text");
        read.compared_at = compared_at->get<std::string>();
    }
    read.before = names(request, "before");
    read.after = names(request, "after");
    read.settings = member(request, "settings", Json::value_t::object, "a record");
    check_settings(read.settings);
    read.run = member(request, "run", Json::value_t::object, "a record");
    check_run(read.run);
    if (const Json* copies = optional_member(request, "copies")) {
        if (!copies->is_string()) refuse("'copies' is not a text");
        read.copies = copies->get<std::string>();
    }
    // Missing or null marks leave the list empty.
    if (const Json* marks = optional_member(request, "marks")) read.marks = read_review_marks(*marks);
    return read;
}

}  // namespace tesmira
