#pragma once
// The seven comparison settings, each described once in SETTINGS: its key, type, default and
// values, the words the settings window, the report and the window's summary show for it, and
// its option of `tesmira-compare`. The worker's defaults and checks, the page settings, the
// application's store and settings window, and both command lines and their help are built
// from the table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.hpp"

namespace tesmira {

// Whole numbers from `low` to `high`, both included.
struct SettingRange {
    std::int64_t low, high;
    constexpr bool contains(std::int64_t value) const { return value >= low && value <= high; }
};

// The resolutions a page is rendered at, in dpi, ascending.
inline constexpr std::array<std::int64_t, 3> RESOLUTIONS{144, 200, 300};

enum class SettingType {
    resolution,  // one of RESOLUTIONS
    number,      // a whole number within the setting's range
    flag,        // true or false
};

// One comparison setting. The texts are literals; what a setting's type has no use for stays empty.
struct Setting {
    const char* key;  // in the settings record, whose key order is the table's
    SettingType type;
    std::int64_t default_value;  // a flag's is 0 or 1
    SettingRange range{};        // a number's values
    // The settings window: a number's row and a resolution's ("色差の許容値", followed by
    // "（0〜255）" for a number), or a flag's check box.
    const char* label;
    const char* unit = "";  // after a value and a range: "％", "px", " dpi" (with its space)
    const char* control;    // the window's control's object name, which tests find it by
    // A flag's words in the report and the window's summary, when on and when off.
    const char* on_text = "";
    const char* off_text = "";
    // `tesmira-compare`: a number's option takes its value ("--border N"); a flag's sets the
    // value other than its default ("--no-stamp").
    const char* option;
    const char* option_help;  // its line of the help, before the values and default of a number

    // Whether `value` is one of the setting's values: one of RESOLUTIONS, a number within its
    // range, a flag's 0 or 1.
    constexpr bool accepts(std::int64_t value) const {
        switch (type) {
            case SettingType::resolution:
                for (const std::int64_t known : RESOLUTIONS)
                    if (value == known) return true;
                return false;
            case SettingType::number:
                return range.contains(value);
            case SettingType::flag:
                return value == 0 || value == 1;
        }
        return false;
    }
};

// In the settings record's order: the resolution, then the numbers, then the flags, which is
// also the order of the settings window's controls and of their storing.
inline constexpr std::array<Setting, 7> SETTINGS{{
    {.key = "dpi",
     .type = SettingType::resolution,
     .default_value = 300,
     .label = "画像化の解像度",
     .unit = " dpi",
     .control = "resolutionCombo",
     .option = "--dpi",
     .option_help = "render at N dpi"},
    {.key = "tolerance",
     .type = SettingType::number,
     .default_value = 1,
     .range = {0, 255},
     .label = "色差の許容値",
     .control = "toleranceEdit",
     .option = "--tolerance",
     .option_help = "colour difference taken as no change"},
    {.key = "opacity",
     .type = SettingType::number,
     .default_value = 10,
     .range = {0, 100},
     .label = "背景の濃さ",
     .unit = "％",
     .control = "opacityEdit",
     .option = "--opacity",
     .option_help = "percent of the faded new page behind the outlines"},
    {.key = "border",
     .type = SettingType::number,
     .default_value = 2,
     .range = {1, 6},
     .label = "赤い輪郭線",
     .unit = "px",
     .control = "borderEdit",
     .option = "--border",
     .option_help = "outline width in pixels"},
    {.key = "stamp",
     .type = SettingType::flag,
     .default_value = 1,
     .label = "てすみらの刻印（ロゴ）を入れる",
     .control = "stampCheck",
     .on_text = "刻印あり",
     .off_text = "刻印なし",
     .option = "--no-stamp",
     .option_help = "leave the stamp out of the information band"},
    {.key = "tiny_markers",
     .type = SettingType::flag,
     .default_value = 0,
     .label = "極小差分の補助矩形（試験）",
     .control = "tinyMarkersCheck",
     .on_text = "極小差分の補助矩形 あり",
     .off_text = "極小差分の補助矩形 なし",
     .option = "--tiny-markers",
     .option_help = "mark tiny changes with a marker of their own"},
    {.key = "grain",  // the noise pass
     .type = SettingType::flag,
     .default_value = 0,
     .label = "配置画像のノイズ軽減（試験）",
     .control = "noiseCheck",
     .on_text = "配置画像のノイズ軽減 あり",
     .off_text = "配置画像のノイズ軽減 なし",
     .option = "--noise",
     .option_help = "suppress image noise (also keeps a strict result of every pixel)"},
}};

// The position of the setting `key` in SETTINGS; an unknown key does not compile.
consteval std::size_t setting_index(std::string_view key) {
    for (std::size_t i = 0; i < SETTINGS.size(); ++i)
        if (key == SETTINGS[i].key) return i;
    throw "no such setting";
}

// The setting `key`; an unknown key does not compile.
consteval const Setting& setting(std::string_view key) { return SETTINGS[setting_index(key)]; }

// A value for every setting, in the table's order; a flag's is 0 or 1.
using SettingValues = std::array<std::int64_t, SETTINGS.size()>;

inline constexpr SettingValues DEFAULT_VALUES = [] {
    SettingValues values{};
    for (std::size_t i = 0; i < SETTINGS.size(); ++i) values[i] = SETTINGS[i].default_value;
    return values;
}();

// The settings as their JSON record holds them, in the table's key order: the flags as
// booleans, the others as integers.
Json settings_record(const SettingValues& values);

}  // namespace tesmira
