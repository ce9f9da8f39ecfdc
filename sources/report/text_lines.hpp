#pragma once
// Text broken into the lines of a column, as Japanese is set: anywhere between characters,
// Latin words kept whole where they fit, and closing punctuation never starting a line.
#include <string>
#include <string_view>
#include <vector>

#include "report/report_font.hpp"

namespace tesmira::report {

// The lines of UTF-8 text set at `size` in a column `width` wide (points): a line feed starts a
// new line, tabs are spaces, other control characters are dropped. A closing mark that would
// start a line hangs at the end of the one before instead. Empty text gives no line.
std::vector<std::string> wrap_text(std::string_view utf8, double size, double width, const ReportFont& font);

}  // namespace tesmira::report
