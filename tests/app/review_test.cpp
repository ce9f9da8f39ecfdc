// The review of a run's changes: each change's mark and comment, kept in the review file as they
// are made (through a quit and a kill of the window), a past run shown again from it, and the
// question before results with unmarked changes are closed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "app/model/review_file.hpp"
#include "model_test_support.hpp"

using namespace tesmira;
using namespace tesmira::app;
using namespace tesmira::app::testing;

namespace {

const QString RESULT_FOLDER_NAME = QStringLiteral("てすみら検版_20261211_153000_ab12cd34");

Json change(int x, const char* oldSpan, const char* newSpan) {
    return {{"box", {x, 100, 20, 30}},
            {"box_mm", {x / 10.0, 10.0, 2.0, 3.0}},
            {"regions", 1},
            {"old_text", oldSpan},
            {"new_text", newSpan},
            {"old_span", oldSpan},
            {"new_span", newSpan}};
}

Json pageReport(const char* file, int page, const char* source, const Json& changes) {
    return {{"page", page},
            {"file", file},
            {"strict_file", nullptr},
            {"regions", changes.size()},
            {"changed_percent", 0.25},
            {"source_name", source},
            {"header_height", 40},
            {"changes_left_out", 0},
            {"changes", changes}};
}

// A run over two files with three changes: two on a.pdf's first page, one on b.pdf's; the
// report of a page that is no page comes first and is left out of the results.
Json completeEvent(const QString& output) {
    return {{"event", "complete"},
            {"output", output.toStdString()},
            {"pages",
             {{{"file", 7}},
              pageReport("検版_a.pdf", 1, "a.pdf", {change(10, "1,280", "1,290"), change(300, "週末の", "")}),
              pageReport("検版_a.pdf", 2, "a.pdf", Json::array()),
              pageReport("検版_b.pdf", 1, "b.pdf", Json::array({change(50, "", "新")}))}},
            {"files", Json::array()},
            {"pdfs", Json::array()}};
}

Json storedReview(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Json();
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

Json mark(const char* source, int page, int index, const char* mark, const char* comment) {
    return {{"source_name", source}, {"page", page}, {"change", index}, {"mark", mark}, {"comment", comment}};
}

}  // namespace

class ReviewTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_ = std::make_unique<TestHome>();
        output_ = home_->downloads() + QLatin1Char('/') + RESULT_FOLDER_NAME;
        QDir().mkpath(output_);
        model_ = std::make_unique<ProofModel>();
    }
    void cleanup() {
        model_.reset();
        home_.reset();
    }

    // The review file exists from the run's end, private, in the data folder, with the run as it
    // came; every mark and comment is in it as soon as it is made.
    void marksAndCommentsAreWrittenAsTheyAreMade() {
        ::umask(022);
        model_->receive(completeEvent(output_));
        const QString file = home_->path() + "/.local/share/tesmira/reviews/" + RESULT_FOLDER_NAME + ".json";
        QCOMPARE(model_->reviewFile(), file);
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(modeOf(home_->path() + "/.local/share/tesmira/reviews"), mode_t(0700));
        QCOMPARE(modeOf(home_->path() + "/.local/share/tesmira"), mode_t(0700));
        QVERIFY(QDir(output_).isEmpty());  // the result folder holds only the result PDFs

        Json stored = storedReview(file);
        QCOMPARE(stored.size(), std::size_t(9));
        QVERIFY(stored["version"] == 1);
        QVERIFY(stored["result_folder"] == output_.toStdString());
        const QString createdAt = QString::fromStdString(stored["created_at"].get<std::string>());
        QVERIFY(QDateTime::fromString(createdAt, Qt::ISODate).isValid());
        QVERIFY2(createdAt.endsWith(QStringLiteral("+09:00")), qPrintable(createdAt));  // Tokyo time
        // Without a run started here, no start and no file names.
        QVERIFY(stored["compared_at"] == "");
        QVERIFY(stored["before"] == Json::array() && stored["after"] == Json::array());
        Json run = completeEvent(output_);
        run.erase("event");
        COMPARE_JSON(stored["run"], run);
        COMPARE_JSON(
            stored["marks"],
            Json::array({mark("a.pdf", 1, 0, "", ""), mark("a.pdf", 1, 1, "", ""), mark("b.pdf", 1, 0, "", "")}));

        model_->setMark(1, Mark::ToCorrect);
        model_->setComment(1, QStringLiteral("「週末の」は残す指示"));
        model_->setMark(2, Mark::Checked);
        model_->setMark(1, Mark::Checked);  // changed
        model_->setMark(0, Mark::ToCorrect);
        model_->setMark(0, Mark::None);  // taken back
        const Json marks = Json::array({mark("a.pdf", 1, 0, "", ""),
                                        mark("a.pdf", 1, 1, "確認済み", "「週末の」は残す指示"),
                                        mark("b.pdf", 1, 0, "確認済み", "")});
        COMPARE_JSON(storedReview(file)["marks"], marks);
        COMPARE_JSON(model_->reviewMarks(), marks);
        QVERIFY(storedReview(file)["settings"] == model_->settings().dictionary());

        const ChangeList& list = model_->changes();
        QCOMPARE(list.data(list.index(1), ChangeList::MarkRole).toString(), QStringLiteral("確認済み"));
        QCOMPARE(list.data(list.index(1), ChangeList::CommentRole).toString(), QStringLiteral("「週末の」は残す指示"));
        QCOMPARE(list.data(list.index(0), ChangeList::MarkRole).toString(), QString());
        QCOMPARE(progressText(list.progress()), QStringLiteral("確認 2 / 3・要修正 0"));
        QCOMPARE(list.nextUnmarked(1), std::optional<qsizetype>(0));  // round to the first rows
        QVERIFY(!model_->error());
    }

    // Results of another run start a review of their own; those before keep theirs.
    void everyRunHasItsOwnReview() {
        model_->receive(completeEvent(output_));
        model_->setMark(0, Mark::Checked);
        const QString first = model_->reviewFile();
        const QString second = home_->downloads() + "/てすみら検版_20261211_160000_00000000";
        QDir().mkpath(second);
        model_->receive(completeEvent(second));
        QVERIFY(model_->reviewFile() != first);
        QCOMPARE(model_->changes().mark(0), Mark::None);
        QVERIFY(storedReview(first)["marks"][0]["mark"] == "確認済み");
        QVERIFY(storedReview(model_->reviewFile())["marks"][0]["mark"] == "");
    }

    // After a quit the review comes back from its result folder: the pages, the changes and
    // their marks; the old and new views are gone and said to be.
    void aPastRunOpensFromItsResultFolder() {
        model_->receive(completeEvent(output_));
        model_->setMark(0, Mark::ToCorrect);
        model_->setComment(0, QStringLiteral("価格は1,300円"));
        model_->setMark(2, Mark::Checked);
        const Json marks = model_->reviewMarks();
        model_ = std::make_unique<ProofModel>();  // a new window

        WriteLog log(*model_);
        QVERIFY(model_->openReview(output_ + "/"));
        QVERIFY2(!model_->error(), qPrintable(model_->error().value_or("")));
        QVERIFY(model_->pastRun());
        QCOMPARE(model_->output(), std::optional(QUrl::fromLocalFile(output_)));
        QCOMPARE(model_->results().size(), 3);
        QCOMPARE(model_->results()[2].sourceName, QStringLiteral("b.pdf"));
        QCOMPARE(model_->changes().rowCount(), 3);
        COMPARE_JSON(model_->reviewMarks(), marks);
        QCOMPARE(model_->changes().comment(0), QStringLiteral("価格は1,300円"));
        QVERIFY(model_->status().contains(QStringLiteral("変更前と変更後の画像は残っていない")));
        QVERIFY(log.writes().contains("results"));
        QCOMPARE(model_->views().views(model_->results()[0], 300).state, ComparedViews::State::Unavailable);

        // Marks made now go to the same file.
        model_->setMark(1, Mark::Checked);
        QVERIFY(storedReview(model_->reviewFile())["marks"][1]["mark"] == "確認済み");
        QVERIFY(storedReview(model_->reviewFile())["marks"][0]["comment"] == "価格は1,300円");
    }

    void openingAReviewIsRefusedWhenItCannotBe_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("content");  // of the review file; null: none
        QTest::addColumn<QString>("message");
        QTest::newRow("no folder") << "/nonexistent/てすみら検版_x" << QByteArray() << "結果フォルダーが見つかりません";
        QTest::newRow("no review") << "" << QByteArray() << "この結果フォルダーの確認の記録がありません";
        QTest::newRow("not JSON") << "" << QByteArray("{") << "確認の記録を読み込めません（JSONではありません）。";
        QTest::newRow("another version")
            << "" << QByteArray(R"({"version": 2, "result_folder": "/x", "settings": {}, "run": {"pages": []},
                                    "marks": []})")
            << "確認の記録を読み込めません（形式が違います）。";
        QTest::newRow("file names that are no list")
            << "" << QByteArray(R"({"version": 1, "result_folder": "/x", "before": "a.pdf", "settings": {},
                                    "run": {"pages": []}, "marks": []})")
            << "確認の記録を読み込めません（形式が違います）。";
    }
    void openingAReviewIsRefusedWhenItCannotBe() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (folder.isEmpty()) folder = output_;
        if (!content.isNull()) {
            QDir().mkpath(reviewsFolder());
            QFile file(reviewFileOf(output_));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QVERIFY(!model_->openReview(folder));
        QVERIFY2(model_->error().value_or("").contains(message), qPrintable(model_->error().value_or("")));
        QVERIFY(model_->results().isEmpty());
    }

    // A kill of the window in the middle of a write leaves the review as it was before that
    // mark; a kill after the marks leaves every one of them.
    void aKilledWindowLosesNoMark() {
        QFile event(home_->scratch() + "/complete.json");
        QVERIFY(event.open(QIODevice::WriteOnly));
        event.write(QByteArray::fromStdString(completeEvent(output_).dump()));
        event.close();
        const QString file = reviewFileOf(output_);
        const QStringList marks{event.fileName(), "0=確認済み", "2=要修正=電話番号が旧番号のまま"};

        QProcess marker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", TESMIRA_KILL_AT_SYNC_LIBRARY);
        environment.insert("TESMIRA_KILL_AT_SYNC", "3");  // the first write, that of the first mark, then this one
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        marker.setProcessEnvironment(environment);
        marker.start(TESMIRA_REVIEW_MARKER, marks);
        QVERIFY(marker.waitForFinished(20000));
        QCOMPARE(marker.exitStatus(), QProcess::CrashExit);
        const Json killedInAWrite = storedReview(file)["marks"];
        COMPARE_JSON(
            killedInAWrite,
            Json::array(
                {mark("a.pdf", 1, 0, "確認済み", ""), mark("a.pdf", 1, 1, "", ""), mark("b.pdf", 1, 0, "", "")}));

        marker.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        marker.start(TESMIRA_REVIEW_MARKER, QStringList(marks) << "--wait");
        QVERIFY(marker.waitForReadyRead(20000));
        QCOMPARE(marker.readAllStandardOutput(), QByteArray("marked\n"));
        marker.kill();
        QVERIFY(marker.waitForFinished(20000));
        COMPARE_JSON(storedReview(file)["marks"],
                     Json::array({mark("a.pdf", 1, 0, "確認済み", ""),
                                  mark("a.pdf", 1, 1, "", ""),
                                  mark("b.pdf", 1, 0, "要修正", "電話番号が旧番号のまま")}));
        QVERIFY(model_->openReview(output_));
        QCOMPARE(model_->changes().mark(2), Mark::ToCorrect);
    }

    // Results with unmarked changes are closed only after a question, asked once for them.
    void closingUnmarkedResultsAsksOnce() {
        QList<std::pair<qsizetype, bool>> questions;
        bool answer = false;
        model_->askToCloseUnmarked = [&](qsizetype unmarked, bool quitting) {
            questions.append({unmarked, quitting});
            return answer;
        };
        model_->receive(completeEvent(output_));
        model_->setMark(0, Mark::Checked);

        model_->select(fileUrls({"/o/next.pdf"}), true);
        QCOMPARE(questions, (QList<std::pair<qsizetype, bool>>{{2, false}}));
        QVERIFY(model_->before().isEmpty());  // kept the results
        QCOMPARE(model_->results().size(), 3);
        model_->reset();
        QCOMPARE(questions.size(), 2);
        QCOMPARE(model_->results().size(), 3);
        QVERIFY(!model_->mayCloseResults(true));
        QCOMPARE(questions.last(), (std::pair<qsizetype, bool>{2, true}));

        answer = true;
        QVERIFY(model_->mayCloseResults(true));
        model_->select(fileUrls({"/o/next.pdf"}), true);  // not asked again
        QCOMPARE(questions.size(), 4);
        QCOMPARE(model_->before().size(), 1);
        QVERIFY(model_->results().isEmpty());

        // Every change marked: nothing is asked.
        model_->receive(completeEvent(output_));
        for (qsizetype row = 0; row < 3; ++row) model_->setMark(row, Mark::Checked);
        model_->reset();
        QCOMPARE(questions.size(), 4);
        QVERIFY(model_->results().isEmpty());
    }

    // A real run: its review holds the run as the worker reported it, and its marks come back.
    void theReviewOfARealRun() {
        const QString old = home_->scratch() + "/old/見本.pdf", now = home_->scratch() + "/new/見本.pdf";
        writeSamplePdf(old, 2, 0);
        writeSamplePdf(now, 2, 1);
        model_->workerProgram = TESMIRA_WORKER;
        model_->settings().setDpi(144);
        model_->select({fileUrl(old)}, true);
        model_->select({fileUrl(now)}, false);
        model_->start();
        QVERIFY(settles(*model_));
        QVERIFY2(!model_->error(), qPrintable(model_->error().value_or("")));
        QVERIFY(model_->changes().rowCount() >= 2);
        const Json stored = storedReview(model_->reviewFile());
        QVERIFY(stored["result_folder"] == model_->output()->toLocalFile().toStdString());
        QCOMPARE(stored["run"]["pages"].size(), std::size_t(2));
        QVERIFY(stored["run"]["pages"][0]["source_name"] == "見本.pdf");
        QVERIFY(stored["settings"]["dpi"] == 144);
        QVERIFY(stored["run"].contains("pdfs"));
        model_->setMark(1, Mark::ToCorrect);
        model_->setComment(1, QStringLiteral("2ページの四角が動いた"));
        const QString folder = model_->output()->toLocalFile();
        const Json marks = model_->reviewMarks();

        model_ = std::make_unique<ProofModel>();
        QVERIFY(model_->openReview(folder));
        QCOMPARE(model_->resultResolution(), qint64(144));
        COMPARE_JSON(model_->reviewMarks(), marks);
        QCOMPARE(model_->results().size(), 2);
    }

private:
    std::unique_ptr<TestHome> home_;
    QString output_;
    std::unique_ptr<ProofModel> model_;
};

QTEST_GUILESS_MAIN(ReviewTest)
#include "review_test.moc"
