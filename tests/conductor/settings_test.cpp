/*
 * Checks the settings record a worker receives and the options of tesmira-compare against one
 * table. normalized_settings fills in defaults, drops unknown keys and refuses bad values with a
 * message. The refusal helper turns a call into that message, or NO_REFUSAL when the record
 * passes. The table tests walk SETTINGS and require the worker's check, the compare parser and the
 * compare help to agree on each setting's default, bounds and wording.
 */
#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "common/settings_schema.hpp"
#include "conductor/command_line.hpp"
#include "conductor/compare_command_line.hpp"
#include "conductor/settings.hpp"
#include "fixtures/refusal.hpp"

using tesmira::Json;
using tesmira::conductor::DEFAULTS;
using tesmira::conductor::normalized_settings;

namespace {

// The normalized record is thrown away; only whether the call refuses, and with what message, is
// compared.
std::string refusal(const Json& values) {
    return tesmira::fixtures::refusal([&] { normalized_settings(values); });
}

}  // namespace

// Besides the defaults, the expected dump fixes the order of the keys. An unknown key such as
// extra is dropped, not refused.
TEST(Settings, DefaultsFillInAndUnknownKeysGo) {
    EXPECT_EQ(normalized_settings(Json::object()).dump(),
              R"({"dpi":300,"tolerance":1,"opacity":10,"border":2,"stamp":true,"tiny_markers":false,"grain":false})");
    const Json mixed = normalized_settings(Json::parse(R"({"grain": true, "dpi": 200, "extra": 1})"));
    EXPECT_EQ(mixed.dump(),
              R"({"dpi":200,"tolerance":1,"opacity":10,"border":2,"stamp":true,"tiny_markers":false,"grain":true})");
    // Normalizing is idempotent: a record that has already been normalized comes back equal.
    EXPECT_EQ(normalized_settings(mixed), mixed);
    // A dpi written as 300.0 passes and keeps its floating form, while a tolerance of 1.0 is
    // refused below, so dpi is not held to whole-number JSON the way the ranged settings are.
    EXPECT_EQ(normalized_settings(Json::parse(R"({"dpi": 300.0})"))["dpi"].dump(), "300.0");
    // Every setting of the record is checked: a text where it wants a number or a boolean is refused.
    for (const auto& setting : DEFAULTS().items())
        EXPECT_NE(refusal({{setting.key(), "text"}}), tesmira::fixtures::NO_REFUSAL) << setting.key();
}

// Every non-object gets the format message. The bounds shown are tolerance 0 to 255, opacity 0 to
// 100 and border 1 to 6, with true and 1.0 refused as out of range. The last three cases hold two
// bad settings each: tolerance is reported ahead of a dpi written before it, opacity before
// border, and dpi before stamp.
TEST(Settings, RefusalsInTheirOrder) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"[1]", "設定の形式が不正です。"},
        {"12", "設定の形式が不正です。"},
        {"\"text\"", "設定の形式が不正です。"},
        {"null", "設定の形式が不正です。"},
        {R"({"tolerance": 255, "border": 1})", tesmira::fixtures::NO_REFUSAL},
        {R"({"border": 6, "opacity": 0})", tesmira::fixtures::NO_REFUSAL},
        {R"({"tolerance": 256})", "設定が範囲外です: tolerance"},
        {R"({"tolerance": -1})", "設定が範囲外です: tolerance"},
        {R"({"tolerance": true})", "設定が範囲外です: tolerance"},
        {R"({"tolerance": 1.0})", "設定が範囲外です: tolerance"},
        {R"({"opacity": 101})", "設定が範囲外です: opacity"},
        {R"({"border": 0})", "設定が範囲外です: border"},
        {R"({"border": 7})", "設定が範囲外です: border"},
        {R"({"dpi": 150})", "解像度を確認してください。"},
        {R"({"dpi": "300"})", "解像度を確認してください。"},
        {R"({"dpi": true})", "解像度を確認してください。"},
        {R"({"stamp": 1})", "設定が不正です: stamp"},
        {R"({"grain": "true"})", "設定が不正です: grain"},
        {R"({"tiny_markers": null})", "設定が不正です: tiny_markers"},
        {R"({"dpi": 1, "tolerance": -1})", "設定が範囲外です: tolerance"},
        {R"({"opacity": 101, "border": 0})", "設定が範囲外です: opacity"},
        {R"({"dpi": 1, "stamp": 0})", "解像度を確認してください。"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(Json::parse(c.json)), c.message) << c.json;
}

// The worker's checks and tesmira-compare's options take every setting's values from the one
// table: each is accepted at its bounds and refused just beyond them, in the words of its type.
TEST(SettingsTable, WorkerAndCompareEnforceTheTablesValues) {
    using namespace tesmira;
    // Appends two PDF paths after the options, so that each call differs only in its options.
    const auto compared = [](const std::vector<std::string>& options) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"old.pdf", "new.pdf"});
        return conductor::parse_compare_command_line("tesmira-compare", arguments);
    };
    const auto record = [](const char* key, const Json& value) {
        Json values;
        values[key] = value;
        return values;
    };
    for (const Setting& setting : SETTINGS) {
        SCOPED_TRACE(setting.key);
        // The table stores every default as a number; a flag's default is compared as the boolean
        // it stands for, nonzero meaning true.
        EXPECT_EQ(DEFAULTS().at(setting.key),
                  setting.type == SettingType::flag ? Json(setting.default_value != 0) : Json(setting.default_value));
        // Flags take only JSON booleans: the number 1 is refused with the not-valid message, not
        // the range message.
        if (setting.type == SettingType::flag) {
            for (const bool value : {false, true})
                EXPECT_EQ(normalized_settings(record(setting.key, value)).at(setting.key), value);
            EXPECT_EQ(refusal(record(setting.key, 1)), std::string("設定が不正です: ") + setting.key);
            // The option sets the value that is not the default.
            const auto parsed = compared({setting.option});
            ASSERT_TRUE(parsed.command_line) << parsed.error;
            // For stamp, whose default is true, the option yields a record holding stamp false and
            // nothing else.
            EXPECT_EQ(parsed.command_line->settings, record(setting.key, setting.default_value == 0));
            continue;
        }
        const bool resolution = setting.type == SettingType::resolution;
        // Ranged settings are taken at both bounds and refused one past each: for tolerance, 0 and
        // 255 are taken and -1 and 256 refused.
        std::vector<std::int64_t> taken{setting.range.low, setting.range.high},
            refused{setting.range.low - 1, setting.range.high + 1};
        // Resolutions are a list, not a range: every listed value is taken, and the refused values
        // fall just beside the first and past the last, which is 143, 145 and 301 for the list the
        // help names.
        if (resolution) {
            taken.assign(RESOLUTIONS.begin(), RESOLUTIONS.end());
            refused = {RESOLUTIONS.front() - 1, RESOLUTIONS.front() + 1, RESOLUTIONS.back() + 1};
        }
        for (const std::int64_t value : taken) {
            EXPECT_EQ(normalized_settings(record(setting.key, value)).at(setting.key), value);
            const auto parsed = compared({setting.option, std::to_string(value)});
            ASSERT_TRUE(parsed.command_line) << value << ": " << parsed.error;
            EXPECT_EQ(parsed.command_line->settings, record(setting.key, value));
        }
        // The same wording of the accepted values is looked for in the parser's error and in the
        // help line.
        const std::string values =
            resolution ? "144, 200 or 300"
                       : std::to_string(setting.range.low) + " to " + std::to_string(setting.range.high);
        for (const std::int64_t value : refused) {
            SCOPED_TRACE(value);
            EXPECT_EQ(refusal(record(setting.key, value)),
                      resolution ? std::string("解像度を確認してください。")
                                 : std::string("設定が範囲外です: ") + setting.key);
            const auto parsed = compared({setting.option, std::to_string(value)});
            // A refused option ends the parse with exit status 2 and an error line saying the
            // option must be one of the values, or a whole number from the low to the high bound
            // for ranges.
            EXPECT_EQ(parsed.exit_status, 2);
            EXPECT_NE(parsed.error.find(std::string("error: option ") + setting.option + " must be " +
                                        (resolution ? "" : "a whole number from ") + values + "\n"),
                      std::string::npos)
                << parsed.error;
        }
        // The help names the same values and the default.
        EXPECT_NE(conductor::compare_help("tesmira-compare")
                      .find(values + " (default " + std::to_string(setting.default_value) + ")\n"),
                  std::string::npos);
    }
}

// The settings' lines of both helps, byte for byte.
TEST(SettingsTable, HelpLinesOfTheSettings) {
    // The block runs from the option before the settings to the one after them, so it also pins
    // where the settings stand among the options.
    const std::string compare = tesmira::conductor::compare_help("tesmira-compare");
    EXPECT_NE(
        compare.find("  --no-progress     never show it (it is shown on a terminal unless --quiet)\n"
                     "  --dpi N           render at N dpi: 144, 200 or 300 (default 300)\n"
                     "  --tolerance N     colour difference taken as no change, 0 to 255 (default 1)\n"
                     "  --opacity N       percent of the faded new page behind the outlines, 0 to 100 (default 10)\n"
                     "  --border N        outline width in pixels, 1 to 6 (default 2)\n"
                     "  --tiny-markers    mark tiny changes with a marker of their own\n"
                     "  --noise           suppress image noise (also keeps a strict result of every pixel)\n"
                     "  --no-stamp        leave the stamp out of the information band\n"
                     "  -h, --help        show this help and exit\n"),
        std::string::npos)
        << compare;
    // The worker's help comes back as the output of parsing --help and must name every key of the
    // settings record.
    const std::string worker = tesmira::conductor::parse_command_line("TesmiraWorker", {"--help"}).output;
    EXPECT_NE(worker.find("  --settings-json SETTINGS_JSON\n      the comparison settings as a JSON record (dpi, "
                          "tolerance, opacity, border, stamp, tiny_markers, grain)\n"),
              std::string::npos)
        << worker;
}
