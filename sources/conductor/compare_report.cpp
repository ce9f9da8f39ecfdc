/*
 * Makes the change report for a compare run. The constructor refuses an unusable report file
 * before anything runs and has the run's compared copies kept in a private temporary folder. take
 * keeps the fields of the "complete" event, and write assembles a ReportRequest from them, the
 * compared pairs and the settings, then publishes it.
 */
#include "conductor/compare_report.hpp"

#include <stdexcept>
#include <system_error>

#include "common/name_form.hpp"
#include "common/owned_items.hpp"
#include "common/report_request.hpp"
#include "common/tokyo_clock.hpp"
#include "conductor/compared_copies.hpp"
#include "report/report.hpp"

namespace tesmira::conductor {
namespace {

// Refused before anything is compared, so that a run is never made in vain.
void check_report_file(const std::filesystem::path& file) {
    const std::string named = "--report " + line_safe_name(file.string()) + ": ";
    std::error_code error;
    // symlink_status makes a link, even one to nothing, count as present. Anything but not_found
    // refuses, with the error's message when the status could not be read.
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found)
        throw std::runtime_error(named + (error ? error.message() : "exists already; it is never replaced"));
    const std::filesystem::path folder = absolute_path(file).parent_path();
    if (!std::filesystem::is_directory(folder, error)) throw std::runtime_error(named + "no such folder");
}

}  // namespace

CompareReport::CompareReport(const std::string& file, bool results_kept)
    : file_(file),
      copies_(REPORT_WORK),
      results_kept_(results_kept),
      started_at_(iso_format(tokyo_now())),
      run_(Json{{"pages", Json::array()}}) {
    check_report_file(file_);
    keep_compared_copies_in(copies_.path());
}

void CompareReport::take(const std::string& event, const Json& fields) {
    // Until a complete event arrives, run_ holds only an empty pages array.
    if (event == "complete") run_ = fields;
}

void CompareReport::write(const std::vector<CompareItem>& items, const Json& settings) const {
    ReportRequest request;
    request.created_at = iso_format(tokyo_now());
    request.compared_at = started_at_;
    for (const CompareItem& item : items)
        if (item.kind == CompareItem::Kind::compared) {
            request.before.push_back(written_name(item.before.filename().string()));
            request.after.push_back(written_name(item.after.filename().string()));
        }
    request.settings = settings;
    request.run = run_;
    // Without --output, the result folder is removed after the run, so its output and PDF paths
    // are left out.
    if (!results_kept_) {
        request.run.erase("output");
        request.run.erase("pdfs");
    }
    request.copies = written_name(copies_.path().string());
    publish_file(file_, report::make_report(request));
}

}  // namespace tesmira::conductor
