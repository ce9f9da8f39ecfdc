#pragma once
// The change report: one PDF made from a run's request (common/report_request.hpp), for the
// window through its helper tesmira-report and for tesmira-compare --report.
#include <string>

#include "common/report_request.hpp"

namespace tesmira::report {

// The report's PDF (report_pages.hpp says what it holds), its pictures drawn from the
// request's compared copies. Refuses, as the band does, when the Japanese face is missing;
// MuPDF's failures pass with their own words. Checks for a termination request between its
// steps.
std::string make_report(const ReportRequest& request);

}  // namespace tesmira::report
