#pragma once
// The seven comparison settings, kept in the user's configuration folder so that they
// survive from one launch to the next.

#include <QObject>
#include <QString>

#include "common/json.hpp"
#include "common/settings_schema.hpp"

namespace tesmira::app {

class ProofSettings : public QObject {
    Q_OBJECT

public:
    // Loads the stored record (see settingsFile()); what is missing or malformed takes its
    // default, key by key. Nothing is written until a setting is assigned.
    explicit ProofSettings(QObject* parent = nullptr);

    // The value of SETTINGS[index]; a flag's is 0 or 1.
    qint64 value(std::size_t index) const { return values_.at(index); }
    qint64 dpi() const { return values_[setting_index("dpi")]; }
    qint64 tolerance() const { return values_[setting_index("tolerance")]; }
    qint64 opacity() const { return values_[setting_index("opacity")]; }
    qint64 border() const { return values_[setting_index("border")]; }
    bool stamp() const { return values_[setting_index("stamp")] != 0; }
    bool tinyMarkers() const { return values_[setting_index("tiny_markers")] != 0; }
    bool noise() const { return values_[setting_index("grain")] != 0; }  // the noise pass

    // Announces the change, stores the value of SETTINGS[index] (a flag's as 0 or 1) and
    // writes the whole record, also when the value is the one it already had. So does every
    // setter below.
    void setValue(std::size_t index, qint64 value);
    void setDpi(qint64 value) { setValue(setting_index("dpi"), value); }
    void setTolerance(qint64 value) { setValue(setting_index("tolerance"), value); }
    void setOpacity(qint64 value) { setValue(setting_index("opacity"), value); }
    void setBorder(qint64 value) { setValue(setting_index("border"), value); }
    void setStamp(bool value) { setValue(setting_index("stamp"), value); }
    void setTinyMarkers(bool value) { setValue(setting_index("tiny_markers"), value); }
    void setNoise(bool value) { setValue(setting_index("grain"), value); }

    // The record of the current values (settings_record).
    Json dictionary() const;

    // Assigns the seven defaults through setValue, in the order of the record.
    void reset();

    // "$XDG_CONFIG_HOME/tesmira/settings.json", holding the record under "proof.settings.v1".
    static QString settingsFile();

signals:
    void willChange();

private:
    void save() const;

    SettingValues values_ = DEFAULT_VALUES;
};

}  // namespace tesmira::app
