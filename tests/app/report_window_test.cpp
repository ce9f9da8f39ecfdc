// "レポートを保存": the change report of the results, made by the real helper after a real run
// and saved into the result folder, never over a file; the request the model hands the helper;
// and a report that cannot be saved.
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "app/model/file_names.hpp"
#include "common/json_reading.hpp"
#include "window_test_support.hpp"

namespace tesmira::app::testing {

class ReportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        w_ = std::make_unique<WindowFixture>();
        w_->window->offerSavedReport = [this](const QString& path) { offered_.append(path); };
    }
    void cleanup() {
        w_.reset();
        offered_.clear();
    }

    void savesTheReportOfARealRunIntoItsResultFolderNeverOverwriting() {
        QPushButton* button = w_->find<QPushButton>("saveReportButton");
        QVERIFY(!button->isEnabled());
        finishRealRun();
        QVERIFY(button->isEnabled());
        // The operator's mark and comment, in Japanese, go into the report.
        w_->model().setMark(0, Mark::ToCorrect);
        w_->model().setComment(0, QStringLiteral("価格の桁を確認してください"));

        button->click();
        settleWindow();
        QVERIFY(w_->model().savingReport());
        QVERIFY(!button->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !offered_.isEmpty(); }, 120000));
        QVERIFY2(!w_->model().error(), qPrintable(w_->model().error().value_or("")));
        settleWindow();
        QVERIFY(button->isEnabled());

        // In the run's result folder, a PDF beside the result PDFs, nothing else.
        const QString folder = filePath(*w_->model().output());
        const QFileInfo first(offered_.first());
        QCOMPARE(first.absolutePath(), QFileInfo(folder).absoluteFilePath());
        QVERIFY2(QRegularExpression(QStringLiteral("^検版レポート_\\d{8}_\\d{6}(_\\d+)?\\.pdf$"))
                     .match(first.fileName())
                     .hasMatch(),
                 qPrintable(first.fileName()));
        const QStringList inFolder = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : inFolder) QVERIFY2(name.endsWith(QStringLiteral(".pdf")), qPrintable(name));
        QCOMPARE(inFolder.size(), 2);

        // Its first page with the run, its second with the one change, its mark and comment.
        QPdfDocument pdf;
        QCOMPARE(pdf.load(first.filePath()), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), 2);
        const QString cover = pdf.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(cover.contains(QStringLiteral("変更前見本.pdf")), qPrintable(cover));
        QVERIFY2(cover.contains(QStringLiteral("変更1件確認済み0件要修正1件未確認0件")), qPrintable(cover));
        const QString entry = pdf.getAllText(1).text().remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(entry.contains(QStringLiteral("No.1")), qPrintable(entry));
        QVERIFY2(entry.contains(QStringLiteral("要修正")), qPrintable(entry));
        QVERIFY2(entry.contains(QStringLiteral("価格の桁を確認してください")), qPrintable(entry));
        const QByteArray firstBytes = readAll(first.filePath());

        // Saved again: a new file; the first is left as it was.
        button->click();
        QVERIFY(QTest::qWaitFor([&] { return offered_.size() == 2; }, 120000));
        QVERIFY(offered_[1] != offered_[0]);
        QVERIFY(QFileInfo(offered_[1]).isFile());
        QCOMPARE(readAll(first.filePath()), firstBytes);
    }

    // What the helper is given: the run as it began and ended, its compared PDFs, the marks; for
    // the same run shown again as a past run, the same run without its compared PDFs.
    void handsTheHelperTheRunsRequest() {
        finishFakeRun();
        Json sent;
        takeRequestOfTheReport(sent);
        if (QTest::currentTestFailed()) return;
        QVERIFY(sent["created_at"].get<std::string>().ends_with("+09:00"));
        QVERIFY(sent["compared_at"].get<std::string>().ends_with("+09:00"));
        COMPARE_JSON(sent["before"], Json::array({"旧.pdf"}));
        COMPARE_JSON(sent["after"], Json::array({"新.pdf"}));
        COMPARE_JSON(sent["settings"], w_->model().settings().dictionary());
        COMPARE_JSON(sent["run"], completeFields());
        COMPARE_JSON(sent["copies"], w_->model().views().folder().toStdString());
        COMPARE_JSON(sent["marks"], w_->model().reviewMarks());
        QVERIFY(w_->model().savingReport());
        QVERIFY(!w_->model().canSaveReport());

        const QString folder = filePath(*w_->model().output());
        QVERIFY(QDir().mkpath(folder));
        w_->window = std::make_unique<ui::MainWindow>();
        QVERIFY(w_->model().openReview(folder));
        Json past;
        takeRequestOfTheReport(past);
        if (QTest::currentTestFailed()) return;
        for (const char* same : {"compared_at", "before", "after", "settings", "run", "marks"})
            COMPARE_JSON(past[same], sent[same]);
        QVERIFY(past["copies"].is_null());
    }

    void aReportThatCannotBeSavedSaysWhy() {
        finishFakeRun();
        w_->model().report().helperProgram = w_->home.scratch() + QStringLiteral("/no-such-helper");
        w_->find<QPushButton>("saveReportButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !w_->model().savingReport(); }, 60000));
        settleWindow();
        QVERIFY(w_->model().error());
        QVERIFY2(w_->model().error()->startsWith(QStringLiteral("レポートを保存できませんでした: ")),
                 qPrintable(*w_->model().error()));
        QVERIFY(offered_.isEmpty());
        QVERIFY(w_->find<QPushButton>("saveReportButton")->isEnabled());
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("tesmira-report-*")}, QDir::AllEntries),
                 QStringList());
    }

private:
    // The request that saving the report of the results hands the helper (the fake worker, which
    // waits), to write the report into their result folder.
    void takeRequestOfTheReport(Json& request) {
        w_->model().report().helperProgram = TESMIRA_FAKE_WORKER;
        writeScript(w_->home, script({waitForTerm()}));
        QFile::remove(w_->home.path() + QStringLiteral("/fake-worker/launch.json"));  // the last one's
        w_->model().saveReport();
        QVERIFY(QTest::qWaitFor([&] { return launchRecord(w_->home).is_object(); }, 60000));
        const Json launch = launchRecord(w_->home);
        QCOMPARE(launch["arguments"].size(), 2u);
        const QString file = QString::fromStdString(launch["arguments"][0].get<std::string>());
        const QString target = QString::fromStdString(launch["arguments"][1].get<std::string>());
        QVERIFY2(file.startsWith(QDir::tempPath() + QStringLiteral("/tesmira-report-")), qPrintable(file));
        QCOMPARE(QFileInfo(target).absolutePath(), QFileInfo(filePath(*w_->model().output())).absoluteFilePath());
        request = parse_json(readAll(file).toStdString());
    }

    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A real run of one page of 300 x 200 points whose square moved.
    void finishRealRun() {
        const QString old = w_->home.scratch() + "/旧/見本.pdf", now = w_->home.scratch() + "/新/見本.pdf";
        writeSamplePdf(old, 1, 0, 300, 200);
        writeSamplePdf(now, 1, 1, 300, 200);
        w_->model().workerProgram = TESMIRA_WORKER;
        w_->model().report().helperProgram = TESMIRA_REPORT;
        w_->model().settings().setDpi(144);
        w_->model().select({fileUrl(old)}, true);
        w_->model().select({fileUrl(now)}, false);
        w_->model().start();
        QVERIFY(settles(w_->model()));
        settleWindow();
        QVERIFY2(!w_->model().error(), qPrintable(w_->model().error().value_or("")));
    }

    Json completeFields() const {
        return Json{{"output", (w_->home.downloads() + "/てすみら検版_1").toStdString()},
                    {"pages",
                     Json::array({Json{{"page", 1},
                                       {"file", "検版_旧_001.pdf"},
                                       {"strict_file", nullptr},
                                       {"regions", 1},
                                       {"source_name", "旧.pdf"}}})},
                    {"files", 1},
                    {"pdfs", Json::array({(w_->home.downloads() + "/てすみら検版_1/検版_旧_001.pdf").toStdString()})}};
    }

    // A fake run whose "complete" names one changed page.
    void finishFakeRun() {
        const Json fields = completeFields();
        Json complete{{"event", "complete"}};
        for (const auto& [key, value] : fields.items()) complete[key] = value;
        writeScript(w_->home, script({out(line(complete.dump()))}));
        w_->model().select(fileUrls({"/o/旧.pdf"}), true);
        w_->model().select(fileUrls({"/n/新.pdf"}), false);
        w_->model().start();
        QVERIFY(settles(w_->model()));
        settleWindow();
        QVERIFY(w_->model().canSaveReport());
    }

    std::unique_ptr<WindowFixture> w_;
    QStringList offered_;
};

}  // namespace tesmira::app::testing

QTEST_MAIN(tesmira::app::testing::ReportWindowTest)
#include "report_window_test.moc"
