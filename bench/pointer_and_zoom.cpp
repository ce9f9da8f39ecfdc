// How quickly the preview answers the pointer and a deep zoom. After a real run over the 20-page
// press catalogue pair at 300 dpi (CMYK, a spot ink, overprint; pages 4, 11 and 17 changed), on
// the old page of each changed page:
//  1. The ink values under the pointer ("インキ値"): from a pointer move to the status showing
//     the values there, painted; the first move over a page (its samples files opened) and moves
//     sweeping over it.
//  2. A sharp redraw at 800 %: from the last zoom step (600 % to 800 %) to the part in view drawn
//     again by the views' helper and painted, at three places of each page.
// Goals: ink values within 50 ms of a move, the sharp redraw within 1 s of the last zoom step.
// Usage: QT_QPA_PLATFORM=offscreen pointer_and_zoom [ROUNDS]   (or under xvfb-run with xcb)
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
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

void writePair(const QString& old, const QString& now) {
    tesmira::fixtures::Document before, after;
    for (int page = 1; page <= 20; ++page) {
        const bool changed = page == 4 || page == 11 || page == 17;
        before.pages.push_back(tesmira::bench::press_catalogue_page(page, false, 1000));
        after.pages.push_back(tesmira::bench::press_catalogue_page(page, changed, 1000));
    }
    tesmira::fixtures::write_pdf(before, old.toStdString());
    tesmira::fixtures::write_pdf(after, now.toStdString());
    tesmira::bench::add_press_resources(old.toStdString());
    tesmira::bench::add_press_resources(now.toStdString());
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
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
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
    window.model().settings().setDpi(DPI);
    window.resize(1440, 900);
    window.show();
    Bench bench(window);
    std::vector<double> first, moves, sharp;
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
        for (const int row : CHANGED_ROWS) {
            bench.showOldPage(row);
            const QSizeF page = window.findChild<ResultPreview*>(QStringLiteral("preview"))->pageSize();
            first.push_back(bench.pointAt(QPointF(page.width() / 2, page.height() / 2)));
            bench.sweep(moves);
            // The price, the photo and the spot box.
            for (const QPointF at : {QPointF(0.3, 0.45), QPointF(0.5, 0.75), QPointF(0.8, 0.5)})
                sharp.push_back(bench.sharpAt(QPointF(page.width() * at.x(), page.height() * at.y())));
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
    return 0;
}
