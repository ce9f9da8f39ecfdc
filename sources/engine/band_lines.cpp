/*
 * Fills lines greedily. A field joins the current line after the separator while the measured
 * width still fits. Otherwise the current line is closed and the field is placed one character at
 * a time, so an overlong field's tail starts the next line.
 */
#include "engine/band_lines.hpp"

#include "common/unicode.hpp"

namespace tesmira::engine {
namespace {

const std::string FIELD_SEPARATOR = "\u3000";

}  // namespace

std::vector<std::string> wrap_identity_fields(const std::vector<std::string>& fields, const TextMeasure& font,
                                              double width) {
    std::vector<std::string> lines;
    std::string current;
    for (const std::string& field : fields) {
        std::string candidate = current.empty() ? field : current + FIELD_SEPARATOR + field;
        if (font.text_width(candidate) <= width) {
            current = std::move(candidate);
            continue;
        }
        if (!current.empty()) {
            lines.push_back(std::move(current));
            current.clear();
        }
        for (char32_t c : decode_utf8(field)) {
            std::string character = encode_utf8(std::u32string(1, c));
            // The non-empty check keeps a single character wider than `width` on a line of its own
            // instead of pushing an empty line.
            if (!current.empty() && font.text_width(current + character) > width) {
                lines.push_back(std::move(current));
                current.clear();
            }
            current += character;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

}  // namespace tesmira::engine
