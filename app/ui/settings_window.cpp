/*
 * Builds a fixed-size window from the SETTINGS table and writes to the model's settings only when
 * asked. settingRows makes one control per table entry and keeps it in controls_ at that entry's
 * index. controlValue reads a control back by the same index and entry type, and save collects
 * every value before storing any, so one bad number stores nothing and leaves the window open with
 * an alert. restoreDefaults resets the model and closes without touching the controls, then
 * signals the owner.
 */
#include "app/ui/settings_window.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "app/model/proof_model.hpp"
#include "app/ui/setting_integer.hpp"
#include "app/ui/widget_helpers.hpp"

namespace tesmira::ui {
namespace {

QLineEdit* numberEdit(const QString& name, qint64 value) {
    auto* edit = new QLineEdit(QString::number(value));
    edit->setObjectName(name);
    // A fixed 75-pixel field; it starts with the value as a plain decimal integer.
    edit->setFixedWidth(75);
    return edit;
}

QCheckBox* checkBox(const QString& name, const QString& title, bool checked) {
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// A label and its control, side by side.
QWidget* settingRow(const QString& label, QWidget* control) {
    QLabel* text = wrappingLabel(label, 13);
    // Not wrapped, so the label stays on one line beside its control and the row takes its full
    // width.
    text->setWordWrap(false);
    auto* row = new QWidget;
    makeRow(row, {text, control});
    return row;
}

// The resolutions, "300 dpi（標準）" the default, with `value` chosen, or the last when it is
// none of them.
QComboBox* resolutionCombo(const Setting& setting, qint64 value) {
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromUtf8(setting.control));
    for (const std::int64_t resolution : RESOLUTIONS)
        combo->addItem(QString::number(resolution) + QString::fromUtf8(setting.unit) +
                       (resolution == setting.default_value ? QStringLiteral("（標準）") : QString()));
    const auto known = std::find(RESOLUTIONS.begin(), RESOLUTIONS.end(), value);
    // A value outside RESOLUTIONS selects the last entry, so the combo always has a choice and
    // save never reads index -1 from it.
    combo->setCurrentIndex(known == RESOLUTIONS.end() ? int(RESOLUTIONS.size()) - 1 : int(known - RESOLUTIONS.begin()));
    return combo;
}

// "色差の許容値（0〜255）": a number's label with its range.
QString numberLabel(const Setting& setting) {
    return QString::fromUtf8(setting.label) + QStringLiteral("（") + QString::number(setting.range.low) +
           QStringLiteral("〜") + QString::number(setting.range.high) + QString::fromUtf8(setting.unit) +
           QStringLiteral("）");
}

}  // namespace

SettingsWindow::SettingsWindow(app::ProofModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), alert_([this](const QString& message) {
          QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, this);
          box.exec();
      }) {
    setWindowTitle(QStringLiteral("てすみらの設定"));
    // Replaces the flags passed to the QWidget constructor; the fixed-size hint takes away
    // resizing on Windows, in line with setFixedSize below.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Closing this window alone never quits the application, even when it is the last one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* saveButton = new QPushButton(QStringLiteral("保存"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(saveButton, &QPushButton::clicked, this, &SettingsWindow::save);
    auto* defaultsButton = new QPushButton(QStringLiteral("初期設定に戻す"));
    defaultsButton->setObjectName(QStringLiteral("defaultsButton"));
    connect(defaultsButton, &QPushButton::clicked, this, &SettingsWindow::restoreDefaults);
    auto* buttons = new QWidget;
    makeRow(buttons, {saveButton, defaultsButton});

    QList<QWidget*> items{wrappingLabel(QStringLiteral("検版の設定"), 22),
                          wrappingLabel(QStringLiteral("変更は次の検版から適用。このPCに保存されます。"), 12)};
    // This also fills controls_, which save and controlValue read afterwards.
    items += settingRows(model.settings());
    items +=
        {wrappingLabel(
             QStringLiteral("ノイズ軽減は実修正を見逃す場合があります。ON時は厳密比較PDFも確認してください。"), 11),
         buttons};
    auto* column = new ColumnWidget;
    // The stretch keeps the rows at the top when the window is taller than they need.
    makeColumn(column, items)->addStretch(1);
    placeWithPadding(this, column, 24);
    // At least 580 × 400, larger when the contents' hint asks for more, and fixed at that.
    setFixedSize(QSize(580, 400).expandedTo(sizeHint()));
    // Centred only after the size is final, because centring uses the window's width and height.
    centreOnScreen(this);
}

QList<QWidget*> SettingsWindow::settingRows(const app::ProofSettings& settings) {
    QList<QWidget*> rows;
    for (std::size_t i = 0; i < SETTINGS.size(); ++i) {
        const Setting& setting = SETTINGS[i];
        const QString name = QString::fromUtf8(setting.control), label = QString::fromUtf8(setting.label);
        switch (setting.type) {
            case SettingType::resolution:
                // settings.value(i) takes the same index as SETTINGS[i], so controls_ and the
                // stored values stay in the table's order.
                controls_[i] = resolutionCombo(setting, settings.value(i));
                rows.append(settingRow(label, controls_[i]));
                break;
            case SettingType::number:
                controls_[i] = numberEdit(name, settings.value(i));
                rows.append(settingRow(numberLabel(setting), controls_[i]));
                break;
            case SettingType::flag:
                controls_[i] = checkBox(name, label, settings.value(i) != 0);
                // A flag's check box carries its own title, so it goes into the column without a
                // label row.
                rows.append(controls_[i]);
                break;
        }
    }
    return rows;
}

void SettingsWindow::setAlert(std::function<void(const QString&)> alert) { alert_ = std::move(alert); }

void SettingsWindow::save() {
    // Every number is checked before anything is stored.
    SettingValues values{};
    for (std::size_t i = 0; i < SETTINGS.size(); ++i) {
        const std::optional<qint64> value = controlValue(i);
        if (!value) {
            alert_(QStringLiteral("設定値の範囲を確認してください。"));
            return;
        }
        values[i] = *value;
    }
    // Reached only once every control has passed, so the settings are never left half stored.
    for (std::size_t i = 0; i < SETTINGS.size(); ++i) model_.settings().setValue(i, values[i]);
    close();
}

std::optional<qint64> SettingsWindow::controlValue(std::size_t index) const {
    switch (SETTINGS[index].type) {
        case SettingType::resolution: {
            const int chosen = static_cast<const QComboBox*>(controls_[index])->currentIndex();
            // Clamped, so an empty selection (index -1) reads as the first resolution instead of
            // indexing out of bounds.
            return RESOLUTIONS[std::size_t(std::clamp(chosen, 0, int(RESOLUTIONS.size()) - 1))];
        }
        case SettingType::number: {
            const std::optional<qint64> value =
                parseSettingInteger(static_cast<const QLineEdit*>(controls_[index])->text());
            // Text that does not parse and a number the setting does not accept both give none;
            // save then alerts.
            return value && SETTINGS[index].accepts(*value) ? value : std::nullopt;
        }
        case SettingType::flag:
            return static_cast<const QCheckBox*>(controls_[index])->isChecked() ? 1 : 0;
    }
    // Reached only for a type the switch does not name; save treats it like a number out of range.
    return std::nullopt;
}

void SettingsWindow::restoreDefaults() {
    // The defaults are stored before the window closes and before defaultsRestored is emitted, so
    // the owner already finds them in the model.
    model_.settings().reset();
    close();
    emit defaultsRestored();
}

}  // namespace tesmira::ui
