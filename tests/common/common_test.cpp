/*
 * Exercises the shared helpers, one group per test. The groups are half-to-even rounding and
 * fixed-point text, conversion of UTC instants to Tokyo wall time and its formatting, and Unicode
 * filtering, normalisation, case folding and byte-bounded cutting. Further tests cover
 * depth-limited JSON reading checked against the plain library parse, and publishing a folder by a
 * rename that refuses to replace. The last test covers rewriting failure messages so that they
 * name the original files instead of their private copies. The tests share no state; the files
 * test owns a TemporaryFolder, and the last test builds its own CopyNames table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/copy_names.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/json_reading.hpp"
#include "common/rounding.hpp"
#include "common/tokyo_clock.hpp"
#include "common/unicode.hpp"

using namespace tesmira;

// Ties are decided on the double's exact binary value. 0.5, 1.5, 2.5 and 14000.5 are exact and so
// go to the even neighbour (0, 2, 2, 14000). 2.675 is stored slightly below its tie and rounds
// down to 2.67. NaN and the infinities come out as plain words.
TEST(Rounding, HalfToEvenOnTheExactBinaryValue) {
    // Each case pairs a value and a number of decimals with the exact text format_fixed must
    // return.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {14000.5, 0, "14000"},
        {2.675, 2, "2.67"},  // 2.675 is stored just below the tie
        {210.000144, 1, "210.0"},
        {3000.149, 1, "3000.1"},
        {-0.25, 1, "-0.2"},
        {std::nan(""), 1, "nan"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {-std::numeric_limits<double>::infinity(), 1, "-inf"},
    };
    // Streaming c.value after the check puts the failing input in the message, since the loop
    // otherwise does not say which case failed.
    for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
    // 297.0000833 to three decimals is 297.000, which compares equal to the double 297.0.
    EXPECT_EQ(round_half_even(297.0000833, 3), 297.0);
    // 0.12345 rounds up to 0.1235 because its binary value lies just above the tie, though
    // half-to-even on the decimal text would give 0.1234.
    EXPECT_EQ(round_half_even(0.12345, 4), 0.1235);  // stored just above the tie
    // round_to_int keeps the same rule: 612.5 goes to the even 612, 33.333 simply down, and -2.5
    // to the even -2 rather than away from zero.
    EXPECT_EQ(round_to_int(612.5), 612);
    EXPECT_EQ(round_to_int(33.333), 33);
    EXPECT_EQ(round_to_int(-2.5), -2);
}

// The fraction is printed only when it is nonzero, and then with all six microsecond digits, so 5
// µs reads .000005 rather than .5; the +09:00 offset is always appended.
TEST(TokyoClock, IsoFormDropsAZeroFractionAndCarriesTheOffset) {
    using namespace std::chrono;
    // 2026-12-09T01:11:12Z is 10:11:12 in Tokyo.
    sys_time<microseconds> instant = sys_days{year{2026} / 12 / 9} + hours{1} + minutes{11} + seconds{12};
    TokyoTime t = to_tokyo(instant);
    EXPECT_EQ(iso_format(t), "2026-12-09T10:11:12+09:00");
    EXPECT_EQ(iso_format(to_tokyo(instant + microseconds{345678})), "2026-12-09T10:11:12.345678+09:00");
    EXPECT_EQ(iso_format(to_tokyo(instant + microseconds{5})), "2026-12-09T10:11:12.000005+09:00");
    // format_time applies strftime-style fields to the Tokyo wall time, not to UTC.
    EXPECT_EQ(format_time(t, "%Y/%m/%d %H:%M:%S"), "2026/12/09 10:11:12");
    // Crossing midnight in Tokyo while it is still the previous day in UTC.
    EXPECT_EQ(format_time(to_tokyo(sys_days{year{2026} / 12 / 31} + hours{15}), "%Y%m%d_%H%M%S"), "20270101_000000");
}

// Tab, newline, carriage return, U+200B, U+FEFF, U+202E and the private-use U+E000 are all
// category C and are removed. The line separator U+2028 and the ideographic space U+3000 are
// category Z and stay.
TEST(Unicode, CategoryCIsRemovedAndOtherSeparatorsStay) {
    EXPECT_EQ(remove_category_c("a\tb\nc\rd\u200Be\uFEFFf\u202Eg\uE000h"), "abcdefgh");
    EXPECT_EQ(remove_category_c("a\u2028b\u3000c"), "a\u2028b\u3000c");
    // A byte that is not UTF-8 counts as a lone surrogate, which is category C.
    EXPECT_EQ(remove_category_c("a\xff"
                                "b"),
              "ab");
    // Invalid bytes survive a decode followed by an encode unchanged, so text that is not UTF-8 is
    // not altered by passing through the code point form.
    EXPECT_EQ(encode_utf8(decode_utf8("x\xff\xfe"
                                      "y")),
              "x\xff\xfe"
              "y");
}

// nfc composes a base letter with its combining mark into one code point. casefold is full case
// folding, so ß becomes "ss" and not just a lowercase letter. cut_utf8 limits the result to a byte
// count.
TEST(Unicode, NfcCasefoldAndCuts) {
    EXPECT_EQ(nfc("e\u0301"), "\u00e9");
    EXPECT_EQ(nfc("\u30cf\u309a"), "\u30d1");  // ハ + combining ゜ = パ
    EXPECT_EQ(casefold("Report.PDF"), "report.pdf");
    EXPECT_EQ(casefold("Stra\u00dfe"), "strasse");
    // Seven bytes hold two 3-byte characters plus one byte of the third; that partial character is
    // dropped, leaving 6 bytes.
    EXPECT_EQ(cut_utf8("あいう", 7), "あい");  // 3-byte characters are never split
    EXPECT_EQ(cut_utf8("あいう", 9), "あいう");
    EXPECT_EQ(cut_utf8("abc", 0), "");
}

// nested wraps `inside` in `depth` opening and closing brackets, so nested(3, "1") is "[[[1]]]".
TEST(JsonReading, NestingBeyondTheLimitIsRefusedBeforeItCanOverflow) {
    const auto nested = [](int depth, const std::string& inside = "") {
        return std::string(std::size_t(depth), '[') + inside + std::string(std::size_t(depth), ']');
    };
    // Exactly MAX_JSON_DEPTH levels parse and dump back to the same text. One level more throws
    // JsonTooDeep, or, with exceptions turned off, gives a discarded value like any other failed
    // parse.
    EXPECT_EQ(parse_json(nested(MAX_JSON_DEPTH, "1")).dump(), nested(MAX_JSON_DEPTH, "1"));
    EXPECT_THROW(parse_json(nested(MAX_JSON_DEPTH + 1)), JsonTooDeep);
    EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH + 1), false).is_discarded());
    // A record growing past a deep member copied it, recursively, and overflowed the stack.
    EXPECT_THROW(parse_json(R"({"deep": )" + nested(100000) + R"(, "next": 1})"), JsonTooDeep);
    // A truncated object is an ordinary syntax error. It throws the library's parse_error, not
    // JsonTooDeep, and gives a discarded value when exceptions are off.
    EXPECT_THROW(parse_json(R"({"dpi": 1)"), Json::parse_error);
    EXPECT_TRUE(parse_json(R"({"dpi": 1)", false).is_discarded());
    // The dump shows members in the order they were read ("b" before "a") and without spaces.
    EXPECT_EQ(parse_json(R"({"b": 1, "a": [true, {"c": null}]})").dump(), R"({"b":1,"a":[true,{"c":null}]})");
}

// parse_json must agree with Json::parse on every text, both in the value it gives and in the
// exact error message it throws. Empty, trailing-content, comment, lone-surrogate and
// out-of-range-number inputs are included so that the refusals are compared too.
TEST(JsonReading, ReadsAndRefusesExactlyAsThePlainParse) {
    std::string records = "[";
    // Two thousand records in one array make a long text that is still only two levels deep, so it
    // must not be refused for depth.
    for (int i = 0; i < 2000; ++i) records += (i ? "," : "") + std::string(R"({"page": )") + std::to_string(i) + "}";
    records += "]";
    // Valid texts give the same value; invalid ones the same refusal, with or without exceptions.
    const std::vector<std::string> texts = {records,
                                            R"({"pad": [{"a": {"b": []}}, {}], "s": {"dpi": 200}})",
                                            R"("text")",
                                            "12.5",
                                            "null",
                                            R"("\u00e9")",
                                            "",
                                            "   ",
                                            R"({"a": 1} {"b": 2})",
                                            R"({"a": 1}])",
                                            "[1,]",
                                            R"({"a" 1})",
                                            "[1] // note",
                                            R"("\ud800")",
                                            "[1e999]"};
    for (const std::string& text : texts) {
        // Failures are labelled with the first 40 characters of the text, which keeps the
        // 2000-record case readable.
        SCOPED_TRACE(text.substr(0, 40));
        // With no callback and exceptions turned off, a failed parse yields a discarded value
        // instead of throwing.
        const Json plain = Json::parse(text, nullptr, false);
        const Json read = parse_json(text, false);
        EXPECT_EQ(read.is_discarded(), plain.is_discarded());
        if (!plain.is_discarded()) {
            EXPECT_EQ(read.dump(), plain.dump());
        }
        // Both strings stay empty when a parse succeeds, so their equality also confirms that both
        // accepted the text.
        std::string plain_error, read_error;
        try {
            // The parsed value is thrown away; only whether the call throws, and with what
            // message, matters here.
            std::ignore = Json::parse(text);
        } catch (const Json::exception& e) {
            plain_error = e.what();
        }
        try {
            std::ignore = parse_json(text);
        } catch (const Json::exception& e) {
            read_error = e.what();
        }
        EXPECT_EQ(read_error, plain_error);
    }
}

// rename_no_replace must refuse with file_exists when the target name is taken, even by an empty
// folder, and must leave the source untouched. Once the name is free it moves the folder with its
// contents.
TEST(Files, PublishingNeverReplacesAnExistingName) {
    namespace fs = std::filesystem;
    // TemporaryFolder creates a fresh folder whose name starts with the given prefix, and remove()
    // deletes it with its contents.
    tesmira::TemporaryFolder temp("tesmira-files-test-");
    const fs::path partial = temp.path() / ".partial", final_name = temp.path() / "final";
    fs::create_directory(partial);
    tesmira::write_text_file(partial / "result.pdf", "pdf");
    fs::create_directory(final_name);  // empty: a plain rename would replace it silently
    try {
        tesmira::rename_no_replace(partial, final_name);
        ADD_FAILURE() << "renamed over an existing folder";
    } catch (const fs::filesystem_error& error) {
        // The error code must be exactly file_exists, so callers can tell a taken name apart from
        // other rename failures.
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    // The refused rename moved nothing: the result still sits in the partial folder.
    EXPECT_TRUE(fs::exists(partial / "result.pdf"));
    fs::remove(final_name);
    tesmira::rename_no_replace(partial, final_name);
    EXPECT_TRUE(fs::exists(final_name / "result.pdf"));

    // The path is copied before remove() so that the folder's absence can be checked afterwards.
    const fs::path folder = temp.path();
    temp.remove();
    EXPECT_FALSE(fs::exists(folder));
}

// A failure that names a private copy names the file it was made from; the rest of the
// message and every failure that names no copy stay as they were.
TEST(CopyNames, MessagesNameTheOriginalsInsteadOfTheCopies) {
    namespace fs = std::filesystem;
    // a.pdf is a prefix of a.pdf.pdf. The longer copy path must therefore be matched whole, rather
    // than rewritten as a.pdf's original followed by ".pdf".
    CopyNames copies;
    copies.add("/tmp/t-1/after/a.pdf", "/home/u/新/a.pdf");
    copies.add("/tmp/t-1/after/a.pdf.pdf", "/home/u/新/a.pdf.pdf");
    copies.add("/tmp/t-1/before/a.pdf", "/archive/versions/0123.pdf");
    // outcome runs a failure through copies.run and reports which kind of exception came out, with
    // its text. UserError and AlreadyExistsError are caught before std::exception so that each
    // keeps its own label. The "termination" case passes only if TerminationRequested escapes the
    // std::exception handler.
    const auto outcome = [&](const std::function<void()>& failure) -> std::string {
        try {
            copies.run(failure);
        } catch (const UserError& error) {
            return std::string("refusal: ") + error.what();
        } catch (const AlreadyExistsError& error) {
            return std::string("exists: ") + error.what();
        } catch (const std::exception& error) {
            return std::string("library: ") + error.what();
        } catch (const TerminationRequested&) {
            return "termination";
        }
        return "done";
    };
    const struct {
        std::function<void()> failure;
        std::string outcome;
    } cases[] = {
        {[] { throw std::runtime_error("/tmp/t-1/after/a.pdf: unable to find trailer dictionary"); },
         "library: /home/u/新/a.pdf: unable to find trailer dictionary"},
        {[] { throw std::runtime_error("/tmp/t-1/after/a.pdf.pdf (offset 9): bad"); },
         "library: /home/u/新/a.pdf.pdf (offset 9): bad"},
        {[] { throw UserError("a.pdf: /tmp/t-1/before/a.pdf: damaged"); },
         "refusal: a.pdf: /archive/versions/0123.pdf: damaged"},
        {[] {
             // Both paths of a filesystem_error are rewritten, including where they appear inside
             // its composed what() text.
             throw fs::filesystem_error("cannot read",
                                        "/tmp/t-1/before/a.pdf",
                                        "/tmp/t-1/after/a.pdf",
                                        std::make_error_code(std::errc::io_error));
         },
         "library: filesystem error: cannot read: Input/output error [/archive/versions/0123.pdf] [/home/u/新/a.pdf]"},
        {[] { throw std::runtime_error("/tmp/t-1/after/result.png: cannot write"); },
         "library: /tmp/t-1/after/result.png: cannot write"},
        {[] { throw AlreadyExistsError("保存先が既に存在します。もう一度実行してください。"); },
         "exists: 保存先が既に存在します。もう一度実行してください。"},
        {[] { throw TerminationRequested(); }, "termination"},
        {[] {}, "done"},
    };
    // An unregistered path such as result.png passes through unchanged, and so do messages naming
    // no path; an exception's kind is kept in every case.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.failure), c.outcome);
    // run returns whatever the callable returns.
    EXPECT_EQ(copies.run([] { return 7; }), 7);
}
