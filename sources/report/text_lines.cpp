#include "report/text_lines.hpp"

#include "common/unicode.hpp"

namespace tesmira::report {
namespace {

// Marks that close a phrase: they hang at the end of a line rather than start the next.
const std::u32string CLOSING = U"、。，．,.)）」』】〕〉》！？!?";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Line feeds for every kind of line end, spaces for tabs, no other control character.
std::u32string cleaned(std::string_view utf8) {
    std::u32string text;
    const std::u32string raw = decode_utf8(utf8);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char32_t c = raw[i];
        if (c == U'\r' && i + 1 < raw.size() && raw[i + 1] == U'\n') continue;
        if (c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029')
            text += U'\n';
        else if (c == U'\t')
            text += U' ';
        else if (!is_control(c))
            text += c;
    }
    return text;
}

void wrap_paragraph(const std::u32string& paragraph, double size, double width, const ReportFont& font,
                    std::vector<std::string>& lines) {
    std::u32string line;
    double line_width = 0;
    // Where the Latin word being set began in `line`, when a space stands before it.
    std::size_t word_start = std::u32string::npos;
    for (char32_t c : paragraph) {
        const double advance = font.advance(font.shown(c)) * size;
        const bool hangs = CLOSING.find(c) != std::u32string::npos;
        if (!line.empty() && line_width + advance > width && !hangs) {
            std::u32string carried;
            if (c == U' ') {
                c = 0;  // a space at the break is dropped
            } else if (!is_wide(c) && word_start != std::u32string::npos && word_start > 0) {
                carried = line.substr(word_start);
                line.erase(word_start);
            }
            while (!line.empty() && line.back() == U' ') line.pop_back();
            lines.push_back(encode_utf8(line));
            line = carried;
            line_width = font.width(encode_utf8(line), size);
            word_start = std::u32string::npos;
            if (c == 0) continue;
        }
        if (c == U' ')
            word_start = line.size() + 1;
        else if (is_wide(c))
            word_start = std::u32string::npos;
        line += c;
        line_width += advance;
    }
    lines.push_back(encode_utf8(line));
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view utf8, double size, double width, const ReportFont& font) {
    std::vector<std::string> lines;
    const std::u32string text = cleaned(utf8);
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(U'\n', start);
        wrap_paragraph(text.substr(start, end - start), size, width, font, lines);
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace tesmira::report
