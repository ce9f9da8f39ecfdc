#pragma once
// The status below the preview: the ink values under the pointer ("インキ値") on the old and the
// new page, from what the comparison compared (the plates' coverage in percent on a page that
// prints differently from how it looks, else red, green and blue), and the last distance measured.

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

class PointerStatus : public QWidget {
    Q_OBJECT

public:
    explicit PointerStatus(app::ProofModel& model, QWidget* parent = nullptr);

    // The pointer over `pagePoint` (pixels of the result page) of `page`; none when it left it.
    // The page's views are asked for when they are not there yet.
    void showPointer(const app::ProofPage& page, std::optional<QPointF> pagePoint);
    void clear();

    // The last measure, "" for none.
    void showMeasure(const QString& text);

private:
    app::ProofModel& model_;
    app::PointSamples samples_;
    QLabel* inkValues_;
    QLabel* measure_;
};

}  // namespace tesmira::ui
