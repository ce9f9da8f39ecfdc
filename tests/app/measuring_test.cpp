// Measuring in the preview of a real run: the ink values under the pointer on the old and the new
// page, distances in millimetres, and the sharp redraw of the old and new pages beyond the
// comparison's resolution.
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "fixtures/pdf_builder.hpp"
#include "fixtures/resource_editor.hpp"
#include "window_test_support.hpp"

using namespace tesmira;
using namespace tesmira::app;
using namespace tesmira::app::testing;
using namespace tesmira::ui;

namespace {

constexpr int DPI = 144;
constexpr double PAGE_WIDTH = 300, PAGE_HEIGHT = 200;  // points

// A page of 300 × 200 points; with `gold`, the spot ink "Gold" in its resources as /Gold.
void writePage(const QString& path, const std::string& content, bool gold) {
    fixtures::Page page;
    page.media = {0, 0, PAGE_WIDTH, PAGE_HEIGHT};
    page.content = content;
    QDir().mkpath(QFileInfo(path).absolutePath());
    fixtures::write_pdf(fixtures::many_pages(1, page), path.toStdString());
    if (!gold) return;
    fixtures::ResourceEditor editor(path.toStdString());
    editor.add("/ColorSpace", "/Gold", fixtures::separation("Gold", "0 0.3 1 0"));
    editor.save();
}

}  // namespace

class MeasuringTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        w_ = std::make_unique<WindowFixture>();
        w_->window->resize(1080, 740);
        w_->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_->window.get()));
        w_->model().workerProgram = TESMIRA_WORKER;
        w_->model().views().helperProgram = TESMIRA_PAGE_VIEWS;
        w_->model().settings().setDpi(DPI);
    }
    void cleanup() { w_.reset(); }

    // On a page that prints differently from how it looks: each ink's coverage in percent under
    // the pointer, old → new where it changed, a spot ink on both sides by its name.
    void inkValuesOfAPlatePage_data() {
        QTest::addColumn<QPointF>("point");  // in points from the page's bottom left
        QTest::addColumn<QString>("values");
        QTest::newRow("a cyan tint step") << QPointF(50, 50) << "C 20→30%\u3000M 0%\u3000Y 0%\u3000K 0%\u3000Gold 0%";
        QTest::newRow("the spot ink") << QPointF(150, 50) << "C 0%\u3000M 0%\u3000Y 0%\u3000K 0%\u3000Gold 50→70%";
        QTest::newRow("black on both") << QPointF(250, 150) << "C 0%\u3000M 0%\u3000Y 0%\u3000K 100%\u3000Gold 0%";
    }
    void inkValuesOfAPlatePage() {
        QFETCH(QPointF, point);
        QFETCH(QString, values);
        const std::string black = "0 0 0 1 k 220 120 60 60 re f ";
        finishRun(black + "0.2 0 0 0 k 20 20 60 60 re f /Gold cs 0.5 scn 120 20 60 60 re f",
                  black + "0.3 0 0 0 k 20 20 60 60 re f /Gold cs 0.7 scn 120 20 60 60 re f",
                  true);
        QCOMPARE(accessibleName(inkValues()), QStringLiteral("インキ値"));
        QCOMPARE(readAt(point), QStringLiteral("インキ値（変更前→変更後）\u3000") + values);
        // Beside a measure ending there, both whole in the window's first size.
        drag(onResultPage(point + QPointF(72, 0)), onResultPage(point), Qt::ShiftModifier);
        QCOMPARE(inkValues()->text(), QStringLiteral("インキ値（変更前→変更後）\u3000") + values);
        for (QLabel* label : {inkValues(), w_->find<QLabel>("measureLabel")})
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
        // Beside the page there is none.
        pointAt(preview()->viewportPointAt(QPointF(2, 2)));
        QVERIFY(!inkValues()->text().contains(QStringLiteral("%")));
    }

    // On a page that prints as it looks: its red, green and blue.
    void colourValuesOfAnRgbPage() {
        finishRun("1 0 0 rg 20 20 60 60 re f", "0 0 1 rg 20 20 60 60 re f", false);
        QCOMPARE(readAt(QPointF(50, 50)), QStringLiteral("RGB値（変更前→変更後）\u3000R 255→0\u3000G 0\u3000B 0→255"));
        QCOMPARE(readAt(QPointF(150, 150)), QStringLiteral("RGB値（変更前→変更後）\u3000R 255\u3000G 255\u3000B 255"));
    }

    // A drag with Shift, or any drag with 計測 on, measures on the page; between the old and the
    // new page side by side it measures how far something moved. Shown until the next click.
    void distancesOfKnownLength() {
        finishRun("0 g 100 50 0.5 100 re f", "0 g 101.417 50 0.5 100 re f", false);  // moved 0.5 mm
        preview()->setZoomPercent(150);
        auto* measure = w_->find<QLabel>("measureLabel");
        QCOMPARE(accessibleName(measure), QStringLiteral("計測"));
        // One inch across and half an inch down: 25.4 and 12.7 mm.
        const QPointF from = onResultPage({40, 150});
        drag(from, from + QPointF(DPI, DPI / 2.0), Qt::ShiftModifier);
        QCOMPARE(measure->text(), QStringLiteral("距離 28.40 mm（横 +25.40 mm、縦 +12.70 mm）"));
        QVERIFY(preview()->measure());
        click(from);  // the next click ends it, and pans nothing
        QVERIFY(!preview()->measure());
        QVERIFY(measure->text().isEmpty());

        // With 計測 on, a plain drag measures; up and to the left is negative.
        w_->find<QAbstractButton>("measureButton")->click();
        drag(from, from - QPointF(DPI / 10.0, DPI / 4.0), Qt::NoModifier);
        QCOMPARE(measure->text(), QStringLiteral("距離 6.84 mm（横 \u22122.54 mm、縦 \u22126.35 mm）"));
        w_->find<QAbstractButton>("measureButton")->click();

        // From the rule's edge on 変更前 to its edge on 変更後, side by side.
        w_->find<QAbstractButton>("sideBySideButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return preview()->paneCount() == 2; }, 60000));
        const QPointF oldEdge = onResultPage({100, 100}), newEdge = onResultPage({101.417, 100});
        drag(oldEdge, newEdge, Qt::ShiftModifier, 0, 1);
        QCOMPARE(measure->text(), QStringLiteral("変更前→変更後 0.50 mm（横 +0.50 mm、縦 0.00 mm）"));
    }

    // Beyond the comparison's resolution the old and the new page are drawn again where they are
    // in view: at 1200 % a slanted edge steps finely where the 300-dpi page steps in squares. The
    // result stays the result image.
    void aZoomBeyondTheComparisonIsDrawnSharp() {
        w_->model().settings().setDpi(300);
        const std::string wedge = "0 g 100 20 m 20 180 l 100 180 l f";
        finishRun(wedge, wedge + " 0 g 200 20 10 10 re f", false);
        w_->find<QAbstractButton>("beforeViewButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return preview()->hasViews(); }, 60000));
        // The middle of the slanted edge, 1200 % around it.
        const QPointF edge = onResultPage({60, 100}, 300);
        preview()->setZoomPercent(1200);
        preview()->showArea(QRectF(edge - QPointF(10, 10), QSizeF(20, 20)).toRect());
        preview()->setZoomPercent(1200);
        settleWindow();
        QVERIFY(!preview()->shownDetail());
        const int coarse = edgeSteps(inside(preview()->viewport()->grab().toImage()));
        QVERIFY(QTest::qWaitFor([&] { return preview()->shownDetail().has_value(); }, 60000));
        QCOMPARE(preview()->shownDetail()->factor, 4);  // 1200 dpi, in whole multiples of 300
        settleWindow();
        const int fine = edgeSteps(inside(preview()->viewport()->grab().toImage()));
        QVERIFY2(coarse > 20 && fine > 2 * coarse, qPrintable(QStringLiteral("%1 against %2").arg(fine).arg(coarse)));

        // Back to the result: its own image, nothing drawn over it.
        w_->find<QAbstractButton>("resultViewButton")->click();
        settleWindow();
        QCOMPARE(preview()->paneCount(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !preview()->wantedDetail(); }, 20000));
        // At the comparison's resolution and below, nothing is drawn again.
        w_->find<QAbstractButton>("beforeViewButton")->click();
        preview()->setZoomPercent(100);
        QTest::qWait(400);
        QVERIFY(!preview()->wantedDetail());
    }

    // While a part is being drawn the window goes on: the zoom, the views and the keys work, and a
    // part no longer wanted stops being drawn.
    void aSharpRedrawNeverHoldsTheWindow() {
        // The helper draws the views as always, but never finishes a part drawn finer.
        const QString helper = w_->home.scratch() + "/slow-page-views";
        QFile script(helper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\nif [ \"$1\" = --detail ]; then echo $$ >> '") +
                     QFile::encodeName(w_->home.scratch()) + "/parts'; exec sleep 600; fi\nexec '" +
                     TESMIRA_PAGE_VIEWS + "' \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        w_->model().views().helperProgram = helper;
        finishRun("0 g 20 20 60 60 re f", "0 g 25 20 60 60 re f", false);
        w_->find<QAbstractButton>("afterViewButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return preview()->hasViews(); }, 60000));
        preview()->setZoomPercent(1600);
        QVERIFY(QTest::qWaitFor([&] { return parts().size() == 1; }, 20000));
        const auto first = preview()->wantedDetail();
        QVERIFY(first && !preview()->shownDetail());

        QTest::keyClick(preview(), Qt::Key_Minus, Qt::ControlModifier);  // at once, as always
        QCOMPARE(preview()->zoomPercent(), 1200.0);
        w_->find<QAbstractButton>("sideBySideButton")->click();
        settleWindow();
        QCOMPARE(preview()->paneCount(), 2);
        // At 800 % a part three times as fine is wanted, not four: the one before stops.
        QTest::keyClick(preview(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(preview()->zoomPercent(), 800.0);
        QVERIFY(QTest::qWaitFor([&] { return parts().size() == 2; }, 20000));
        QVERIFY(preview()->wantedDetail() != first);
        QVERIFY(QTest::qWaitFor([&] { return !running(parts().front()); }, 20000));
        QVERIFY(running(parts().back()));
        // Zoomed out, no part is wanted: the one being drawn stops.
        preview()->fitPage();
        QVERIFY(QTest::qWaitFor([&] { return !running(parts().back()); }, 20000));
        QVERIFY(!preview()->wantedDetail());
        // And when the results go, as the next run does.
        preview()->setZoomPercent(1600);
        QVERIFY(QTest::qWaitFor([&] { return parts().size() == 3; }, 20000));
        w_->model().views().clear();
        QVERIFY(QTest::qWaitFor([&] { return !running(parts().back()); }, 20000));
    }

private:
    ResultPreview* preview() const { return w_->find<ResultPreview>("preview"); }
    QLabel* inkValues() const { return w_->find<QLabel>("inkValuesLabel"); }

    void finishRun(const std::string& old, const std::string& now, bool gold) {
        const QString oldPath = w_->home.scratch() + "/旧/版.pdf", newPath = w_->home.scratch() + "/新/版.pdf";
        writePage(oldPath, old, gold);
        writePage(newPath, now, gold);
        w_->model().select({fileUrl(oldPath)}, true);
        w_->model().select({fileUrl(newPath)}, false);
        w_->model().start();
        QVERIFY(settles(w_->model()));
        settleWindow();
        QVERIFY2(!w_->model().error(), qPrintable(w_->model().error().value_or("")));
        preview()->fitPage();
    }

    // The pointer over a point of the page given in points from its bottom left, as the
    // operator measures on paper: where it is on the result page, below its band and in its
    // margin.
    QPointF onResultPage(QPointF points, int dpi = DPI) const {
        const double scale = dpi / 72.0;
        const double band = double(w_->model().results().front().headerHeight);
        return {50 + points.x() * scale, band + 50 + (PAGE_HEIGHT - points.y()) * scale};
    }
    // A press, a move and a release of the left button, at page points of the panes given.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers, qsizetype fromPane = 0, qsizetype toPane = 0) {
        QWidget* viewport = preview()->viewport();
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            const QPointF point = preview()->viewportPointAt(at, type == QEvent::MouseButtonPress ? fromPane : toPane);
            QMouseEvent event(type, point, viewport->mapToGlobal(point), Qt::LeftButton, buttons, modifiers);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        settleWindow();
    }
    void click(QPointF at) { drag(at, at, Qt::NoModifier); }

    void pointAt(QPointF viewportPoint) {
        QTest::mouseMove(preview()->viewport(), viewportPoint.toPoint());
        settleWindow();
    }
    // The ink values there, once the page's views are drawn.
    QString readAt(QPointF points) {
        const QPointF at = preview()->viewportPointAt(onResultPage(points));
        const bool read = QTest::qWaitFor(
            [&] {
                pointAt(at);
                return inkValues()->text().contains(QStringLiteral("（変更前→変更後）"));
            },
            60000);
        return read ? inkValues()->text() : QStringLiteral("not read: ") + inkValues()->text();
    }

    // The helpers that drew parts finer, as the slow helper notes them.
    QStringList parts() const {
        QFile file(w_->home.scratch() + "/parts");
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    static bool running(const QString& pid) { return QFileInfo::exists("/proc/" + pid); }

    // The middle of a view, away from its frame and its label.
    static QImage inside(const QImage& view) {
        return view.copy(view.width() / 5, view.height() / 5, view.width() * 3 / 5, view.height() * 3 / 5);
    }

    // The number of rows of `image` whose first dark pixel is not where the row above has it: how
    // finely a slanted edge steps.
    static int edgeSteps(const QImage& image) {
        int steps = 0, last = -1;
        for (int row = 0; row < image.height(); ++row) {
            int first = -1;
            for (int column = 0; column < image.width() && first < 0; ++column)
                if (qGray(image.pixel(column, row)) < 128) first = column;
            if (first >= 0 && last >= 0 && first != last) ++steps;
            if (first >= 0) last = first;
        }
        return steps;
    }

    std::unique_ptr<WindowFixture> w_;
};

QTEST_MAIN(MeasuringTest)
#include "measuring_test.moc"
