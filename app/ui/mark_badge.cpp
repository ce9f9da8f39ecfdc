/*
 * Paints the badge for a change's mark: markColour() gives the fill, and markIcon() draws that
 * colour as a disc with a white tick or exclamation mark, at two pixel densities.
 */
#include "app/ui/mark_badge.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tesmira::ui {

QColor markColour(app::Mark mark) {
    switch (mark) {
        case app::Mark::Checked:
            return {0x2e, 0x8b, 0x3e};
        case app::Mark::ToCorrect:
            return {0xd0, 0x30, 0x20};
        case app::Mark::None:
            break;
    }
    return {};
}

QIcon markIcon(app::Mark mark, int size) {
    if (mark == app::Mark::None) return {};
    QIcon icon;
    // One pixmap at 1× and one at 2× device pixel ratio, so QIcon can pick the sharp one on a
    // dense screen; setDevicePixelRatio keeps all drawing below in logical pixels.
    for (const int scale : {1, 2}) {
        QPixmap badge(size * scale, size * scale);
        badge.setDevicePixelRatio(scale);
        badge.fill(Qt::transparent);
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(markColour(mark));
        // Inset by half a pixel so the anti-aliased rim is not cut off by the pixmap's edge.
        const QRectF round(0.5, 0.5, size - 1.0, size - 1.0);
        painter.drawEllipse(round);
        // A stroke one seventh of the size: 2 pixels at the default 14.
        painter.setPen(QPen(Qt::white, size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const double s = size;
        if (mark == app::Mark::Checked) {
            QPainterPath tick;
            tick.moveTo(s * 0.28, s * 0.52);
            tick.lineTo(s * 0.44, s * 0.68);
            tick.lineTo(s * 0.73, s * 0.35);
            painter.drawPath(tick);
        } else {
            // Reached only for ToCorrect, since None returned earlier: a bar, and a point that the
            // round cap turns into a dot.
            painter.drawLine(QPointF(s / 2, s * 0.26), QPointF(s / 2, s * 0.56));
            painter.drawPoint(QPointF(s / 2, s * 0.74));
        }
        icon.addPixmap(badge);
    }
    return icon;
}

}  // namespace tesmira::ui
