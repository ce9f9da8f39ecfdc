#pragma once
// The settings window: the seven comparison settings, checked before anything is stored.
// Its owner keeps it when it is closed, so that it comes back as it was left.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "common/settings_schema.hpp"

namespace tesmira::app {
class ProofModel;
class ProofSettings;
}  // namespace tesmira::app

namespace tesmira::ui {

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    // Shows the current settings of `model`; the controls are not refreshed afterwards.
    explicit SettingsWindow(app::ProofModel& model, QWidget* parent = nullptr);

    // Replaces the alert about values out of range, a message box by default (tests, which
    // cannot answer a modal dialog, give their own).
    void setAlert(std::function<void(const QString& message)> alert);

signals:
    // "初期設定に戻す" has stored the defaults and closed this window; its owner shows a
    // fresh one in its place.
    void defaultsRestored();

private:
    void save();
    void restoreDefaults();
    // Makes the settings' controls, showing their values: a row of a label and its control,
    // or a check box.
    QList<QWidget*> settingRows(const app::ProofSettings& settings);
    // The value SETTINGS[index]'s control holds; none for a number out of its range.
    std::optional<qint64> controlValue(std::size_t index) const;

    app::ProofModel& model_;
    std::function<void(const QString&)> alert_;
    std::array<QWidget*, SETTINGS.size()> controls_{};  // one per setting, in the table's order
};

}  // namespace tesmira::ui
