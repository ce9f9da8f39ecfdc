/*
 * Checks parse_command_line, which reads the worker's arguments as Python's argparse would. It
 * accepts unique prefixes of long options, lets the last occurrence of an option win, and refuses
 * bad input with exit status 2 and usage on standard error. Help goes to standard output with
 * status 0, and arguments beginning with a dash are classified by argparse's rules. A ParseOutcome
 * carries either the parsed command line or an exit status with output and error text. The file
 * also checks event_line, which writes one JSON event per line: the event name comes first, then
 * the members in insertion order, with Python's ", " and ": " separators.
 */
#include <gtest/gtest.h>

#include "conductor/command_line.hpp"
#include "conductor/events.hpp"

using tesmira::Json;
using tesmira::conductor::parse_command_line;

namespace {

// The program name given here begins every usage text, so the checks below look for "usage:
// TesmiraWorker".
tesmira::conductor::ParseOutcome parse(std::vector<std::string> arguments) {
    return parse_command_line("TesmiraWorker", arguments);
}

}  // namespace

// --out, --archive-m, --proj and --bef are unique prefixes of long options. The second --before
// replaces the first list (o.pdf is gone) instead of adding to it, and --settings-json=... carries
// its value in the same argument.
TEST(CommandLine, ReadsTheOptionsWithPrefixesAndLastOccurrence) {
    auto outcome = parse({"--after",
                          "n1.pdf",
                          "n2.pdf",
                          "--out",
                          "/tmp/out",
                          "--before",
                          "o.pdf",
                          "--before",
                          "p.pdf",
                          "q.pdf",
                          "--settings-json={\"dpi\": 200}",
                          "--archive-m",
                          "register",
                          "--proj",
                          "abc"});
    ASSERT_TRUE(outcome.command_line);
    const auto& line = *outcome.command_line;
    EXPECT_EQ(line.after, (std::vector<std::string>{"n1.pdf", "n2.pdf"}));
    EXPECT_EQ(line.before, (std::vector<std::string>{"p.pdf", "q.pdf"}));
    EXPECT_EQ(line.output_root, "/tmp/out");
    EXPECT_EQ(line.settings_json, "{\"dpi\": 200}");
    EXPECT_EQ(line.archive_mode, "register");
    EXPECT_EQ(line.project_id, "abc");
    // archive_root is an optional that stays empty when the option is not given.
    EXPECT_FALSE(line.archive_root);

    // Only --output-root is required; settings default to the text "{}" and the before list to
    // empty.
    auto defaults = parse({"--output-root", "/tmp"});
    ASSERT_TRUE(defaults.command_line);
    EXPECT_EQ(defaults.command_line->settings_json, "{}");
    EXPECT_TRUE(defaults.command_line->before.empty());
}

// The refusals cover a missing --output-root, an option without its value, "--archive" matching
// two options, "delete" not being a choice, a stray positional, an unknown option, and --before
// with no value. In the last case the following option does not count as a value.
TEST(CommandLine, RefusalsExitWithStatusTwoAndUsageOnStandardError) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--after", "a.pdf"},
        {"--output-root"},
        {"--output-root", "/tmp", "--archive", "compare"},
        {"--output-root", "/tmp", "--archive-mode", "delete"},
        {"--output-root", "/tmp", "stray"},
        {"--output-root", "/tmp", "--unknown", "x"},
        {"--output-root", "/tmp", "--before"},
        {"--output-root", "/tmp", "--before", "--after", "x.pdf"},
    };
    for (const auto& arguments : refused) {
        auto outcome = parse(arguments);
        EXPECT_FALSE(outcome.command_line);
        EXPECT_EQ(outcome.exit_status, 2);
        EXPECT_TRUE(outcome.output.empty());
        // rfind with position 0 matches only at the start, so this checks that the error begins
        // with the usage line.
        EXPECT_EQ(outcome.error.rfind("usage: TesmiraWorker", 0), 0u) << outcome.error;
    }
    EXPECT_NE(parse({"--output-root", "/tmp", "--archive", "x"}).error.find("ambiguous option: --archive"),
              std::string::npos);
}

// "--he" is a unique prefix of --help and works like the full flag.
TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
    for (const char* flag : {"-h", "--help", "--he"}) {
        auto outcome = parse({flag});
        EXPECT_FALSE(outcome.command_line);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.output.rfind("usage: TesmiraWorker", 0), 0u);
        EXPECT_NE(outcome.output.find("--archive-mode {compare,register}"), std::string::npos);
        EXPECT_TRUE(outcome.error.empty());
    }
}

// An argument that begins with "-" is a value when it names no option and is a negative
// number or holds a space; every argument is read before any is acted on, so an ambiguous
// option is refused even after "-h"; after "--" every argument is a value.
TEST(CommandLine, ArgumentsBeginningWithADashAreReadAsTheStandardParserReadsThem) {
    // summary reduces an outcome to "help", to the refusal text after "error: ", or to the parsed
    // paths in brackets, so that spaces and leading dashes stay visible.
    const auto summary = [](const tesmira::conductor::ParseOutcome& outcome) -> std::string {
        if (outcome.exit_status == 0 && !outcome.command_line) return "help";
        if (outcome.exit_status == 2) return "refused: " + outcome.error.substr(outcome.error.find("error: ") + 7);
        const auto& line = *outcome.command_line;
        std::string text = "before";
        for (const std::string& path : line.before) text += " [" + path + "]";
        return text + " output [" + line.output_root + "] settings [" + line.settings_json + "]";
    };
    // "-5", "-0.5" and "-.5" are negative numbers and so are values. "-a.pdf" and "-1." are not,
    // so they are read as options and leave --before's list empty. "-h x" begins with the short
    // option -h and so leaves --settings-json without its value. After "-h", unknown options are
    // not reported because help ends the parse, but an ambiguous prefix is refused while the
    // arguments are classified.
    const struct {
        std::vector<std::string> arguments;
        std::string parsed;  // the summary, "help", or "refused: " and the start of the refusal
    } cases[] = {
        {{"--output-root", "/o", "--settings-json", "- 1"}, "before output [/o] settings [- 1]"},
        {{"--before", "-a b.pdf", "c.pdf", "--output-root", "-o x"},
         "before [-a b.pdf] [c.pdf] output [-o x] settings [{}]"},
        {{"--out", "/o", "--bef", "-5", "-0.5", "-.5"}, "before [-5] [-0.5] [-.5] output [/o] settings [{}]"},
        {{"--output-root", "/o", "--before", "-a.pdf"}, "refused: argument --before: expected at least one"},
        {{"--output-root", "/o", "--before", "-1.", "x.pdf"}, "refused: argument --before: expected at least one"},
        {{"--output-root", "/o", "--settings-json", "-h x"}, "refused: argument --settings-json: expected one"},
        {{"-h", "--archive", "x"}, "refused: ambiguous option: --archive could match --archive-mode, --archive-root"},
        {{"-h", "--arch=compare", "--output-root", "/o"}, "refused: ambiguous option: --arch=compare"},
        {{"-hx"}, "refused: argument -h/--help: ignored explicit argument 'x'"},
        {{"--output-root", "/o", "-h", "--unknown", "-a"}, "help"},
        {{"--output-root", "/o", "--before", "--", "a.pdf"}, "refused: argument --before: expected at least one"},
        {{"--output-root", "/o", "--", "--before"}, "refused: unrecognized arguments: -- --before"},
        {{"-h", "--", "--archive"}, "help"},
    };
    // Only the start of each result is compared, so a refusal may go on, for example to list the
    // options an ambiguous prefix matched.
    for (const auto& c : cases) {
        const std::string parsed = summary(parse(c.arguments));
        EXPECT_EQ(parsed.substr(0, c.parsed.size()), c.parsed) << c.arguments.front() << " ... " << c.arguments.back();
    }
}

TEST(Events, OneLineInCallOrderWithPythonSeparators) {
    using tesmira::conductor::event_line;
    EXPECT_EQ(event_line("progress", Json{{"page", 3}, {"total", 10}}),
              R"({"event": "progress", "page": 3, "total": 10})");
    EXPECT_EQ(event_line("error", Json{{"message", "保存版の案件を選択してください。"}}),
              "{\"event\": \"error\", \"message\": \"保存版の案件を選択してください。\"}");
    EXPECT_EQ(event_line("error", Json{{"message", "同名の相手が見つかりません。\n変更前だけ: a.pdf"}}),
              "{\"event\": \"error\", \"message\": \"同名の相手が見つかりません。\\n変更前だけ: a.pdf\"}");
    // Members set one by one keep that order (total before files) rather than being sorted.
    Json start;
    start["total"] = 5;
    start["files"] = 2;
    EXPECT_EQ(event_line("start", start), R"({"event": "start", "total": 5, "files": 2})");
    Json values;
    values["float"] = 100.0;
    values["small"] = 1e-05;
    values["list"] = Json::array({1, Json::array(), Json::object()});
    values["none"] = nullptr;
    EXPECT_EQ(event_line("x", values),
              R"({"event": "x", "float": 100.0, "small": 1e-05, "list": [1, [], {}], "none": null})");
    // Commas, colons and brackets in texts stay as they are, also after an escaped quote.
    Json texts;
    // The separators go only between tokens, never inside strings, even after an escaped quote.
    texts["text"] = "x, y: z {[";
    texts["quote"] = "say \"a, b\": c";
    texts["nested"] = Json{{"h", Json::array({Json{{"i", "j"}}, Json::array()})}};
    EXPECT_EQ(event_line("x", texts),
              R"({"event": "x", "text": "x, y: z {[", "quote": "say \"a, b\": c", "nested": {"h": [{"i": "j"}, []]}})");
}
