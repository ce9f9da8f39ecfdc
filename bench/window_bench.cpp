/*
 * Gives the window benchmarks their shared setup, in the order they use it. A temporary home is
 * pointed to by the environment, and a 20-page pair is written into it. A window is set up with
 * the build's worker and page-view helper, and a compare run is started and waited for until it
 * ends. Each function after the home relies on the one before.
 */
#include "window_bench.hpp"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

#include "sample_document.hpp"

namespace tesmira::bench {

// qputenv changes the whole process's environment, so anything that reads these variables after
// construction sees the temporary folder.
PrivateHome::PrivateHome() {
    qputenv("HOME", path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (path() + "/.local/share").toUtf8());
    qputenv("TMPDIR", path().toUtf8());
    for (const char* folder : {"/Downloads", "/old", "/new"}) QDir().mkpath(path() + QLatin1String(folder));
}

CataloguePair writeCataloguePair(const PrivateHome& home, bool press) {
    const CataloguePair pair{home.path() + "/old/catalogue.pdf", home.path() + "/new/catalogue.pdf"};
    fixtures::Document before, after;
    for (int page = 1; page <= 20; ++page) {
        // Only these three of the 20 pages differ, and every "before" page is the unchanged form;
        // both documents use the same third argument, 1000.
        const bool changed = page == 4 || page == 11 || page == 17;
        before.pages.push_back(press ? press_catalogue_page(page, false, 1000) : catalogue_page(page, false, 1000));
        after.pages.push_back(press ? press_catalogue_page(page, changed, 1000) : catalogue_page(page, changed, 1000));
    }
    fixtures::write_pdf(before, pair.old.toStdString());
    fixtures::write_pdf(after, pair.now.toStdString());
    // Press resources are added to both files after they are written, so the pair differs only in
    // the changed pages.
    if (press)
        for (const QString& pdf : {pair.old, pair.now}) add_press_resources(pdf.toStdString());
    return pair;
}

void setUpWindow(ui::MainWindow& window, int dpi) {
    window.model().workerProgram = QStringLiteral(TESMIRA_WORKER);
    // Answering yes every time lets each round start a new run without a dialog holding it up.
    window.model().askToCloseUnmarked = [](qsizetype, bool) { return true; };
    window.model().views().helperProgram = QStringLiteral(TESMIRA_PAGE_VIEWS);
    window.model().settings().setDpi(dpi);
    window.resize(1440, 900);
    window.show();
}

bool compare(ui::MainWindow& window, const CataloguePair& pair) {
    window.model().select({QUrl::fromLocalFile(pair.old)}, true);
    window.model().select({QUrl::fromLocalFile(pair.now)}, false);
    window.model().start();
    while (window.model().running()) QTest::qWait(10);
    if (window.model().error()) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(*window.model().error()));
        return false;
    }
    // One more pass handles what the run's end queued before the caller goes on.
    QApplication::processEvents();
    return true;
}

}  // namespace tesmira::bench
