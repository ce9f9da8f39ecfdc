#include <gtest/gtest.h>

#include <map>

#include "common/unicode.hpp"
#include "engine/band_lines.hpp"

using tesmira::engine::TextMeasure;
using tesmira::engine::wrap_identity_fields;

namespace {

// Widths in units: every character is one unit wide except those listed.
class UnitMeasure : public TextMeasure {
public:
    std::map<char32_t, double> widths;
    double text_width(std::string_view utf8) const override {
        double total = 0;
        for (char32_t c : tesmira::decode_utf8(utf8)) {
            auto it = widths.find(c);
            total += it == widths.end() ? 1.0 : it->second;
        }
        return total;
    }
};

}  // namespace

TEST(WrapIdentityFields, FillsGreedilyAndBreaksOnlyOverlongFields) {
    UnitMeasure measure;
    const std::string sep = "\u3000";
    struct Case {
        std::vector<std::string> fields;
        double width;
        std::vector<std::string> lines;
    } cases[] = {
        // A (4), B (12 characters), C (3) at width 10.
        {{"AAAA", "BBBBBBBBBBbb", "CCC"}, 10, {"AAAA", "BBBBBBBBBB", "bb" + sep + "CCC"}},
        {{"AAAA", "BBBBB"}, 10, {"AAAA" + sep + "BBBBB"}},  // the equal case fits
        {{"AAAA", "BBBBBB"}, 10, {"AAAA", "BBBBBB"}},       // whole field on a line of its own
        {{}, 10, {}},
        {{"abc"}, 0.5, {"a", "b", "c"}},
        {{"x", ""}, 10, {"x" + sep}},  // a line ends in the separator only after an empty field
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_identity_fields(c.fields, measure, c.width), c.lines);

    // A character wider than the line still gets a line of its own.
    measure.widths[U'W'] = 20;
    EXPECT_EQ(wrap_identity_fields({"aWa"}, measure, 10), (std::vector<std::string>{"a", "W", "a"}));
}
