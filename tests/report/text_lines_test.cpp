// Report text broken into lines as Japanese is set.
#include <gtest/gtest.h>

#include "report/report_font.hpp"
#include "report/text_lines.hpp"

namespace tesmira::report {

TEST(TextLines, BreaksJapaneseAnywhereKeepsLatinWordsAndHangsClosingMarks) {
    const ReportFont font;
    // Full-width characters are one em wide: a column of 5 ems holds five.
    const double size = 10, five = 5 * size;
    const struct {
        const char* what;
        const char* text;
        double width;
        std::vector<std::string> lines;
    } cases[] = {
        {"kana and kanji", "あいうえおかきくけこさし", five, {"あいうえお", "かきくけこ", "さし"}},
        {"a closing mark hangs", "あいうえお。かき", five, {"あいうえお。", "かき"}},
        {"a Latin word goes whole to the next line", "価格 premium", five, {"価格", "premium"}},
        {"line feeds and tabs", "一行目\r\n二\t行目\n\n四", five, {"一行目", "二 行目", "", "四"}},
        {"control characters dropped", "あ\x01い", five, {"あい"}},
        {"nothing", "", five, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, size, c.width, font), c.lines) << c.what;
    // A character the face lacks shows as the geta mark, never as an empty box.
    EXPECT_EQ(font.shown(U'\U0001F600'), U'〓');
    EXPECT_EQ(font.shown(U'検'), U'検');
}

}  // namespace tesmira::report
