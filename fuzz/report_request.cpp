// The change report's request: JSON text as the report's helper reads it, read and laid out as
// the helper lays it out (the pictures stand aside: they are drawn from PDFs, which the PDF
// harnesses feed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/json_reading.hpp"
#include "common/report_request.hpp"
#include "report/change_crops.hpp"
#include "report/report_contents.hpp"
#include "report/report_font.hpp"
#include "report/report_pages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tesmira::report::ReportFont font;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tesmira::ReportRequest request;
    try {
        request = tesmira::read_report_request(tesmira::parse_json(text));
    } catch (const std::runtime_error&) {
        return 0;  // the refusals, JsonTooDeep among them
    } catch (const tesmira::Json::exception&) {
        return 0;
    }
    // A request read is one that its own form reads back as.
    if (tesmira::read_report_request(request.to_json()).to_json() != request.to_json()) std::abort();
    const tesmira::report::ReportContents contents = tesmira::report::report_contents(request);
    if (contents.entries.size() > tesmira::report::MAX_REPORTED_CHANGES) std::abort();
    if (contents.checked < 0 || contents.to_correct < 0 || contents.checked + contents.to_correct > contents.changes)
        std::abort();
    const std::vector<tesmira::report::ChangeCrops> crops(contents.entries.size(), {{}, {}, {}, "画像なし"});
    const auto pages = tesmira::report::lay_out_report(request, contents, crops, font);
    if (pages.empty()) std::abort();
    return 0;
}
