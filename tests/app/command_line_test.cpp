// The desktop program's command line: the files it names, its refusals, and --help and
// --version without a display.
#include <QProcess>
#include <QTest>

#include "app/model/proof_model.hpp"
#include "app/ui/command_line.hpp"
#include "model_test_support.hpp"

using namespace tesmira::app;
using namespace tesmira::app::testing;
using namespace tesmira::ui;

namespace {

// The program's output and status, run without any display.
struct ProgramRun {
    // -1 stands for a process that did not exit normally, so a crash is never taken for a status
    // it did not return.
    int status = -1;
    QString out, err;
};

// Removes the variables that point Qt at a display or a platform, so the run shows that the
// program answers without any display; it waits up to two minutes.
ProgramRun runWithoutDisplay(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TESMIRA_APPLICATION), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the arguments without the program's name and the lists expected on each side;
    // "refused" as the only before entry marks a row where readCommandLine must return nothing.
    void filesOfTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("before");  // {"refused"} for a refusal
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("eitherSide");
        const QStringList refused{QStringLiteral("refused")}, none;
        QTest::newRow("none") << none << none << none << none;
        QTest::newRow("a pair") << QStringList{"old.pdf", "new.pdf"} << QStringList{"old.pdf"} << QStringList{"new.pdf"}
                                << none;
        QTest::newRow("lists") << QStringList{"--before", "a.pdf", "b.pdf", "--after", "c.pdf", "d.pdf"}
                               << QStringList{"a.pdf", "b.pdf"} << QStringList{"c.pdf", "d.pdf"} << none;
        // Repeated options add to their list in the order given, and the "--after=d.pdf" form adds
        // to the same list as "--after d.pdf".
        QTest::newRow("repeated options") << QStringList{"--after", "c.pdf", "--before", "a.pdf", "--after=d.pdf"}
                                          << QStringList{"a.pdf"} << QStringList{"c.pdf", "d.pdf"} << none;
        // A positional pair and a --before list combine: old.pdf comes first, then x.pdf.
        QTest::newRow("a pair and lists") << QStringList{"old.pdf", "new.pdf", "--before", "x.pdf"}
                                          << QStringList{"old.pdf", "x.pdf"} << QStringList{"new.pdf"} << none;
        // After "--", a name starting with a dash is a file, not an option.
        QTest::newRow("after --, a name like an option")
            << QStringList{"--", "-old.pdf", "new.pdf"} << QStringList{"-old.pdf"} << QStringList{"new.pdf"} << none;
        // As a file manager's "Open with" gives them: for the first side without files.
        QTest::newRow("one file alone") << QStringList{"old.pdf"} << none << none << QStringList{"old.pdf"};
        // Only exactly two positional files form a pair; three go to eitherSide unsorted.
        QTest::newRow("three files") << QStringList{"a.pdf", "b.pdf", "c.pdf"} << none << none
                                     << QStringList{"a.pdf", "b.pdf", "c.pdf"};
        QTest::newRow("one file and a list")
            << QStringList{"a.pdf", "--after", "c.pdf"} << none << QStringList{"c.pdf"} << QStringList{"a.pdf"};
        // An option whose value would be the next option is refused rather than taking it as a
        // file.
        QTest::newRow("a list without a file")
            << QStringList{"--before", "--after", "c.pdf"} << refused << none << none;
        QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << refused << none << none;
    }
    void filesOfTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, eitherSide);
        // readCommandLine takes the full argument list with the program's name first, so each
        // row's arguments get one prepended.
        arguments.prepend(QStringLiteral("tesmira"));
        const std::optional<StartFiles> files = readCommandLine(arguments);
        if (before == QStringList{QStringLiteral("refused")}) {
            QVERIFY(!files);
            return;
        }
        QVERIFY(files);
        QCOMPARE(files->before, before);
        QCOMPARE(files->after, after);
        QCOMPARE(files->eitherSide, eitherSide);
    }

    // The review column is empty when no --review is given, and the last --review wins when it is
    // repeated.
    void pastRunOfTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("review");  // "refused" for a refusal
        QTest::newRow("a folder") << QStringList{"--review", "Downloads/てすみら検版_x"} << "Downloads/てすみら検版_x";
        QTest::newRow("written with =") << QStringList{"--review=/r/x"} << "/r/x";
        QTest::newRow("the last one") << QStringList{"--review", "/r/x", "--review", "/r/y"} << "/r/y";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("without a folder") << QStringList{"--review"} << "refused";
        // --review cannot be combined with PDFs or with a side option; either mix is refused.
        QTest::newRow("with PDFs") << QStringList{"--review", "/r/x", "a.pdf"} << "refused";
        QTest::newRow("with a side") << QStringList{"--before", "a.pdf", "--review", "/r/x"} << "refused";
    }
    void pastRunOfTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, review);
        arguments.prepend(QStringLiteral("tesmira"));
        const std::optional<StartFiles> files = readCommandLine(arguments);
        // A refusal and an absent result must coincide, and the folder is only checked when there
        // is a result.
        QCOMPARE(!files, review == QStringLiteral("refused"));
        if (files) QCOMPARE(files->review, review);
    }

    // Added as a drop would add them: PDFs go in, anything else is refused with the cards' message.
    void startFilesAreCheckedAsDropsAre() {
        TestHome home;
        const QString old = home.scratch() + QStringLiteral("/old.pdf"), changed = home.scratch() + "/new.pdf";
        writeSamplePdf(old, 1, 0);
        writeSamplePdf(changed, 1, 1);
        {
            ProofModel model;
            // The three lists are before, after and eitherSide, in the order filesOfTheCommandLine
            // checks them.
            addStartFiles(model, {{old}, {changed}, {}});
            QCOMPARE(model.before(), QList<QUrl>{fileUrl(old)});
            QCOMPARE(model.after(), QList<QUrl>{fileUrl(changed)});
            QCOMPARE(model.error(), std::optional<QString>());
        }
        // A file that exists but is not a PDF is refused while the other side's PDF is still
        // added, and the model's error carries the message.
        const QString text = home.scratch() + QStringLiteral("/notes.txt");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a PDF");
        file.close();
        ProofModel model;
        addStartFiles(model, {{text}, {changed}, {}});
        QVERIFY(model.before().isEmpty());
        QCOMPARE(model.after(), QList<QUrl>{fileUrl(changed)});
        QCOMPARE(model.error(), std::optional(QStringLiteral("PDFファイルだけを選択してください。")));
    }

    // `tesmira one.pdf` puts it on 変更前, the next file on 変更後; a file that cannot be added is
    // told in the window's status.
    void filesWithoutASideGoToTheFirstEmptyOne() {
        // The sequence checks the order of filling: the refused text file leaves 変更前 empty, the
        // first PDF fills it and clears the error, the next fills 変更後, and a third with both sides
        // taken changes neither list and sets the card message.
        TestHome home;
        const QString old = home.scratch() + QStringLiteral("/old.pdf"), changed = home.scratch() + "/new.pdf";
        ProofModel model;
        addStartFiles(model, openedFiles({QStringLiteral("notes.txt")}));
        QCOMPARE(model.error(), std::optional(QStringLiteral("PDFファイルだけを選択してください。")));
        QVERIFY(model.before().isEmpty());
        addStartFiles(model, openedFiles({old}));
        QCOMPARE(model.before(), QList<QUrl>{fileUrl(old)});
        QVERIFY(model.after().isEmpty());
        QCOMPARE(model.error(), std::optional<QString>());
        addStartFiles(model, openedFiles({changed}));
        QCOMPARE(model.before(), QList<QUrl>{fileUrl(old)});
        QCOMPARE(model.after(), QList<QUrl>{fileUrl(changed)});
        addStartFiles(model, openedFiles({home.scratch() + QStringLiteral("/third.pdf")}));
        QCOMPARE(model.before().size(), 1);
        QCOMPARE(model.after().size(), 1);
        QCOMPARE(model.error(),
                 std::optional(QStringLiteral(
                     "変更前と変更後のどちらにもPDFがあります。追加するPDFはカードにドロップしてください。")));
    }

    // Both answers come on standard output with status 0; the version line is the program's name,
    // the build's TESMIRA_VERSION and a line feed, exactly.
    void helpAndVersionNeedNoDisplay() {
        const ProgramRun help = runWithoutDisplay({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.contains(QStringLiteral("--before <FILE>")), qPrintable(help.out));
        QVERIFY(help.out.contains(QStringLiteral("[OLD.pdf NEW.pdf]")));
        const ProgramRun version = runWithoutDisplay({QStringLiteral("--version")});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out, QStringLiteral("tesmira " TESMIRA_VERSION "\n"));
    }

    // Unlike the help test, this run gets the offscreen platform; --before without a file must
    // exit with 2 and name the option on standard error.
    void aWrongCommandLineExitsTwo() {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TESMIRA_APPLICATION), {QStringLiteral("--before")});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--before"));
    }
};

// Runs the tests with a core application only, so no window system is needed for the model tests.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
