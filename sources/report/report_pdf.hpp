#pragma once
// The laid-out report as PDF, with MuPDF: the text as real text in the report's face (a subset
// of it embedded, each glyph mapped to its character), the crops as lossless images at their
// own resolution, the frames as vector paths.
#include <string>
#include <vector>

#include "report/report_font.hpp"
#include "report/report_pages.hpp"

namespace tesmira::report {

// The PDF's bytes: one A4 page for each page, its title "検版レポート".
std::string write_report_pdf(const std::vector<ReportPage>& pages, const ReportFont& font);

}  // namespace tesmira::report
