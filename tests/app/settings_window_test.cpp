// The settings window: reading the number fields, the ranges and the order of saving, one
// window that comes back as it was left, and the reset to the defaults.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <limits>

#include "app/ui/setting_integer.hpp"
#include "common/settings_schema.hpp"
#include "window_test_support.hpp"

using namespace tesmira;
using namespace tesmira::app;
using namespace tesmira::app::testing;
using namespace tesmira::ui;

class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Each test slot gets its own WindowFixture, so it starts with its own private home folder and
    // main window; resetting it in cleanup runs the fixture's destructor, which stops and waits
    // for any run the test left going.
    void init() { w_ = std::make_unique<WindowFixture>(); }
    void cleanup() { w_.reset(); }

    // Each row gives the typed text, the number it should read as, and whether it reads at all;
    // for rows that fail, the value column is never compared.
    void settingsParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("digits") << "255" << qint64(255) << true;
        QTest::newRow("plus sign") << "+5" << qint64(5) << true;
        QTest::newRow("minus sign") << "-1" << qint64(-1) << true;
        QTest::newRow("leading zeros") << "007" << qint64(7) << true;
        // Both ends of qint64 are accepted exactly, while one past the largest is refused rather
        // than wrapped or clamped.
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
        QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min() << true;
        QTest::newRow("too large") << "9223372036854775808" << qint64(0) << false;
        // Spaces on either side refuse the text, so the parser does not trim.
        QTest::newRow("leading space") << " 5" << qint64(0) << false;
        QTest::newRow("trailing space") << "5 " << qint64(0) << false;
        QTest::newRow("fraction") << "5.0" << qint64(0) << false;
        QTest::newRow("empty") << "" << qint64(0) << false;
        QTest::newRow("sign only") << "+" << qint64(0) << false;
        QTest::newRow("letters") << "abc" << qint64(0) << false;
        // A full-width digit is refused: only ASCII digits count as a number here.
        QTest::newRow("full-width digits") << "５" << qint64(0) << false;
        QTest::newRow("two signs") << "+-5" << qint64(0) << false;
    }
    void settingsParsing() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(bool, parsed);
        const auto result = parseSettingInteger(text);
        QCOMPARE(result.has_value(), parsed);
        // The result is dereferenced only when parsing succeeded, matching has_value against the
        // row's expectation first.
        if (parsed) QCOMPARE(*result, value);
    }

    // The rows imply tolerance 0 to 255, opacity 0 to 100 and border 1 to 6; each refused row has
    // exactly one field out of range or unreadable, with the other two in range.
    void settingsRanges_data() {
        QTest::addColumn<QString>("tolerance");
        QTest::addColumn<QString>("opacity");
        QTest::addColumn<QString>("border");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lowest") << "0"
                                << "0"
                                << "1" << true;
        QTest::newRow("highest") << "255"
                                 << "100"
                                 << "6" << true;
        QTest::newRow("plus sign") << "+5"
                                   << "+50"
                                   << "+3" << true;
        QTest::newRow("tolerance 256") << "256"
                                       << "10"
                                       << "2" << false;
        QTest::newRow("opacity 101") << "1"
                                     << "101"
                                     << "2" << false;
        QTest::newRow("border 0") << "1"
                                  << "10"
                                  << "0" << false;
        QTest::newRow("border 7") << "1"
                                  << "10"
                                  << "7" << false;
        QTest::newRow("minus one") << "-1"
                                   << "10"
                                   << "2" << false;
        QTest::newRow("letters") << "abc"
                                 << "10"
                                 << "2" << false;
        QTest::newRow("empty") << "1"
                               << ""
                               << "2" << false;
        QTest::newRow("leading space") << " 5"
                                       << "10"
                                       << "2" << false;
        QTest::newRow("fraction") << "5.0"
                                  << "10"
                                  << "2" << false;
    }
    void settingsRanges() {
        QFETCH(QString, tolerance);
        QFETCH(QString, opacity);
        QFETCH(QString, border);
        QFETCH(bool, accepted);
        // The window is opened through the model, and theSettingsWindow gives null unless exactly
        // one settings window exists.
        w_->model().showSettings();
        SettingsWindow* window = theSettingsWindow();
        QVERIFY(window && window->isVisible());
        QStringList alerts;
        // Alerts go to a list instead of a dialog, so the message text can be compared.
        window->setAlert([&](const QString& message) { alerts.append(message); });
        // Index 1 of the resolution pop-up is stored as 200 dpi, as checked after the save; the
        // noise box is ticked so its change is saved too.
        child<QComboBox>(*window, "resolutionCombo")->setCurrentIndex(1);
        edit(window, "toleranceEdit")->setText(tolerance);
        edit(window, "opacityEdit")->setText(opacity);
        edit(window, "borderEdit")->setText(border);
        child<QCheckBox>(*window, "noiseCheck")->setChecked(true);
        QList<Json> seen;
        // willChange fires before each assignment, so seen[i] holds the settings as they were just
        // before assignment i.
        connect(&w_->model().settings(), &ProofSettings::willChange, [&] {
            seen.append(w_->model().settings().dictionary());
        });
        child<QPushButton>(*window, "saveButton")->click();
        // A refused save shows the single range alert, assigns nothing, writes no settings file,
        // keeps the window open and leaves the typed text alone.
        if (!accepted) {
            QCOMPARE(alerts, QStringList{"設定値の範囲を確認してください。"});
            QVERIFY(seen.isEmpty());
            QVERIFY(!QFile::exists(ProofSettings::settingsFile()));
            QVERIFY(window->isVisible());
            QCOMPARE(edit(window, "toleranceEdit")->text(), tolerance);  // left as typed
            return;
        }
        QVERIFY(alerts.isEmpty());
        QVERIFY(!window->isVisible());
        QCOMPARE(seen.size(), 7);  // one assignment per setting
        // Appending the final state makes seen[i + 1] the settings right after assignment i.
        seen.append(w_->model().settings().dictionary());
        // For step i, any key whose value changed between seen[i] and seen[i + 1] must be
        // order[i]; a step that changes nothing passes. For example, dpi going from its old value
        // to 200 must happen in step 0.
        const char* order[] = {"dpi", "tolerance", "opacity", "border", "stamp", "tiny_markers", "grain"};
        for (int i = 0; i < 7; ++i)
            for (const auto& [key, value] : seen[i].items())
                if (seen[i + 1][key] != value) QCOMPARE(QString(key.c_str()), QString(order[i]));
        QCOMPARE(w_->model().settings().dpi(), 200);
        // The stored tolerance is compared with the parse of the same text, so "+5" must be stored
        // as 5.
        QCOMPARE(w_->model().settings().tolerance(), parseSettingInteger(tolerance).value());
        QVERIFY(w_->model().settings().noise());
    }

    // Each number's field shows its range from the settings table and takes the values of that
    // range alone, at both bounds.
    void settingsRangesComeFromTheTable() {
        // The table's index i is also the index passed to settings().value, so the stored value is
        // read back by position.
        for (std::size_t i = 0; i < SETTINGS.size(); ++i) {
            const Setting& setting = SETTINGS[i];
            if (setting.type != SettingType::number) continue;
            // Four values per number: one below the low bound, the low bound, the high bound and
            // one above it.
            const struct {
                qint64 value;
                bool accepted;
            } cases[] = {{setting.range.low - 1, false},
                         {setting.range.low, true},
                         {setting.range.high, true},
                         {setting.range.high + 1, false}};
            for (const auto& c : cases) {
                // The window is reopened for each case, since an accepted save hides it while a
                // refused one leaves it shown.
                w_->model().showSettings();
                SettingsWindow* window = theSettingsWindow();
                QVERIFY(window && window->isVisible());
                QStringList alerts;
                window->setAlert([&](const QString& message) { alerts.append(message); });
                QLineEdit* field = edit(window, setting.control);
                // The range text is read from the first label under the field's parent and must
                // contain "low〜high", for instance "0〜255" when the bounds are 0 and 255.
                const QString label = field->parentWidget()->findChild<QLabel*>()->text();
                QVERIFY2(label.contains(QStringLiteral("%1〜%2").arg(setting.range.low).arg(setting.range.high)),
                         qPrintable(label));
                field->setText(QString::number(c.value));
                child<QPushButton>(*window, "saveButton")->click();
                // An alert must appear exactly when the value is out of range; the setting's key
                // is the failure message.
                QVERIFY2(alerts.isEmpty() == c.accepted, setting.key);
                QCOMPARE(window->isVisible(), !c.accepted);
                if (c.accepted) QCOMPARE(w_->model().settings().value(i), c.value);
                // The window comes back as it was left, so a refused value such as high + 1 would
                // stay in this field and make every save for the next settings fail; restoring the
                // default prevents that.
                field->setText(QString::number(setting.default_value));
            }
        }
    }

    void settingsWindowIsOneAndComesBackAsLeft() {
        // 150 dpi is not one of the pop-up's choices, so the window shows the 300 dpi standard
        // entry.
        w_->model().settings().setDpi(150);
        w_->window->showSettings();
        SettingsWindow* window = theSettingsWindow();
        QVERIFY(window);
        QCOMPARE(child<QComboBox>(*window, "resolutionCombo")->currentText(), QStringLiteral("300 dpi（標準）"));
        // The edit is made and the window closed without saving, to see that reopening keeps the
        // unsaved text.
        edit(window, "toleranceEdit")->setText("42");
        window->close();
        QVERIFY(!window->isVisible());
        // Opened again, from the menu and while a run is going: the same window, as it was left.
        writeScript(w_->home, script({waitForTerm()}));
        w_->model().select(fileUrls({"/o/a.pdf"}), true);
        w_->model().select(fileUrls({"/n/a.pdf"}), false);
        w_->model().start();
        QAction* settings = menuAction(*w_->window, "設定…");
        QVERIFY(settings);
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->trigger();
        // The menu opens the same window object rather than building a second one.
        QCOMPARE(theSettingsWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(edit(window, "toleranceEdit")->text(), QStringLiteral("42"));
        // Closing did not save, so the model still holds its earlier tolerance.
        QCOMPARE(w_->model().settings().tolerance(), 1);
        // Saving with the unknown resolution shown stores 300.
        child<QPushButton>(*window, "saveButton")->click();
        QCOMPARE(w_->model().settings().dpi(), 300);
        // The text kept from before the close is what the save stores.
        QCOMPARE(w_->model().settings().tolerance(), 42);
    }

    void settingsResetReplacesTheWindow() {
        // Non-default opacity and noise make the reset visible in both the model and the new
        // window.
        w_->model().settings().setOpacity(70);
        w_->model().settings().setNoise(true);
        w_->window->showSettings();
        QPointer<SettingsWindow> old(theSettingsWindow());
        QVERIFY(old);
        // This unsaved 55 must not survive the reset.
        edit(old, "opacityEdit")->setText("55");
        child<QPushButton>(*old, "defaultsButton")->click();
        // The old window's deletion is a deferred delete; running those events lets the QPointer
        // go null, and until then two settings windows exist and theSettingsWindow would give
        // none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);  // the old window is gone
        SettingsWindow* fresh = theSettingsWindow();
        QVERIFY(fresh && fresh->isVisible());
        // The fresh window shows the defaults: opacity 10, noise off, stamp on, resolution index
        // 2; the model's opacity is 10 too, so the reset also stores the defaults.
        QCOMPARE(edit(fresh, "opacityEdit")->text(), QStringLiteral("10"));
        QVERIFY(!child<QCheckBox>(*fresh, "noiseCheck")->isChecked() &&
                child<QCheckBox>(*fresh, "stampCheck")->isChecked());
        QCOMPARE(child<QComboBox>(*fresh, "resolutionCombo")->currentIndex(), 2);
        QCOMPARE(w_->model().settings().opacity(), 10);
        // The fresh window is centred on the primary screen's available area, allowing 2 pixels of
        // rounding in Manhattan distance.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY((fresh->geometry().center() - area.center()).manhattanLength() <= 2);
    }

private:
    // The one settings window, none when there is none or more than one.
    static SettingsWindow* theSettingsWindow() {
        // Closed windows are counted as well, because the list comes from all top-level widgets.
        const QList<SettingsWindow*> windows = settingsWindows();
        return windows.size() == 1 ? windows.first() : nullptr;
    }
    // Like child, this stops the program when the window has no line edit of that name.
    static QLineEdit* edit(const QWidget* window, const char* name) { return child<QLineEdit>(*window, name); }

    std::unique_ptr<WindowFixture> w_;
};

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
