// How quickly the window shows the old page of a result, and how quickly it zooms. After a real
// run over the 20-page catalogue pair at 300 dpi (pages 4, 11 and 17 changed):
//  1. From pressing "変更前" to the old page on screen, the first time for a page (the helper
//     draws its two views) and again (drawn before), for each changed page.
//  2. One zoom step at 400 % (Ctrl++ and Ctrl+−, each with the repaint of the preview).
// Goals: a first view within 1.5 s, a repeated one within 100 ms, a zoom step within 100 ms.
// Usage: QT_QPA_PLATFORM=offscreen view_switch [ROUNDS]   (or under xvfb-run with xcb)
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ui/main_window.hpp"
#include "app/ui/result_preview.hpp"
#include "window_bench.hpp"

using tesmira::ui::ResultPreview;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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
    const tesmira::bench::PrivateHome home;
    const tesmira::bench::CataloguePair pair = tesmira::bench::writeCataloguePair(home, false);
    tesmira::ui::MainWindow window;
    tesmira::bench::setUpWindow(window, 300);
    std::vector<double> first, again, zoom;
    for (int round = 0; round < rounds; ++round) {
        if (!tesmira::bench::compare(window, pair)) return 1;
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
