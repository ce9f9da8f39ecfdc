#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tesmira::engine {

// Measures the advance width of a whole text in pixels.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual double text_width(std::string_view utf8) const = 0;
};

// The band's lines: greedy wrapping of its fields (the names, the time) into lines no wider than
// `width`, an ideographic space between fields, breaking between characters inside a field too
// long for a line.
std::vector<std::string> wrap_identity_fields(const std::vector<std::string>& fields, const TextMeasure& font,
                                              double width);

}  // namespace tesmira::engine
