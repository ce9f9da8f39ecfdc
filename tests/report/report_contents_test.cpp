// What a report says, read from its request: the request's form, each change an entry with its
// mark, the counts, and the part of the page shown around a change.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/report_request.hpp"
#include "report/change_crops.hpp"
#include "report/report_contents.hpp"

namespace tesmira::report {
namespace {

// A change as the worker writes it: the box is x, y, width and height in pixels, so x 200 later
// reads back as cv::Rect(200, 60, 10, 12), and each side has the same string as both text and
// span.
Json change(int x, const char* old_span, const char* new_span) {
    return Json{{"box", {x, 60, 10, 12}},
                {"box_mm", {1.5, 2.5, 0.5, 0.6}},
                {"regions", 2},
                {"old_text", old_span},
                {"new_text", new_span},
                {"old_span", old_span},
                {"new_span", new_span}};
}

// A page of a run. The result file is the source name with 検版_ in front. 'regions' counts the
// listed changes plus those left out, so one listed change with 3 left out gives 4.
Json page(const char* source, int number, Json changes, int left_out = 0) {
    return Json{{"page", number},
                {"file", std::string("検版_") + source},
                {"regions", changes.size() + std::size_t(left_out)},
                {"source_name", source},
                {"changes_left_out", left_out},
                {"changes", std::move(changes)}};
}

// A request at 144 dpi with a fixed creation time, with the pages placed under 'run' beside an
// output folder.
ReportRequest request_of(Json pages, std::vector<ReviewMark> marks = {}) {
    ReportRequest request;
    request.created_at = "2026-12-12T12:00:00+09:00";
    request.settings = Json{{"dpi", 144}};
    request.run = Json{{"output", "/d/てすみら検版_1"}, {"pages", std::move(pages)}};
    request.marks = std::move(marks);
    return request;
}

// Returns the message of the runtime_error that read_report_request throws, or "none" when the
// request is read; any other exception escapes and fails the test.
std::string refusal(const Json& request) {
    try {
        read_report_request(request);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "none";
}

}  // namespace

TEST(ReportRequest, ReadsBackWhatItWritesAndRefusesWhatIsNoRequest) {
    ReportRequest written = request_of(Json::array({page("a.pdf", 1, Json::array({change(50, "1", "2")}))}),
                                       {{"a.pdf", 1, 0, std::string(MARK_CHECKED), "よし"}});
    written.copies = "/tmp/tesmira-views-x";
    written.before = {"a.pdf"};
    // Writing, reading and writing again must give the same JSON, with copies, before and marks
    // included.
    const ReportRequest read = read_report_request(written.to_json());
    EXPECT_EQ(read.to_json(), written.to_json());

    const Json good = written.to_json();
    const auto without = [&](const char* key) {
        Json request = good;
        request.erase(key);
        return request;
    };
    const auto with = [&](const char* key, Json value) {
        Json request = good;
        request[key] = std::move(value);
        return request;
    };
    const struct {
        const char* what;
        Json request;
        const char* message;
    } cases[] = {
        {"a list", Json::array(), "report request: not a record"},
        {"no settings", without("settings"), "report request: no 'settings'"},
        {"no run", without("run"), "report request: no 'run'"},
        {"no creation time", without("created_at"), "report request: no 'created_at'"},
        {"a text for settings", with("settings", "300"), "report request: 'settings' is not a record"},
        {"no resolution", with("settings", Json::object()), "report request: 'settings' has no resolution"},
        {"a run without pages", with("run", Json::object()), "report request: no 'pages'"},
        {"pages that are numbers", with("run", Json{{"pages", {1}}}), "report request: 'pages' holds more"},
        {"copies as a number", with("copies", 1), "report request: 'copies' is not a text"},
        {"a name that is a number", with("before", {1}), "report request: 'before' holds more than names"},
        {"a mark without its change",
         with("marks", {{{"source_name", "a.pdf"}, {"page", 1}, {"mark", ""}}}),
         "report request: a mark's 'change' is not a whole number from 0"},
        {"a mark before the first change",
         with("marks", {{{"source_name", "a.pdf"}, {"page", 1}, {"change", -1}, {"mark", ""}}}),
         "report request: a mark's 'change' is not a whole number from 0"},
    };
    // rfind from position 0 can only match at the start, so each refusal need only begin with the
    // expected message.
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.request).rfind(c.message, 0), 0u) << c.what << ": " << refusal(c.request);
    // What a window or a later version may leave out or add.
    EXPECT_EQ(refusal(without("copies")), "none");
    EXPECT_EQ(refusal(without("marks")), "none");
    // A null 'copies' reads like a missing one, and an unknown key such as 'reviewer' is passed
    // over.
    EXPECT_EQ(refusal(with("copies", nullptr)), "none");
    EXPECT_EQ(refusal(with("reviewer", "a")), "none");
}

TEST(ReportContents, EachChangeIsAnEntryWithItsMarkAndTheCountsTakeEveryChange) {
    const ReportRequest request =
        request_of(Json::array({page("a.pdf", 1, Json::array({change(50, "1,280", "1,290"), change(200, "", "")})),
                                page("a.pdf", 2, Json::array()),
                                page("b.pdf", 1, Json::array({change(80, "新", "")}), 3)}),
                   {{"a.pdf", 1, 1, std::string(MARK_TO_CORRECT), "戻す"},
                    {"b.pdf", 1, 0, std::string(MARK_CHECKED), ""},
                    {"b.pdf", 1, 0, "あとで", "a mark the review does not know is none"},
                    {"a.pdf", 2, 0, std::string(MARK_CHECKED), "no such change"},
                    {"c.pdf", 1, 0, std::string(MARK_CHECKED), "no such file"}});
    // Marks name a change by source, page and 0-based index. The marks on a.pdf page 2 and on
    // c.pdf match no change and count nowhere.
    const ReportContents contents = report_contents(read_report_request(request.to_json()));
    ASSERT_EQ(contents.entries.size(), 3u);
    // a.pdf page 1 lists 2 changes and b.pdf lists 1 with 3 left out, so 2 + 1 + 3 = 6.
    EXPECT_EQ(contents.changes, 6);  // three listed, three left out by the worker
    EXPECT_EQ(contents.left_out, 3);
    EXPECT_EQ(contents.checked, 0);  // the later mark of b.pdf's change is no mark
    EXPECT_EQ(contents.to_correct, 1);
    // Entries are numbered from 1 across the whole run, while index keeps the change's 0-based
    // place on its page.
    const ChangeEntry& second = contents.entries[1];
    EXPECT_EQ(second.number, 2u);
    EXPECT_EQ(second.source_name, "a.pdf");
    EXPECT_EQ(second.page, 1);
    EXPECT_EQ(second.index, 1u);
    EXPECT_EQ(second.box, cv::Rect(200, 60, 10, 12));
    EXPECT_EQ(second.mark, MARK_TO_CORRECT);
    EXPECT_EQ(second.comment, "戻す");
    EXPECT_EQ(contents.entries[0].new_span, "1,290");
    EXPECT_EQ(contents.entries[2].mark, "");
    ASSERT_EQ(contents.sources.size(), 2u);
    // a.pdf has two pages but only page 1 changed. b.pdf's 4 changes include its 3 left out, and
    // its result PDF is the page's 'file'.
    EXPECT_EQ(contents.sources[0].pages, 2);
    EXPECT_EQ(contents.sources[0].changed_pages, 1);
    EXPECT_EQ(contents.sources[1].changes, 4);
    EXPECT_EQ(contents.sources[1].result_pdf, "検版_b.pdf");
}

TEST(ReportContents, ListsAtMostItsLimitAndCountsTheRest) {
    Json changes = Json::array();
    // One page with 5 changes past the limit: the entries stop at the limit and the total keeps
    // all of them. The 5 over the limit count as left out even though the page itself reports none
    // left out.
    for (std::size_t i = 0; i < MAX_REPORTED_CHANGES + 5; ++i) changes.push_back(change(50, "", ""));
    const ReportContents contents = report_contents(request_of(Json::array({page("a.pdf", 1, changes)})));
    EXPECT_EQ(contents.entries.size(), MAX_REPORTED_CHANGES);
    EXPECT_EQ(contents.changes, std::int64_t(MAX_REPORTED_CHANGES + 5));
    EXPECT_EQ(contents.left_out, 5);
}

TEST(ChangeCrops, TheAreaHoldsTheChangeWithItsSurroundingsInsideThePage) {
    // At 144 dpi: 5 mm is 28 pixels, 40 mm 227 and 24 mm 136.
    const cv::Size page(1191, 1684);
    // Traced from the cases: the change grows by 28 pixels on each side, and the area is at least
    // 227 by 136, centred on the change, then shifted inside the page and cut to its size. A digit
    // 8 wide at x 500 starts at 500 + 4 − 113 = 391. A rule 400 wide becomes 400 + 2 × 28 = 456,
    // starting at 72.
    const struct {
        const char* what;
        cv::Rect change;
        cv::Size page;
        cv::Rect area;
    } cases[] = {
        {"a digit, centred in the least area", {500, 700, 8, 10}, page, {391, 637, 227, 136}},
        {"at the top left corner, moved inside", {0, 0, 8, 10}, page, {0, 0, 227, 136}},
        {"at the bottom right corner", {1185, 1680, 6, 4}, page, {964, 1548, 227, 136}},
        {"a rule wider than the least area", {100, 900, 400, 4}, page, {72, 834, 456, 136}},
        {"a change as large as the page", {0, 0, 1191, 1684}, page, {0, 0, 1191, 1684}},
        {"a page smaller than the least area", {10, 10, 5, 5}, {100, 80}, {0, 0, 100, 80}},
    };
    for (const auto& c : cases) {
        const cv::Rect area = crop_area(c.change, c.page, 144);
        EXPECT_EQ(area, c.area) << c.what;
        // Whatever part of the change lies on the page must lie inside the area, even where the
        // page cuts the area short.
        EXPECT_EQ(area & c.change, c.change & cv::Rect({0, 0}, c.page)) << c.what;
    }
}

}  // namespace tesmira::report
