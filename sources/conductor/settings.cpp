#include "conductor/settings.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "common/errors.hpp"
#include "common/settings_schema.hpp"

namespace tesmira::conductor {
namespace {

// Refuses a value the setting does not take.
void check(const Setting& setting, const Json& value) {
    switch (setting.type) {
        case SettingType::number: {
            // Integers only: neither booleans nor floating-point numbers, even integral ones.
            const std::optional<std::int64_t> v = signed_integer(value);
            if (!v || !setting.accepts(*v)) throw UserError(std::string("設定が範囲外です: ") + setting.key);
            return;
        }
        case SettingType::resolution:
            // Any number equal to one of them, which stays as it was given (300.0 stays 300.0).
            if (!value.is_number() || std::none_of(RESOLUTIONS.begin(), RESOLUTIONS.end(), [&](std::int64_t known) {
                    return value.get<double>() == double(known);
                }))
                throw UserError("解像度を確認してください。");
            return;
        case SettingType::flag:
            if (!value.is_boolean()) throw UserError(std::string("設定が不正です: ") + setting.key);
            return;
    }
}

}  // namespace

const Json& DEFAULTS() {
    static const Json defaults = settings_record(DEFAULT_VALUES);
    return defaults;
}

Json normalized_settings(const Json& values) {
    if (!values.is_object()) throw UserError("設定の形式が不正です。");
    Json result = DEFAULTS();
    for (const auto& [key, value] : values.items())
        if (result.contains(key)) result[key] = value;
    // The numbers first, then the resolution, then the flags: the first fault in that order is told.
    for (const SettingType type : {SettingType::number, SettingType::resolution, SettingType::flag})
        for (const Setting& setting : SETTINGS)
            if (setting.type == type) check(setting, result[setting.key]);
    return result;
}

}  // namespace tesmira::conductor
