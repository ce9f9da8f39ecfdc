#pragma once
// The status of the pointer over the preview, in the window's status bar: the ink values under
// it ("インキ値") on the old and the new page, from what the comparison compared (the plates'
// coverage in percent on a page that prints differently from how it looks, else red, green and
// blue), and the last distance measured.

#include <QPointF>
#include <QWidget>

#include <optional>

#include "app/model/ink_values.hpp"

class QLabel;

namespace tesmira::app {
class ProofModel;
struct ProofPage;
}  // namespace tesmira::app

namespace tesmira::ui {

class PageView;

// "距離 12.34 mm（横 +10.00 mm、縦 −7.20 mm）" from `from` to `to` (page pixels at `dpi`); between
// two panes, old and new side by side, "変更前→変更後 0.50 mm（…）".
QString distanceText(QPointF from, QPointF to, double dpi, bool betweenPanes);

class PointerStatus : public QWidget {
    Q_OBJECT

public:
    explicit PointerStatus(app::ProofModel& model, QWidget* parent = nullptr);

    // The pointer over `pagePoint` (pixels of the result page) of `page`; none when it left it.
    // The page's views are asked for when they are not there yet.
    void showPointer(const app::ProofPage& page, std::optional<QPointF> pagePoint);
    void clear();

    // The measure of `view` (pixels of its page at its resolution), nothing when it has none.
    void showMeasure(const PageView& view);

private:
    app::ProofModel& model_;
    app::PointSamples samples_;
    QLabel* inkValues_;
    QLabel* measure_;
};

}  // namespace tesmira::ui
