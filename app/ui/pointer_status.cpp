/*
 * Fills two status-bar labels: the ink values under the pointer, read from the old and new views
 * the model holds for the page, and the distance last measured in a PageView, in millimetres.
 * showPointer turns a page point into a point of the views' canvas by taking off the page's header
 * band, then picks a message from the model's state. showMeasure reads only the view's measure and
 * resolution.
 */
#include "app/ui/pointer_status.hpp"

#include <QBoxLayout>
#include <QLabel>

#include <cmath>

#include "app/model/proof_model.hpp"
#include "app/ui/page_view.hpp"
#include "app/ui/widget_helpers.hpp"

namespace tesmira::ui {
namespace {

const QString PLACEHOLDER = QStringLiteral("インキ値: ページの上にポインターを置くと、変更前と変更後の値を表示します");

QString millimetres(double value) { return QString::number(value, 'f', 2); }

// An offset with its sign: "+0.50", "−7.20", "0.00".
QString signedMillimetres(double value) {
    const QString digits = millimetres(std::abs(value));
    // A value that rounds to zero at two decimals, such as -0.004, prints "0.00" with no sign,
    // because the sign is added only when the digits differ from those of zero.
    if (digits == millimetres(0)) return digits;
    return (value < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + digits;
}

}  // namespace

QString distanceText(QPointF from, QPointF to, double dpi, bool betweenPanes) {
    // Page pixels to millimetres: 25.4 mm per inch divided by pixels per inch; at 300 dpi an
    // offset of 600 pixels is 50.80 mm.
    const QPointF offset = (to - from) * 25.4 / dpi;
    return (betweenPanes ? QStringLiteral("変更前→変更後 ") : QStringLiteral("距離 ")) +
           millimetres(std::hypot(offset.x(), offset.y())) + QStringLiteral(" mm（横 ") +
           signedMillimetres(offset.x()) + QStringLiteral(" mm、縦 ") + signedMillimetres(offset.y()) +
           QStringLiteral(" mm）");
}

PointerStatus::PointerStatus(app::ProofModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    inkValues_ = named(QStringLiteral("inkValuesLabel"), new QLabel(PLACEHOLDER));
    inkValues_->setAccessibleName(QStringLiteral("インキ値"));
    // An ignored width lets a long line of values be cut instead of widening the row.
    inkValues_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inkValues_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    measure_ = named(QStringLiteral("measureLabel"), new QLabel);
    measure_->setAccessibleName(QStringLiteral("計測"));
    measure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QHBoxLayout* row = makeRow(this, {inkValues_, measure_});
    row->setStretchFactor(inkValues_, 1);
    // Starts out with the placeholder text in the placeholder colour.
    clear();
}

void PointerStatus::clear() {
    inkValues_->setText(PLACEHOLDER);
    inkValues_->setForegroundRole(QPalette::PlaceholderText);
}

void PointerStatus::showPointer(const app::ProofPage& page, std::optional<QPointF> pagePoint) {
    // The views are the result's canvas below its band.
    const QPoint canvas =
        pagePoint ? QPoint(int(std::floor(pagePoint->x())), int(std::floor(pagePoint->y())) - int(page.headerHeight))
                  : QPoint(-1, -1);
    QString text;
    bool values = false;
    if (canvas.x() < 0 || canvas.y() < 0) {
        text = PLACEHOLDER;
    } else if (model_.pastRun()) {
        text = QStringLiteral("インキ値: 過去の検版のため、変更前と変更後がありません");
    } else {
        using State = app::ComparedViews::State;
        const app::ComparedViews::Views views =
            model_.views().views(page, model_.resultResolution(), app::ComparedViews::Need::Later);
        if (views.state == State::Drawing) {
            text = QStringLiteral("インキ値: 変更前と変更後を読み込んでいます…");
        } else if (views.state != State::Ready) {
            text = QStringLiteral("インキ値: このページの変更前と変更後はありません");
        } else if (const auto point = samples_.at(views.beforeSamples, views.afterSamples, canvas)) {
            // A sample with plates holds ink coverage; without plates it holds red, green and
            // blue, so the heading names which.
            text = (point->first.plates ? QStringLiteral("インキ値（変更前→変更後）\u3000")
                                        : QStringLiteral("RGB値（変更前→変更後）\u3000")) +
                   app::inkValuesText(point->first, point->second);
            values = true;
        } else {
            text = PLACEHOLDER;
        }
    }
    inkValues_->setText(text);
    inkValues_->setAccessibleDescription(text);
    // Only real values use the normal text colour; every message keeps the placeholder colour.
    inkValues_->setForegroundRole(values ? QPalette::WindowText : QPalette::PlaceholderText);
}

void PointerStatus::showMeasure(const PageView& view) {
    const std::optional<PageView::Measure>& measure = view.measure();
    const QString text =
        measure ? distanceText(measure->from, measure->to, view.dpi(), measure->fromPane != measure->toPane)
                : QString();
    measure_->setText(text);
    measure_->setAccessibleDescription(text);
}

}  // namespace tesmira::ui
