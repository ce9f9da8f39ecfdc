/*
 * Builds the report's PDF from the request in four steps: reading the contents, cutting the crops
 * from the compared copies at the run's dpi, laying out the pages, and writing the PDF. The same
 * font measures the text during layout and is embedded when the PDF is written.
 */
#include "report/report.hpp"

#include "common/name_form.hpp"
#include "common/termination.hpp"
#include "report/change_crops.hpp"
#include "report/report_contents.hpp"
#include "report/report_font.hpp"
#include "report/report_pages.hpp"
#include "report/report_pdf.hpp"

namespace tesmira::report {

std::string make_report(const ReportRequest& request) {
    // The font is made first, so a missing face refuses before any crop is drawn.
    const ReportFont font;
    const ReportContents contents = report_contents(request);
    const std::optional<std::filesystem::path> copies =
        request.copies ? std::optional<std::filesystem::path>(name_bytes(*request.copies)) : std::nullopt;
    const std::vector<ChangeCrops> crops =
        cut_crops(contents.entries, copies, request.settings.at("dpi").get<double>());
    check_termination();
    const std::vector<ReportPage> pages = lay_out_report(request, contents, crops, font);
    return write_report_pdf(pages, font);
}

}  // namespace tesmira::report
