// The change report of a 20-page run at 300 dpi with 30 changes (10 catalogue pages changed, three
// changes each), as the window saves it: the worker compares the pair keeping its PDFs, then the
// report's helper is timed from its start to the report written, and the report's steps in this
// process. Usage: report_bench [ROUNDS] [--press]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/report_request.hpp"
#include "fixtures/temp_folder.hpp"
#include "report/change_crops.hpp"
#include "report/report_contents.hpp"
#include "report/report_font.hpp"
#include "report/report_pages.hpp"
#include "report/report_pdf.hpp"
#include "sample_document.hpp"

namespace fs = std::filesystem;
namespace fx = tesmira::fixtures;
using tesmira::Json;

namespace {

constexpr int PAGES = 20;
constexpr int PHOTO = 1000;  // pixels across: each document within the 60 MiB limit of a file

// Wall time is taken on the steady clock, which a change to the system clock cannot skew.
double seconds_of(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

struct Spread {
    double median, fastest, slowest;
};

// Sorts a copy; the median is the element at size/2, the upper middle for an even count. It needs
// at least one value, which rounds of at least 1 ensure.
Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// Both documents get the same 20 pages, but only the new one passes true as the second argument,
// on even pages, so 10 of its pages differ. Each file is written before its press resources are
// added.
void write_pair(const fs::path& before, const fs::path& after, bool press) {
    const auto make_page = press ? tesmira::bench::press_catalogue_page : tesmira::bench::catalogue_page;
    fx::Document old_document, new_document;
    for (int page = 1; page <= PAGES; ++page) {
        old_document.pages.push_back(make_page(page, false, PHOTO));
        new_document.pages.push_back(make_page(page, page % 2 == 0, PHOTO));
    }
    for (const auto& [document, path] : {std::pair{&old_document, before}, std::pair{&new_document, after}}) {
        fx::write_pdf(*document, path);
        if (press) tesmira::bench::add_press_resources(path);
    }
}

// The worker's "complete", without its name.
Json compared_run(const fs::path& folder) {
    // The worker runs under the shell with each path in single quotes. Its output is piped through
    // tail, so only the last line, read as the run's completion, lands in complete.json; the
    // copies folder is later read by cut_crops and by the report's helper.
    const std::string command =
        std::string("'") + TESMIRA_WORKER + "' --before '" + (folder / "old/catalogue.pdf").string() + "' --after '" +
        (folder / "new/catalogue.pdf").string() + "' --output-root '" + (folder / "out").string() +
        "' --compared-copies '" + (folder / "copies").string() + "' --settings-json '{\"dpi\": 300}' | tail -n 1 > '" +
        (folder / "complete.json").string() + "'";
    // A failing command gives an empty Json, which main rejects because it is not an object.
    if (std::system(command.c_str()) != 0) return Json();
    // The text is parsed with exceptions off, so output that is not JSON gives a non-object value
    // and meets the same rejection.
    Json complete = Json::parse(tesmira::read_text_file(folder / "complete.json"), nullptr, false);
    // Only the event's name is dropped; the rest is the run as the report request takes it.
    if (complete.is_object()) complete.erase("event");
    return complete;
}

// Every third change checked, every fifth to be corrected, each with a comment.
std::vector<tesmira::ReviewMark> marks_of(const Json& run) {
    std::vector<tesmira::ReviewMark> marks;
    // n counts changes across all pages, not per page. With 30 changes (n from 0 to 29), multiples
    // of 3 give 10 and multiples of 5 give 6, with 0 and 15 in both: 14 marks in all. The 6
    // multiples of 5 are to be corrected, since that test is made first.
    int n = 0;
    for (const Json& page : run.at("pages"))
        for (std::size_t change = 0; change < page.at("changes").size(); ++change, ++n)
            if (n % 3 == 0 || n % 5 == 0)
                marks.push_back({page.at("source_name"),
                                 page.at("page"),
                                 change,
                                 std::string(n % 5 == 0 ? tesmira::MARK_TO_CORRECT : tesmira::MARK_CHECKED),
                                 "価格の表記を確認しました。"});
    return marks;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool press = false;
    // --press may come anywhere. Any other argument sets the rounds, with the last one winning,
    // and text that is not a number gives one round.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--press")
            press = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    const fx::TempFolder folder;
    // write_pair writes into old and new, so these folders must exist first.
    for (const char* sub : {"old", "new", "out", "copies"}) fs::create_directories(folder.path() / sub);
    write_pair(folder.path() / "old/catalogue.pdf", folder.path() / "new/catalogue.pdf", press);
    const Json run = compared_run(folder.path());
    if (!run.is_object()) {
        std::fprintf(stderr, "the worker's run failed\n");
        return 1;
    }
    // The request is built once, saved for the helper and reused unchanged for the in-process
    // steps, so both measure the same report.
    tesmira::ReportRequest request;
    request.created_at = "2026-12-12T12:30:00+09:00";
    request.before = request.after = {"catalogue.pdf"};
    request.settings = Json{{"dpi", 300}};
    request.run = run;
    request.copies = (folder.path() / "copies").string();
    request.marks = marks_of(run);
    const fs::path request_file = folder.path() / "request.json";
    tesmira::write_text_file(request_file, request.to_json().dump());

    std::vector<double> helper;
    std::uintmax_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round writes its own report file; bytes keeps the size of the last one.
        const fs::path report = folder.path() / ("report-" + std::to_string(round) + ".pdf");
        const std::string command =
            std::string("'") + TESMIRA_REPORT + "' '" + request_file.string() + "' '" + report.string() + "'";
        int status = 0;
        // The time covers the helper's whole process, its start included, since system waits for
        // it to end.
        helper.push_back(seconds_of([&] { status = std::system(command.c_str()); }));
        if (status != 0) {
            std::fprintf(stderr, "the report's helper failed (status %d)\n", status);
            return 1;
        }
        bytes = fs::file_size(report);
    }

    // The helper's steps, in this process.
    const tesmira::report::ReportFont font;
    std::vector<double> crops_time, layout_time, pdf_time;
    // The contents are derived once, outside the timed steps. Each round then times cutting,
    // laying out and writing in that order, with each step feeding the next.
    const tesmira::report::ReportContents contents = tesmira::report::report_contents(request);
    std::size_t pages = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<tesmira::report::ChangeCrops> crops;
        crops_time.push_back(
            seconds_of([&] { crops = tesmira::report::cut_crops(contents.entries, folder.path() / "copies", 300); }));
        std::vector<tesmira::report::ReportPage> laid_out;
        layout_time.push_back(seconds_of([&] { laid_out = lay_out_report(request, contents, crops, font); }));
        // The written PDF is not kept; only the time this step takes is counted.
        pdf_time.push_back(seconds_of([&] { tesmira::report::write_report_pdf(laid_out, font); }));
        pages = laid_out.size();
    }
    const Spread whole = spread(helper), cut = spread(crops_time), lay = spread(layout_time), write = spread(pdf_time);
    // The report page count comes from the last round's layout, and the size comes from the last
    // report the helper wrote.
    std::printf("change report of a %d-page run at 300 dpi%s: %lld changes, %zu report pages, %.0f KB\n",
                PAGES,
                press ? " (for the press)" : "",
                static_cast<long long>(contents.changes),
                pages,
                double(bytes) / 1024);
    std::printf("  tesmira-report, start to report written: median %.3f s, fastest %.3f s, slowest %.3f s (%d runs)\n",
                whole.median,
                whole.fastest,
                whole.slowest,
                rounds);
    std::printf("  its steps (median): pages drawn and cut %.3f s, laid out %.3f s, written as PDF %.3f s\n",
                cut.median,
                lay.median,
                write.median);
    return 0;
}
