// Reviewing a run's changes in the window: the marks by their keys and buttons, the comment, the
// progress, the marks in the change list, the question before unmarked changes are closed, and
// a past run opened again from its result folder.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTest>

#include "app/model/review_file.hpp"
#include "app/ui/command_line.hpp"
#include "window_test_support.hpp"

using namespace tesmira;
using namespace tesmira::app;
using namespace tesmira::app::testing;
using namespace tesmira::ui;

namespace {

Json change(int x, int y, const char* oldSpan, const char* newSpan) {
    return {{"box", {x, y, 30, 20}},
            {"box_mm", {x / 10.0, y / 10.0, 2.0, 3.0}},
            {"regions", 1},
            {"old_text", oldSpan},
            {"new_text", newSpan},
            {"old_span", oldSpan},
            {"new_span", newSpan}};
}

Json report(const char* file, int page, const char* source, const Json& changes) {
    return {{"page", page},
            {"file", file},
            {"strict_file", nullptr},
            {"regions", changes.size()},
            {"changed_percent", 0.5},
            {"source_name", source},
            {"boxes", Json::array()},
            {"boxes_truncated", false},
            {"header_height", 40},
            {"changes_left_out", 0},
            {"changes", changes}};
}

}  // namespace

class ReviewingTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        w_ = std::make_unique<WindowFixture>();
        w_->window->resize(1080, 740);
        w_->window->show();
        w_->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_->window.get()));
    }
    void cleanup() { w_.reset(); }

    // Enter marks the change shown checked and goes to the next unmarked one; Shift+Enter marks
    // it to be corrected and hands the keys to the comment, whose Enter hands them back.
    void theKeysMarkTheChangesOneAfterAnother() {
        finishFakeRun();
        QCOMPARE(focused(), static_cast<QWidget*>(preview()));
        QVERIFY(!find("checkedButton")->isEnabled());  // no change shown yet
        QCOMPARE(find<QLabel>("reviewProgressLabel")->text(), QStringLiteral("確認 0 / 3・要修正 0"));

        key(Qt::Key_Return);  // to the first unmarked change, marking nothing
        QCOMPARE(currentRow(), 0);
        QCOMPARE(w_->model().changes().mark(0), Mark::None);
        key(Qt::Key_Return);
        QCOMPARE(w_->model().changes().mark(0), Mark::Checked);
        QCOMPARE(currentRow(), 1);
        QCOMPARE(preview()->mark(), std::optional(QRect(100, 640, 30, 20)));
        QCOMPARE(focused(), static_cast<QWidget*>(preview()));

        key(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w_->model().changes().mark(1), Mark::ToCorrect);
        QCOMPARE(currentRow(), 1);
        auto* comment = find<QLineEdit>("commentField");
        QCOMPARE(focused(), static_cast<QWidget*>(comment));
        QCOMPARE(accessibleName(comment), QStringLiteral("コメント"));
        comment->insert(QStringLiteral("「週末の」は残す"));  // as typed
        // The preview's letters and Space are text here, not its keys.
        QTest::keyClicks(comment, QStringLiteral(" NBM"));
        QVERIFY(!find<QAbstractButton>("measureButton")->isChecked());
        QCOMPARE(currentRow(), 1);
        key(Qt::Key_Return);  // in the comment: the keys go back, nothing is marked
        QCOMPARE(focused(), static_cast<QWidget*>(preview()));
        QCOMPARE(w_->model().changes().comment(1), QStringLiteral("「週末の」は残す NBM"));
        QCOMPARE(w_->model().changes().mark(2), Mark::None);
        QCOMPARE(find<QLabel>("reviewProgressLabel")->text(), QStringLiteral("確認 2 / 3・要修正 1"));

        key(Qt::Key_N);
        key(Qt::Key_Enter);  // the keypad's Enter too
        QCOMPARE(w_->model().changes().mark(2), Mark::Checked);
        QCOMPARE(currentRow(), 2);  // none is left unmarked: the change stays
        QCOMPARE(find<QLabel>("reviewProgressLabel")->text(), QStringLiteral("確認 3 / 3・要修正 1"));

        // Each row of the list says its mark; the review file has them all.
        const QAbstractItemModel* rows = find<QListView>("changeList")->model();
        QVERIFY(rows->index(1, 0).data().toString().endsWith(QStringLiteral("要修正")));
        QVERIFY(
            rows->index(1, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("コメント: 「週末の」は残す")));
        COMPARE_JSON(w_->model().reviewMarks()[1]["comment"], Json("「週末の」は残す NBM"));
    }

    // The buttons do what the keys do, by a click and by assistive technology; the comment
    // follows the change shown, and a button turned off takes the mark back.
    void theButtonsMarkTheChangeShown() {
        finishFakeRun();
        key(Qt::Key_N);
        auto* checked = find<QAbstractButton>("checkedButton");
        auto* toCorrect = find<QAbstractButton>("toCorrectButton");
        QCOMPARE(accessibleName(checked), QStringLiteral("確認済み"));
        QCOMPARE(accessibleName(toCorrect), QStringLiteral("要修正"));
        QTest::mouseClick(toCorrect, Qt::LeftButton);
        settleWindow();
        QCOMPARE(w_->model().changes().mark(0), Mark::ToCorrect);
        QVERIFY(toCorrect->isChecked() && !checked->isChecked());
        find<QLineEdit>("commentField")->insert(QStringLiteral("価格は1,300円"));  // as typed
        toggleAccessibly(checked);  // checked after all, and on to the next
        settleWindow();
        QCOMPARE(w_->model().changes().mark(0), Mark::Checked);
        QCOMPARE(currentRow(), 1);
        QVERIFY(find<QLineEdit>("commentField")->text().isEmpty());
        QVERIFY(!checked->isChecked());
        key(Qt::Key_N, Qt::ShiftModifier);
        QCOMPARE(find<QLineEdit>("commentField")->text(), QStringLiteral("価格は1,300円"));
        QVERIFY(checked->isChecked());
        QTest::mouseClick(checked, Qt::LeftButton);
        settleWindow();
        QCOMPARE(w_->model().changes().mark(0), Mark::None);
        QCOMPARE(currentRow(), 0);
    }

    // Return in the change list goes to the row, as it always did; it marks nothing.
    void returnInTheChangeListMarksNothing() {
        finishFakeRun();
        auto* list = find<QListView>("changeList");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        settleWindow();
        QCOMPARE(focused(), static_cast<QWidget*>(preview()));
        QCOMPARE(w_->model().changes().progress().marked(), 0);
    }

    // Quitting with unmarked changes asks once; with every change marked it does not ask.
    void quittingWithUnmarkedChangesAsks() {
        finishFakeRun();
        w_->closeAnswer = false;
        QVERIFY(!w_->window->close());
        QCOMPARE(w_->closeQuestions, 1);
        QVERIFY(w_->window->isVisible());
        for (int i = 0; i < 4; ++i) key(Qt::Key_Return);
        QCOMPARE(w_->model().changes().progress().unmarked(), 0);
        QVERIFY(w_->window->close());
        QCOMPARE(w_->closeQuestions, 1);
    }

    // The menu entry and --review show a past run again: its pages, its changes and their
    // marks, and a note where its old and new pages were.
    void aPastRunOpensAgain() {
        finishFakeRun();
        key(Qt::Key_Return);
        key(Qt::Key_Return, Qt::ShiftModifier);
        find<QLineEdit>("commentField")->insert(QStringLiteral("差し替え"));  // as typed
        const QString folder = w_->model().output()->toLocalFile();
        const Json marks = w_->model().reviewMarks();
        w_->window->close();  // answered: close
        QCOMPARE(w_->closeQuestions, 1);
        w_->window = std::make_unique<MainWindow>();
        w_->window->model().askToCloseUnmarked = [](qsizetype, bool) { return true; };
        w_->window->show();

        StartFiles start;
        start.review = folder;
        addStartFiles(w_->model(), start);
        settleWindow();
        QVERIFY2(!w_->model().error(), qPrintable(w_->model().error().value_or("")));
        COMPARE_JSON(w_->model().reviewMarks(), marks);
        QCOMPARE(find<QListWidget>("pageList")->count(), 3);
        QVERIFY(preview()->pageSize().isValid());
        key(Qt::Key_N);
        QCOMPARE(find<QLineEdit>("commentField")->text(), QStringLiteral("差し替え"));
        QVERIFY(find<QAbstractButton>("toCorrectButton")->isChecked());
        find<QAbstractButton>("beforeViewButton")->click();
        settleWindow();
        QCOMPARE(find<QLabel>("viewStatusLabel")->text(),
                 QStringLiteral("過去の検版のため、変更前と変更後の画像は残っていません"));

        // The menu entry, for a folder without a review: said, and the run shown stays.
        w_->window->chooseResultFolder = [&] { return w_->home.downloads(); };
        menuAction(*w_->window, QStringLiteral("過去の検版を開く…"))->trigger();
        settleWindow();
        QVERIFY(w_->model().error().value_or("").contains(QStringLiteral("確認の記録がありません")));
        QCOMPARE(w_->model().results().size(), 3);
        w_->window->chooseResultFolder = [&] { return folder; };
        menuAction(*w_->window, QStringLiteral("過去の検版を開く…"))->trigger();
        settleWindow();
        QVERIFY(!w_->model().error());
    }

    // A real run, marked by its keys, closed, and opened again with its marks.
    void aRealRunReviewedAndOpenedAgain() {
        const QString old = w_->home.scratch() + "/旧/見本.pdf", now = w_->home.scratch() + "/新/見本.pdf";
        writeSamplePdf(old, 2, 0, 300, 200);
        writeSamplePdf(now, 2, 1, 300, 200);
        w_->model().workerProgram = TESMIRA_WORKER;
        w_->model().settings().setDpi(144);
        w_->model().select({fileUrl(old)}, true);
        w_->model().select({fileUrl(now)}, false);
        w_->model().start();
        QVERIFY(settles(w_->model()));
        settleWindow();
        QVERIFY2(!w_->model().error(), qPrintable(w_->model().error().value_or("")));
        const qsizetype changes = w_->model().changes().rowCount();
        QVERIFY(changes >= 2);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return, Qt::ShiftModifier);
        find<QLineEdit>("commentField")->insert(QStringLiteral("位置がずれた"));  // as typed
        const QString folder = w_->model().output()->toLocalFile();
        QVERIFY(QFileInfo(reviewFileOf(folder)).isFile());
        QVERIFY(QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".json")).isEmpty());
        const Json marks = w_->model().reviewMarks();
        w_->window->close();

        w_->window = std::make_unique<MainWindow>();
        QVERIFY(w_->model().openReview(folder));
        settleWindow();
        COMPARE_JSON(w_->model().reviewMarks(), marks);
        QCOMPARE(w_->model().changes().progress().marked(), 2);
    }

private:
    ResultPreview* preview() const { return w_->find<ResultPreview>("preview"); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return w_->find<T>(name);
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    int currentRow() const { return find<QListView>("changeList")->currentIndex().row(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = focused() ? focused() : w_->window.get();
        QTest::keyClick(target, key, modifiers);
        settleWindow();
    }

    // A fake run over two files: a.pdf's first page with two changes, its second without,
    // b.pdf with one.
    void finishFakeRun() {
        const QString output = w_->home.downloads() + "/てすみら検版_20261211_153000_ab12cd34";
        writeSamplePdf(output + "/検版_a.pdf", 2, 0, 400, 600);
        writeSamplePdf(output + "/検版_b.pdf", 1, 1, 400, 600);
        Json complete{{"event", "complete"}, {"output", output.toStdString()}};
        complete["pages"] =
            Json::array({report("検版_a.pdf",
                                1,
                                "a.pdf",
                                Json::array({change(300, 300, "1,280", "1,290"), change(100, 600, "週末の", "")})),
                         report("検版_a.pdf", 2, "a.pdf", Json::array()),
                         report("検版_b.pdf", 1, "b.pdf", Json::array({change(250, 400, "", "新")}))});
        complete["files"] = Json::array();
        complete["pdfs"] = Json::array();
        writeScript(w_->home, script({out(line(complete.dump()))}));
        w_->model().select(fileUrls({"/o/a.pdf", "/o/b.pdf"}), true);
        w_->model().select(fileUrls({"/n/a.pdf", "/n/b.pdf"}), false);
        w_->model().start();
        QVERIFY(settles(w_->model()));
        settleWindow();
    }

    std::unique_ptr<WindowFixture> w_;
};

QTEST_MAIN(ReviewingTest)
#include "reviewing_test.moc"
