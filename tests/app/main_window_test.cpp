// The main window, built offscreen: the controls for each state of the model, the layout, the
// guarded parts of the refresh, and the archive mode.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "app/model/archive_library.hpp"
#include "app/ui/line_limited_label.hpp"
#include "app/ui/pdf_drop_card.hpp"
#include "window_test_support.hpp"

using namespace tesmira;
using namespace tesmira::app;
using namespace tesmira::app::testing;
using namespace tesmira::ui;

// Drives the main window offscreen through a WindowFixture that holds the window, its model and a
// test home. Each test either changes the model directly or clicks the window's widgets, then
// calls settleWindow before reading any control, because the window refreshes after a model change
// rather than during it. Widgets are found by object name, and visibility is judged relative to
// the window, so the checks hold whether or not the window has been shown. The tests cover the
// opening size and layout widths, the controls and status text for idle, chosen, running,
// cancelled and failed runs, and the archive mode's project pop-up.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a new fixture, and with it a new window, model and home, so no selection,
    // mode or saved project carries over from one test to the next.
    void init() { w_ = std::make_unique<WindowFixture>(); }
    void cleanup() { w_.reset(); }

    // The window opens at the size its screen gives, centred on it: this program's offscreen
    // screen is 1024 × 668 (small_screen.json), for a content of 992 × 604.
    void opensAtTheSizeOfItsScreenAndCentred() {
        // The available area is 1024 × 668 and the content is 992 × 604, so the frame and margins
        // take 32 pixels of width and 64 of height; the centre may be off by up to 3 pixels either
        // way.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1024, 668));
        w_->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_->window.get()));
        QCOMPARE(w_->window->centralWidget()->size(), QSize(992, 604));
        const QPoint offCentre = w_->window->frameGeometry().center() - screen.center();
        QVERIFY2(std::abs(offCentre.x()) <= 3 && std::abs(offCentre.y()) <= 3, "centred, give or take its frame");
    }

    // The saved projects are read as the window opens: one saved before is in the pop-up at once.
    void opensWithTheProjectsSavedBefore() {
        // The window is dropped before the project is created and rebuilt after it, so the project
        // exists on disk when the new window reads the saved projects as it opens.
        w_->window.reset();
        ArchiveLibrary::create(QStringLiteral("春のカタログ"));
        w_->window = std::make_unique<MainWindow>();
        QCOMPARE(projects()->count(), 1);
        QCOMPARE(projects()->itemText(0), QStringLiteral("春のカタログ"));
    }

    void layoutWidths() {
        // A fixed size and one chosen old file give a stable layout; grab() forces the layout
        // pass, so the widths read below are final rather than the pre-layout defaults.
        w_->window->resize(1080, 760);
        w_->model().select({fileUrl("/in/a.pdf")}, true);
        settleWindow();
        w_->window->grab();  // lays the window out
        QCOMPARE(button("startButton")->width(), 300);
        QCOMPARE(w_->find<QProgressBar>("progressBar")->width(), 300);
        const QWidget* inputs = w_->find<QScrollArea>("inputScrollArea")->widget();
        // Both cards are 4 pixels narrower than the scroll area's content, while the summary label
        // takes its full width.
        QCOMPARE(card(true)->width(), inputs->width() - 4);
        QCOMPARE(card(false)->width(), inputs->width() - 4);
        QCOMPARE(w_->find<QLabel>("settingsSummaryLabel")->width(), inputs->width());
        QCOMPARE(status()->width(), 300);
        QVERIFY(w_->find("preview")->width() >= 420);
    }

    // Nothing is selected and the window is never shown, so the offscreen window is in its idle
    // state here.
    void idleState() {
        QVERIFY(shown("emptyPreviewLabel"));
        QCOMPARE(w_->find<LineLimitedLabel>("resultTitleLabel")->fullText(), QStringLiteral("検版結果"));
        QVERIFY(!button("previousButton")->isEnabled() && !button("nextButton")->isEnabled());
        QVERIFY(!button("startButton")->isEnabled());
        QCOMPARE(button("startButton")->text(), QStringLiteral("検版する"));
        QVERIFY(!button("resetButton")->isEnabled());
        for (const char* hidden : {"baselineButton",
                                   "cancelButton",
                                   "progressBar",
                                   "projectCombo",
                                   "projectNameEdit",
                                   "createProjectButton",
                                   "openArchiveButton",
                                   "projectHintLabel"})
            QVERIFY2(!shown(hidden), hidden);
        QVERIFY(card(true)->isVisibleTo(w_->window.get()));
        QCOMPARE(status()->fullText(), QStringLiteral("新旧のPDFを選んでください"));
        QCOMPARE(w_->find<QLabel>("settingsSummaryLabel")->text(), QStringLiteral("300dpi\u3000刻印あり"));
        // Nothing was rebuilt or loaded: no project items, no document.
        QCOMPARE(projects()->count(), 0);
        QCOMPARE(projects()->currentIndex(), -1);
        QCOMPARE(w_->find<ResultPreview>("preview")->document(), nullptr);
    }

    void filesChosenAndMismatched() {
        // Two old and two new files whose names pair up, so start and reset are both enabled.
        w_->model().select(fileUrls({"/o/a.pdf", "/o/b.pdf"}), true);
        w_->model().select(fileUrls({"/n/a.pdf", "/n/b.pdf"}), false);
        settleWindow();
        QVERIFY(button("startButton")->isEnabled());
        QVERIFY(button("resetButton")->isEnabled());
        QCOMPARE(status()->fullText(), CHOSEN);

        // This adds c.pdf on the new side with no old file to pair with: the status gains a line
        // naming it, the model's error comes last, and start turns off while a file is left
        // unpaired.
        w_->model().select(fileUrls({"/n/c.pdf"}), false);
        w_->model().setError(QStringLiteral("前の失敗"));
        settleWindow();
        const QString expected = CHOSEN + "\n変更後だけ: c.pdf\n前の失敗";
        QCOMPARE(status()->fullText(), expected);
        QCOMPARE(status()->toolTip(), expected);
        QVERIFY(!button("startButton")->isEnabled());
    }

    void settingsSummaryFollowsTheSettings() {
        QLabel* summary = w_->find<QLabel>("settingsSummaryLabel");
        settleWindow();
        // Changing the settings alone does not trigger the window's refresh, so the summary keeps
        // the old values until another model change, here clearing the error, causes a refresh.
        w_->model().settings().setDpi(144);
        w_->model().settings().setStamp(false);
        settleWindow();
        QCOMPARE(summary->text(), QStringLiteral("300dpi\u3000刻印あり"));  // settings changes alone refresh nothing
        w_->model().setError(std::nullopt);
        settleWindow();
        QCOMPARE(summary->text(), QStringLiteral("144dpi\u3000刻印なし"));
    }

    void refreshComesLaterThanTheChange() {
        // The status is read before settleWindow to show the refresh has not yet run; only after
        // it does the new error appear.
        w_->model().setError(QStringLiteral("新しい失敗"));
        QVERIFY(!status()->fullText().contains("新しい失敗"));
        settleWindow();
        QVERIFY(status()->fullText().contains("新しい失敗"));
    }

    void runningState() {
        // The fake worker reports three pages and then waits to be terminated, so the run stays
        // active until cancel is clicked.
        writeScript(w_->home, script({out(line(R"({"event": "start", "total": 3})")), waitForTerm()}));
        w_->model().select(fileUrls({"/o/a.pdf"}), true);
        w_->model().select(fileUrls({"/n/a.pdf"}), false);
        settleWindow();
        button("startButton")->click();
        // The status changes only once the worker's start event has been read, hence the wait of
        // up to 60 seconds.
        QVERIFY(QTest::qWaitFor([&] { return status()->fullText() == "全3ページを比較します"; }, 60000));
        const QList<QWidget*> disabled{w_->find("modeCombo"),
                                       projects(),
                                       w_->find("projectNameEdit"),
                                       button("createProjectButton"),
                                       button("openArchiveButton"),
                                       button("resetButton"),
                                       button("startButton"),
                                       button("baselineButton"),
                                       child<QPushButton>(*card(true), "addButton"),
                                       child<QPushButton>(*card(false), "removeButton"),
                                       child<QPushButton>(*card(false), "clearButton")};
        for (QWidget* control : disabled) QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(shown("cancelButton"));
        QVERIFY(shown("progressBar"));
        // Choosing a mode does nothing while running.
        choose(w_->find<QComboBox>("modeCombo"), 1);
        QVERIFY(!w_->model().archiveMode());

        // Cancelling ends the run without saving a partial result; reset becomes usable again and
        // the cancel button hides.
        button("cancelButton")->click();
        QVERIFY(settles(w_->model()));
        settleWindow();
        QCOMPARE(status()->fullText(), QStringLiteral("中止しました。未完成の結果は保存しません。"));
        QVERIFY(!shown("cancelButton"));
        QVERIFY(button("resetButton")->isEnabled());
    }

    void archiveMode() {
        w_->model().select(fileUrls({"/o/a.pdf"}), true);
        w_->model().select(fileUrls({"/n/a.pdf"}), false);
        // Index 1 of the mode combo is archive mode, which hides the before card, since the old
        // side comes from a saved project.
        choose(w_->find<QComboBox>("modeCombo"), 1);
        settleWindow();
        QVERIFY(w_->model().archiveMode());
        QVERIFY(!card(true)->isVisibleTo(w_->window.get()));
        for (const char* name : {"projectCombo",
                                 "projectNameEdit",
                                 "createProjectButton",
                                 "openArchiveButton",
                                 "projectHintLabel",
                                 "baselineButton"})
            QVERIFY2(shown(name), name);
        QCOMPARE(button("startButton")->text(), QStringLiteral("保存版と比較して更新"));
        // Both start and baseline stay off until a project is chosen.
        QVERIFY(!button("startButton")->isEnabled() && !button("baselineButton")->isEnabled());
        QCOMPARE(status()->fullText(), CHOSEN + "\n保存版の案件を選択してください。");

        // A project made from the window is selected at once.
        auto* name = w_->find<QLineEdit>("projectNameEdit");
        // The surrounding spaces are trimmed from the name; on success the field is cleared and
        // the new project becomes the current item.
        name->setText(QStringLiteral("  春のカタログ "));
        button("createProjectButton")->click();
        settleWindow();
        QCOMPARE(name->text(), QString());
        QCOMPARE(projects()->count(), 1);
        QCOMPARE(projects()->currentIndex(), 0);
        QCOMPARE(projects()->currentText(), QStringLiteral("春のカタログ"));
        QVERIFY(button("startButton")->isEnabled() && button("baselineButton")->isEnabled());
        // A refused name stays in the field, with the model's message.
        name->setText(QStringLiteral("春のカタログ"));
        button("createProjectButton")->click();
        settleWindow();
        QCOMPARE(name->text(), QStringLiteral("春のカタログ"));
        QVERIFY(status()->fullText().endsWith("同じ名前の案件があります。既存の案件を選んでください。"));

        // Choosing no project in the pop-up clears the model's choice.
        choose(projects(), -1);
        settleWindow();
        QCOMPARE(w_->model().archiveProjectID(), QString());
        choose(projects(), 0);
        QCOMPARE(w_->model().archiveProjectID(), w_->model().archiveProjects()[0].id);

        // An id that the listing no longer holds: no item selected, the model keeps it.
        w_->model().setArchiveProjectID("ffffffffffffffffffffffffffffffff");
        settleWindow();
        QCOMPARE(projects()->currentIndex(), -1);
        QCOMPARE(w_->model().archiveProjectID(), QStringLiteral("ffffffffffffffffffffffffffffffff"));

        // Back to index 0, the normal mode: the before card returns and the baseline button hides.
        choose(w_->find<QComboBox>("modeCombo"), 0);
        settleWindow();
        QVERIFY(card(true)->isVisibleTo(w_->window.get()) && !shown("baselineButton"));
    }

    void projectItemsAreRebuiltOnlyWhenTheListChanges() {
        // The pop-up lists 案件2 before 案件10, so its order is not plain character order.
        ArchiveLibrary::create(QStringLiteral("案件2"));
        ArchiveLibrary::create(QStringLiteral("案件10"));
        int rebuilt = 0;
        // rowsRemoved fires only when existing items are cleared, so it counts rebuilds but not
        // the first fill.
        connect(projects()->model(), &QAbstractItemModel::rowsRemoved, [&] { ++rebuilt; });
        w_->model().refreshArchiveProjects();
        settleWindow();
        QCOMPARE(rebuilt, 0);  // the list was empty: only added to
        QCOMPARE(projects()->count(), 2);
        QCOMPARE(projects()->itemText(0), QStringLiteral("案件2"));
        for (int i = 0; i < 3; ++i) {
            w_->model().refreshArchiveProjects();
            settleWindow();
        }
        QCOMPARE(rebuilt, 0);
        // A new project, 案件1, changes the list, so the items are rebuilt once and it becomes the
        // first item, with the model's id stored as its data.
        ArchiveLibrary::create(QStringLiteral("案件1"));
        w_->model().refreshArchiveProjects();
        settleWindow();
        QCOMPARE(rebuilt, 1);
        QCOMPARE(projects()->itemText(0), QStringLiteral("案件1"));
        QCOMPARE(projects()->itemData(0).toString(), w_->model().archiveProjects()[0].id);
    }

    void openArchiveRefusesALinkedRoot() {
        // The archive root is replaced by a symbolic link to another folder, which opening the
        // archive must refuse.
        QVERIFY(QDir(ArchiveLibrary::root()).removeRecursively());
        QDir().mkpath(w_->home.scratch() + "/elsewhere");
        QVERIFY(QFile::link(w_->home.scratch() + "/elsewhere", ArchiveLibrary::root()));
        choose(w_->find<QComboBox>("modeCombo"), 1);
        button("openArchiveButton")->click();
        settleWindow();
        QVERIFY(status()->fullText().endsWith("保存版フォルダーのリンクは使用できません。"));
    }

    void missingWorkerIsShownAndTheWindowStaysUsable() {
        // The worker path points into the scratch folder, where no worker exists, so starting
        // fails at launch.
        w_->model().workerProgram = w_->home.scratch() + "/worker/TesmiraWorker";
        w_->model().select(fileUrls({"/o/a.pdf"}), true);
        w_->model().select(fileUrls({"/n/a.pdf"}), false);
        settleWindow();
        button("startButton")->click();
        settleWindow();
        QVERIFY(status()->fullText().endsWith("検版エンジンが見つかりません。アプリを再ビルドしてください。"));
        QVERIFY(button("startButton")->isEnabled() && button("resetButton")->isEnabled());
        // After the failure, reset still works and shows its own message in place of the error.
        button("resetButton")->click();
        settleWindow();
        QCOMPARE(status()->fullText(), QStringLiteral("リセットしました。次のPDFを選んでください。"));
    }

private:
    // Each helper looks a widget up by object name through the fixture, so a renamed object breaks
    // these lookups.
    QPushButton* button(const char* name) const { return w_->find<QPushButton>(name); }
    LineLimitedLabel* status() const { return w_->find<LineLimitedLabel>("statusLabel"); }
    QComboBox* projects() const { return w_->find<QComboBox>("projectCombo"); }
    PdfDropCard* card(bool before) const { return w_->find<PdfDropCard>(before ? "beforeCard" : "afterCard"); }
    // isVisibleTo the window, not isVisible, since most tests never show the window.
    bool shown(const char* name) const { return w_->find(name)->isVisibleTo(w_->window.get()); }

    std::unique_ptr<WindowFixture> w_;
};

// QTEST_MAIN builds a full application object, which widgets need, unlike a guiless test.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
