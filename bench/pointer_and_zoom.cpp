// How quickly the preview answers the pointer and a deep zoom. After a real run over the 20-page
// press catalogue pair at 300 dpi (CMYK, a spot ink, overprint; pages 4, 11 and 17 changed), on
// the old page of each changed page:
//  1. The ink values under the pointer ("インキ値"): from a pointer move to the status showing
//     the values there, painted; the first move over a page (its samples files opened) and moves
//     sweeping over it.
//  2. A sharp redraw at 800 %: from the last zoom step (600 % to 800 %) to the part in view drawn
//     again by the views' helper and painted, at three places of each page.
//  3. A mark or a letter of a comment kept: the run's review file written whole and synced, on
//     the window's thread, for each change.
// Goals: ink values within 50 ms of a move, the sharp redraw within 1 s of the last zoom step.
// Usage: QT_QPA_PLATFORM=offscreen pointer_and_zoom [ROUNDS]   (or under xvfb-run with xcb)
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ui/main_window.hpp"
#include "app/ui/result_preview.hpp"
#include "window_bench.hpp"

using tesmira::ui::ResultPreview;

namespace {

constexpr int DPI = 300;
const int CHANGED_ROWS[] = {3, 10, 16};  // pages 4, 11 and 17
// A figure that reaches this is a failure, not a time.
constexpr qint64 GIVE_UP_MS = 30'000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

class Bench {
public:
    explicit Bench(tesmira::ui::MainWindow& window)
        : window_(window),
          preview_(window.findChild<ResultPreview*>(QStringLiteral("preview"))),
          inkValues_(window.findChild<QLabel*>(QStringLiteral("inkValuesLabel"))) {}

    // The old page of result row `row`, its views drawn, the whole page in view.
    void showOldPage(int row) {
        window_.findChild<QAbstractButton*>(QStringLiteral("resultViewButton"))->click();
        window_.findChild<QListWidget*>(QStringLiteral("pageList"))->setCurrentRow(row);
        window_.findChild<QAbstractButton*>(QStringLiteral("beforeViewButton"))->click();
        while (!preview_->hasViews()) QTest::qWait(1);
        preview_->fitPage();
        QTest::qWait(300);  // nothing wanted finer at this zoom
    }

    // Milliseconds from a move over the page point `at` to its values painted.
    double pointAt(QPointF at) {
        QWidget* viewport = preview_->viewport();
        const QPointF point = preview_->viewportPointAt(at);
        QElapsedTimer clock;
        clock.start();
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, {}, {});
        QApplication::sendEvent(viewport, &move);
        while (!inkValues_->text().contains(QStringLiteral("%")) && clock.elapsed() < GIVE_UP_MS)
            QApplication::processEvents();
        inkValues_->repaint();
        return clock.nsecsElapsed() / 1e6;
    }

    // Moves over the page from its top left to its bottom right, through every band of rows.
    void sweep(std::vector<double>& moves) {
        const QSizeF page = preview_->pageSize();
        for (int step = 1; step < 60; ++step) {
            const double along = step / 60.0;
            moves.push_back(pointAt(QPointF(page.width() * (0.1 + 0.8 * along), page.height() * (0.2 + 0.75 * along))));
        }
    }

    // Milliseconds from the zoom step to 800 % around page point `at` to the part drawn finer there
    // painted.
    double sharpAt(QPointF at) {
        preview_->fitPage();
        QTest::qWait(300);
        preview_->showArea(QRectF(at - QPointF(20, 20), QSizeF(40, 40)).toRect());
        preview_->setZoomPercent(600);
        QTest::qWait(300);  // the part drawn finer at 600 % is there or on its way: as the operator zooms
        const std::optional<ResultPreview::Detail> before = preview_->wantedDetail();
        QElapsedTimer clock;
        clock.start();
        preview_->zoomIn();
        // The zoom rests a moment before the part is wanted.
        const auto drawn = [&] {
            const auto& wanted = preview_->wantedDetail();
            return wanted && wanted != before && preview_->shownDetail() == wanted;
        };
        while (!drawn() && clock.elapsed() < GIVE_UP_MS) QTest::qWait(1);
        preview_->viewport()->repaint();
        const double elapsed = clock.nsecsElapsed() / 1e6;
        if (const auto& part = preview_->shownDetail()) lastPart = *part;
        return elapsed;
    }

    ResultPreview::Detail lastPart;

private:
    tesmira::ui::MainWindow& window_;
    ResultPreview* preview_;
    QLabel* inkValues_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const tesmira::bench::PrivateHome home;
    const tesmira::bench::CataloguePair pair = tesmira::bench::writeCataloguePair(home, true);
    tesmira::ui::MainWindow window;
    tesmira::bench::setUpWindow(window, DPI);
    Bench bench(window);
    std::vector<double> first, moves, sharp, marks;
    for (int round = 0; round < rounds; ++round) {
        if (!tesmira::bench::compare(window, pair)) return 1;
        for (const int row : CHANGED_ROWS) {
            bench.showOldPage(row);
            const QSizeF page = window.findChild<ResultPreview*>(QStringLiteral("preview"))->pageSize();
            first.push_back(bench.pointAt(QPointF(page.width() / 2, page.height() / 2)));
            bench.sweep(moves);
            // The price, the photo and the spot box.
            for (const QPointF at : {QPointF(0.3, 0.45), QPointF(0.5, 0.75), QPointF(0.8, 0.5)})
                sharp.push_back(bench.sharpAt(QPointF(page.width() * at.x(), page.height() * at.y())));
        }
        for (qsizetype row = 0; row < window.model().changes().rowCount(); ++row) {
            QElapsedTimer clock;
            clock.start();
            window.model().setMark(row, row % 2 ? tesmira::app::Mark::Checked : tesmira::app::Mark::ToCorrect);
            marks.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("ink values under the pointer, first move over a page: median %.1f ms, worst %.1f ms (goal 50 ms)\n",
                median(first),
                worst(first));
    std::printf("ink values under the pointer, moves over the page: median %.2f ms, worst %.1f ms (goal 50 ms)\n",
                median(moves),
                worst(moves));
    std::printf("sharp redraw at 800 %% from the last zoom step: median %.0f ms, worst %.0f ms (goal 1000 ms)\n",
                median(sharp),
                worst(sharp));
    std::printf("  the part drawn: %d × %d pixels at %d dpi\n",
                bench.lastPart.area.width() * bench.lastPart.factor,
                bench.lastPart.area.height() * bench.lastPart.factor,
                DPI * bench.lastPart.factor);
    std::printf("a mark kept in the review file: median %.1f ms, worst %.1f ms (%lld changes)\n",
                median(marks),
                worst(marks),
                (long long)window.model().changes().rowCount());
    return 0;
}
