/*
 * Turns a SettingValues array into its JSON record, one key per SETTINGS entry in table order,
 * with flags as booleans and the rest as integers.
 */
#include "common/settings_schema.hpp"

namespace tesmira {

Json settings_record(const SettingValues& values) {
    Json record;
    for (std::size_t i = 0; i < SETTINGS.size(); ++i) {
        if (SETTINGS[i].type == SettingType::flag)
            record[SETTINGS[i].key] = values[i] != 0;
        else
            record[SETTINGS[i].key] = values[i];
    }
    return record;
}

}  // namespace tesmira
