// How quickly the window shows the old page of a result, and how quickly it zooms. After a real
// run over the 20-page catalogue pair at 300 dpi (pages 4, 11 and 17 changed):
//  1. From pressing "変更前" to the old page on screen, the first time for a page (the helper
//     draws its two views) and again (drawn before), for each changed page.
//  2. One zoom step at 400 % (Ctrl++ and Ctrl+−, each with the repaint of the preview).
// Goals: a first view within 1.5 s, a repeated one within 100 ms, a zoom step within 100 ms.
// Usage: QT_QPA_PLATFORM=offscreen view_switch [ROUNDS]   (or under xvfb-run with xcb)
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ui/main_window.hpp"
#include "app/ui/result_preview.hpp"
#include "sample_document.hpp"

using tesmira::ui::ResultPreview;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void writePair(const QString& old, const QString& now) {
    tesmira::fixtures::Document before, after;
    for (int page = 1; page <= 20; ++page) {
        const bool changed = page == 4 || page == 11 || page == 17;
        before.pages.push_back(tesmira::bench::catalogue_page(page, false, 1000));
        after.pages.push_back(tesmira::bench::catalogue_page(page, changed, 1000));
    }
    tesmira::fixtures::write_pdf(before, old.toStdString());
    tesmira::fixtures::write_pdf(after, now.toStdString());
}

// Milliseconds from clicking `button` to the preview showing what it asks for, painted.
double timeView(tesmira::ui::MainWindow& window, const char* button, bool views) {
    auto* preview = window.findChild<ResultPreview*>(QStringLiteral("preview"));
    QElapsedTimer clock;
    clock.start();
    window.findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    while (views && !preview->hasViews()) QTest::qWait(1);
    QApplication::processEvents();
    preview->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());  // the runs' reviews
    qputenv("TMPDIR", home.path().toUtf8());
    QDir().mkpath(home.path() + "/Downloads");
    QDir().mkpath(home.path() + "/old");
    QDir().mkpath(home.path() + "/new");
    const QString old = home.path() + "/old/catalogue.pdf", now = home.path() + "/new/catalogue.pdf";
    writePair(old, now);

    tesmira::ui::MainWindow window;
    window.model().workerProgram = QStringLiteral(TESMIRA_WORKER);
    window.model().askToCloseUnmarked = [](qsizetype, bool) { return true; };  // each round a new run
    window.model().views().helperProgram = QStringLiteral(TESMIRA_PAGE_VIEWS);
    window.model().settings().setDpi(300);
    window.resize(1440, 900);
    window.show();
    std::vector<double> first, again, zoom;
    for (int round = 0; round < rounds; ++round) {
        window.model().select({QUrl::fromLocalFile(old)}, true);
        window.model().select({QUrl::fromLocalFile(now)}, false);
        window.model().start();
        while (window.model().running()) QTest::qWait(10);
        if (window.model().error()) {
            std::fprintf(stderr, "the run failed: %s\n", qPrintable(*window.model().error()));
            return 1;
        }
        QApplication::processEvents();
        auto* pages = window.findChild<QListWidget*>(QStringLiteral("pageList"));
        for (int row : {3, 10, 16}) {
            pages->setCurrentRow(row);
            QApplication::processEvents();
            first.push_back(timeView(window, "beforeViewButton", true));
            timeView(window, "resultViewButton", false);
            again.push_back(timeView(window, "beforeViewButton", true));
            timeView(window, "resultViewButton", false);
        }
        auto* preview = window.findChild<ResultPreview*>(QStringLiteral("preview"));
        preview->setZoomPercent(400);
        preview->viewport()->repaint();
        for (int step = 0; step < 10; ++step) {
            QElapsedTimer clock;
            clock.start();
            if (step % 2)
                preview->zoomOut();
            else
                preview->zoomIn();
            preview->viewport()->repaint();
            zoom.push_back(clock.nsecsElapsed() / 1e6);
            if (step % 2 == 0) preview->setZoomPercent(400);
        }
    }
    std::printf(
        "\"変更前\" pressed to the old page shown, first time for a page: median %.0f ms, worst %.0f ms"
        " (goal 1500 ms)\n",
        median(first),
        *std::max_element(first.begin(), first.end()));
    std::printf("the same again: median %.1f ms, worst %.1f ms (goal 100 ms)\n",
                median(again),
                *std::max_element(again.begin(), again.end()));
    std::printf("one zoom step at 400 %%, with its repaint: median %.1f ms, worst %.1f ms (goal 100 ms)\n",
                median(zoom),
                *std::max_element(zoom.begin(), zoom.end()));
    return 0;
}
