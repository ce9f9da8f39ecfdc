#pragma once
// What a change report is made from: the run as its "complete" event told it, the PDFs it
// compared and the operator's review. The window and tesmira-compare build it; the report's
// writer reads it, in the helper program tesmira-report as JSON (docs/man/tesmira-report.1).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace tesmira {

// The marks an operator gives a change.
inline constexpr std::string_view MARK_CHECKED = "確認済み";   // checked, as intended
inline constexpr std::string_view MARK_TO_CORRECT = "要修正";  // to be corrected

// The operator's judgement of one change: the change `change` (from 0) of the page report
// whose "source_name" and "page" these are.
struct ReviewMark {
    std::string source_name;
    std::int64_t page = 0;
    std::size_t change = 0;
    std::string mark;  // MARK_CHECKED, MARK_TO_CORRECT or "" (not judged yet)
    std::string comment;
};

struct ReportRequest {
    std::string created_at;             // when the report is made, ISO 8601 with the offset
    std::string compared_at;            // when the run started, likewise; "" when not known
    std::vector<std::string> before;    // the old PDFs' file names, as the run was given them
    std::vector<std::string> after;     // the new PDFs' file names
    Json settings = Json::object();     // the run's settings record
    Json run = Json::object();          // the fields of the run's "complete" event
    std::optional<std::string> copies;  // the folder of the compared PDFs (--compared-copies)
    std::vector<ReviewMark> marks;

    // {"created_at", "compared_at", "before", "after", "settings", "run", "copies", "marks"}, each
    // mark {"source_name", "page", "change", "mark", "comment"}.
    Json to_json() const;
};

// Marks in the form of the request's "marks", refused as read_report_request refuses them.
std::vector<ReviewMark> read_review_marks(const Json& marks);

// The request in that form. Refuses (std::runtime_error naming the key) a request that is no
// record, a key of the wrong type, settings without a resolution of 144, 200 or 300 dpi, and
// a run without a list of page records; "compared_at", "before", "after", "copies" and
// "marks" may be missing. A mark other than the two above counts as none.
ReportRequest read_report_request(const Json& request);

}  // namespace tesmira
