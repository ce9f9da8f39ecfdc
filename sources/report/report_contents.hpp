#pragma once
// What a change report says, read from its request: each source file's pages and changes,
// each change with its page, place, words and the operator's mark, and the counts.
#include <opencv2/core.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/report_request.hpp"

namespace tesmira::report {

// A report lists at most this many changes with their pictures; the rest are counted. A run
// of 50 pages of hundreds of changes each would otherwise make a report of thousands of pages.
inline constexpr std::size_t MAX_REPORTED_CHANGES = 2000;

struct ChangeEntry {
    std::size_t number = 0;   // from 1, in the report's order
    std::string source_name;  // the page report's "source_name", as written
    std::int64_t page = 0;
    std::size_t index = 0;           // in the page report's "changes"
    cv::Rect box;                    // on the result page below its band, in pixels
    std::array<double, 4> box_mm{};  // left, top, width, height
    bool has_place = false;          // box_mm was given
    std::int64_t regions = 0;
    std::string old_text, new_text, old_span, new_span;
    std::string mark;  // MARK_CHECKED, MARK_TO_CORRECT or ""
    std::string comment;
};

// One source file of the run: its result PDF and its pages.
struct SourceSummary {
    std::string source_name, result_pdf;
    std::int64_t pages = 0, changed_pages = 0, changes = 0;
};

struct ReportContents {
    std::vector<SourceSummary> sources;  // in the run's order
    std::vector<ChangeEntry> entries;    // page after page, each page's changes in reading order
    std::int64_t changes = 0;            // every change of the run, those left out included
    std::int64_t checked = 0, to_correct = 0;
    // Changes without an entry: beyond MAX_REPORTED_CHANGES, or left out of the page reports.
    std::int64_t left_out = 0;
};

// The contents of the request: its run's page reports in order, each change of their
// "changes" an entry, up to MAX_REPORTED_CHANGES, with the request's mark for it (the counts
// of marks take every change listed); marks that name no change are ignored. A change whose
// box is not one of positive size keeps an empty box.
ReportContents report_contents(const ReportRequest& request);

}  // namespace tesmira::report
