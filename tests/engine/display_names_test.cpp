#include <gtest/gtest.h>

#include "common/unicode.hpp"
#include "engine/display_names.hpp"

using tesmira::Json;
using tesmira::engine::display_filename;

TEST(DisplayFilename, KeepsThePrintableLastComponent) {
    struct Case {
        Json value;
        std::string expected;
    } cases[] = {
        {"/Users/a/Desktop/案件/表紙.pdf", "表紙.pdf"},
        {"C:\\jobs\\2026\\cover.pdf", "cover.pdf"},
        {"C:\\jobs/mixed\\name.pdf", "name.pdf"},
        {"folder/", "before.pdf"},
        {Json(), "before.pdf"},
        {"", "before.pdf"},
        {"a\tb\nc\rd\u200Be\uFEFFf\u202Eg\uE000h.pdf", "abcdefgh.pdf"},
        {"line\u2028sep\u3000wide.pdf", "line\u2028sep\u3000wide.pdf"},
        {"\u200B\u202E\t", "before.pdf"},
        {"Cafe\u0301 File.PDF", "Cafe\u0301 File.PDF"},  // nothing is normalised
        {12, "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(display_filename(c.value, "before.pdf"), c.expected) << c.value.dump();
    // A name that is not UTF-8 shows as the desktop shows it: each such byte as U+FFFD.
    EXPECT_EQ(display_filename(std::string_view("/in/\x8c\x9f\x94\xc5.pdf"), "before.pdf"),
              "\uFFFD\uFFFD\uFFFD\uFFFD.pdf");

    std::string long_name;
    for (int i = 0; i < 300; ++i) long_name += "名";
    EXPECT_EQ(tesmira::decode_utf8(display_filename(Json(long_name), "x")).size(), 255u);
    // An empty value cleans the fallback; a fallback that cleans to nothing is returned as it is.
    EXPECT_EQ(display_filename(Json(""), "a/b\t.pdf"), "b.pdf");
    EXPECT_EQ(display_filename(Json(""), "a/\t"), "a/\t");
}
