/*
 * Runs the report helper. It checks the command line, reads and parses the request file up to
 * MAX_REQUEST_BYTES, makes the report and publishes it to the report path. The termination
 * handler, canvas reuse and loop threads are set up only after the command line has been accepted.
 * The work itself runs inside helper_status.
 */
#include "report/report_entry.hpp"

#include <cstdio>
#include <string>

#include "common/allocator.hpp"
#include "common/files.hpp"
#include "common/json_reading.hpp"
#include "common/program_text.hpp"
#include "common/report_request.hpp"
#include "common/termination.hpp"
#include "engine/loop_threads.hpp"
#include "report/report.hpp"

namespace tesmira::report {
namespace {

// Twice the largest worker output the window reads: a request is a "complete" event and marks.
constexpr std::size_t MAX_REQUEST_BYTES = 64u << 20;

std::string usage(const std::string& program) {
    return "usage: " + program + " [-h] [--version] REQUEST.json REPORT.pdf\n";
}

std::string help(const std::string& program) {
    return usage(program) +
           "\nMakes the change report of a comparison run from REQUEST.json (the run's \"complete\"\n"
           "event, the folder of its compared PDFs and the review's marks) and writes it to\n"
           "REPORT.pdf, whole or not at all; an existing REPORT.pdf is never replaced.\n"
           "\noptions:\n" +
           STANDARD_OPTIONS_HELP;
}

int make(const char* request_file, const char* report_file) {
    const ReportRequest request = read_report_request(parse_json(read_regular_file(request_file, MAX_REQUEST_BYTES)));
    const std::string pdf = make_report(request);
    // A termination request that arrives while the report is being made stops here, before
    // publish_file is called, so no report file is written.
    check_termination();
    publish_file(report_file, pdf);
    return 0;
}

}  // namespace

int report_main(int argc, char** argv) {
    const std::string program = program_name(argc, argv, "tesmira-report");
    // "--help" and "--version" are answered before the argument count is checked, so either one
    // works on its own.
    if (const auto status = answered_help_or_version(argc, argv, program, help(program))) return *status;
    const std::string first = argc > 1 ? argv[1] : "";
    // A first argument starting with "-" is refused even when the count is right; for example, "-x
    // a.json" exits with status 2.
    if (argc != 3 || first.starts_with("-")) {
        std::fputs((usage(program) + program + ": error: a request and a report file are required\n").c_str(), stderr);
        return 2;
    }
    install_termination_handler();
    reuse_freed_canvases();
    engine::run_loops_on_own_threads();
    return helper_status([&] { return make(argv[1], argv[2]); });
}

}  // namespace tesmira::report
