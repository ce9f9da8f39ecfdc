/*
 * Shows one page as panes side by side, each a stack of image layers placed in page pixels, all
 * sharing one scale and one pair of scroll bars, so a page point sits at the same place in every
 * column. Viewport and page coordinates convert through column(), pageOrigin() and scale_. The
 * zoom is either a fit, recomputed on each resize and each new page, or a free scale anchored at a
 * point. Painting draws cached halved copies of the layers, then labels, the measure and the focus
 * frame; a left drag pans, or measures with Shift or in measuring mode.
 */
#include "app/ui/page_view.hpp"

#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tesmira::ui {
namespace {

constexpr int PANE_GAP = 12;                 // view pixels between two panes
// Halving stops before a copy's shorter side would drop below this: a 200 × 300 image gets one
// copy of 100 × 150 and no more, since the next would be 50 wide.
constexpr int SMALLEST_LEVEL = 64;           // pixels on the shorter side of the smallest halved copy
constexpr double WHEEL_STEP = 1.25;          // zoom factor of one notch of Ctrl+wheel
// Costs are counted in KiB by level(), so this holds 512 MiB of converted images and their copies;
// QCache drops the least recently used entry first.
constexpr int LEVEL_CACHE_KIB = 512 * 1024;  // the images shown lately, with their halved copies
constexpr int MARK_MARGIN = 6;               // view pixels between a change and the frame around it
constexpr int LABEL_MARGIN = 8;              // view pixels between a pane's label and its edges

}  // namespace

// Zoom percentages that zoomIn() and zoomOut() step through; scaleForPercent() also clamps any
// percentage to the first and last of them.
const QList<double> PageView::ZOOM_STEPS{
    5, 10, 25, 33.3, 50, 66.7, 75, 100, 125, 150, 200, 300, 400, 600, 800, 1200, 1600};

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The cost unit is KiB, matching the costs level() inserts with.
    levels_.setMaxCost(LEVEL_CACHE_KIB);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    viewport()->grabGesture(Qt::PinchGesture);
    viewport()->setMouseTracking(true);  // the point under the pointer, for the ink values
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Returns the copy of `image` to draw when each of its pixels covers `devicePixelsPerImagePixel`
// device pixels, building the converted original and its halved copies on first use and caching
// them under the image's cache key.
const QImage& PageView::level(const QImage& image, double devicePixelsPerImagePixel) const {
    QList<QImage>* levels = levels_.object(image.cacheKey());
    if (!levels) {
        // The first level is the original converted once to a premultiplied or opaque 32-bit
        // format, so painting it needs no conversion each time.
        levels = new QList<QImage>{image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                           : image.convertToFormat(QImage::Format_RGB32)};
        const qint64 key = image.cacheKey();
        // At least 1 KiB, so a tiny image still counts. QCache deletes an object costing more than
        // its whole capacity, so looking the key up again tells whether the list was kept.
        levels_.insert(key, levels, int(std::max<qint64>(1, levels->front().sizeInBytes() / 1024)));
        levels = levels_.object(key);
        if (!levels) return image;  // larger than the whole cache: drawn as it is
    }
    // The smallest copy at least as large as it is drawn: smooth scaling from it never drops
    // a thin line, which sampling a much larger image would.
    qsizetype index = 0;
    // Each halving doubles the reach. Traced at 0.2: index 1 at reach 0.4, index 2 at reach 0.8,
    // which ends the loop; copy 2 is a quarter as wide and is drawn at 0.8 device pixels per
    // pixel.
    for (double reach = devicePixelsPerImagePixel; reach <= 0.5; reach *= 2) {
        if (index + 1 == levels->size()) {
            const QImage& last = levels->last();
            // The smallest allowed copy is already the last, so every smaller drawing uses it.
            if (std::min(last.width(), last.height()) / 2 < SMALLEST_LEVEL) break;
            levels->append(
                last.scaled(last.width() / 2, last.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        ++index;
    }
    return (*levels)[index];
}

// Replaces what is shown, keeping the view centred on the same page point when the page size is
// unchanged and the zoom is free, and starting a new page fitted.
void PageView::setPanes(QSize size, double dpi, QList<Pane> panes) {
    // The same page in another view (or two side by side) stays where the operator looked.
    const bool samePage = size == size_ && !panes_.isEmpty();
    // Taken before size_ and scale_ change, in the old page's coordinates.
    const QPointF centre = centreOfView();
    // The measure stores pane indices and page points, so it is kept only for the same page size
    // with the same number of panes.
    if (!samePage || panes.size() != panes_.size()) clearMeasure();
    size_ = size;
    // A non-positive dpi falls back to 72, so zoomPercent() and scaleForPercent() never use zero
    // or a negative dpi.
    dpi_ = dpi > 0 ? dpi : 72;
    panes_ = std::move(panes);
    if (!samePage && fit_ == Fit::None) fit_ = Fit::Page;
    if (fit_ != Fit::None) scale_ = fittedScale(fit_);
    updateScrollBars();
    if (samePage && fit_ == Fit::None) {
        // Puts the old centre back in the middle: centre (300, 400), scale 2, column 400 wide and
        // viewport 600 high give scroll values 600 − 200 = 400 and 800 − 300 = 500.
        horizontalScrollBar()->setValue(int(std::lround(centre.x() * scale_ - columnWidth() / 2.0)));
        verticalScrollBar()->setValue(int(std::lround(centre.y() * scale_ - viewport()->height() / 2.0)));
    }
    updateCursor();
    viewport()->update();
    emit zoomChanged();
}

void PageView::clearPanes() {
    clearMeasure();
    panes_.clear();
    // An empty size makes fittedScale() keep the scale and the scroll ranges zero.
    size_ = QSize();
    mark_.reset();
    updateScrollBars();
    updateCursor();
    viewport()->update();
}

// Percent of the page's physical size on screen: at dpi 144, a logical dpi of 96 and scale 0.5,
// 0.5 × 144 / 96 × 100 = 75 %.
double PageView::zoomPercent() const { return scale_ * dpi_ / double(logicalDpiX()) * 100; }

double PageView::scaleForPercent(double percent) const {
    const double limited = std::clamp(percent, ZOOM_STEPS.front(), ZOOM_STEPS.back());
    return limited / 100 * double(logicalDpiX()) / dpi_;
}

void PageView::setZoomPercent(double percent) {
    fit_ = Fit::None;
    // Anchored at the first column's centre; as every column shares the origin, that is the same
    // page point in each.
    zoomTo(scaleForPercent(percent), QRectF(column(0)).center());
}

void PageView::zoomIn() {
    const double now = zoomPercent();
    const auto next =
        std::find_if(ZOOM_STEPS.begin(), ZOOM_STEPS.end(), [&](double step) { return step > now * 1.001; });
    setZoomPercent(next == ZOOM_STEPS.end() ? ZOOM_STEPS.back() : *next);
}

void PageView::zoomOut() {
    const double now = zoomPercent();
    const auto next =
        std::find_if(ZOOM_STEPS.rbegin(), ZOOM_STEPS.rend(), [&](double step) { return step < now / 1.001; });
    setZoomPercent(next == ZOOM_STEPS.rend() ? ZOOM_STEPS.front() : *next);
}

void PageView::fitPage() {
    fit_ = Fit::Page;
    zoomTo(fittedScale(fit_), QRectF(column(0)).center());
}

void PageView::fitWidth() {
    fit_ = Fit::Width;
    // The page row at the top of the view, kept at the top after the width changes the scale.
    const double top = pagePointAt(QPointF(column(0).center().x(), 0)).y();
    zoomTo(fittedScale(fit_), QRectF(column(0)).center());
    verticalScrollBar()->setValue(int(std::lround(top * scale_)));
}

double PageView::fittedScale(Fit fit) const {
    // With no page there is nothing to fit, so the scale stays as it is.
    if (size_.isEmpty()) return scale_;
    const double across = double(columnWidth()) / size_.width();
    // A column 500 wide and 700 high over a 1000 × 2000 page gives 0.5 across and 0.35 down: 0.5
    // for the width, 0.35 for the whole page.
    return fit == Fit::Width ? across : std::min(across, double(viewport()->height()) / size_.height());
}

void PageView::showArea(const QRect& area) {
    setMark(area);
    if (size_.isEmpty() || area.isEmpty()) return;
    // The scale at which `area` fills a third of the column or of the height, whichever is reached
    // first: a column 600 × 900 and an area 100 × 50 give min(2, 6) = 2.
    const double third = std::min(columnWidth() / (3.0 * area.width()), viewport()->height() / (3.0 * area.height()));
    // Capped at AREA_PERCENT_LIMIT, then never smaller than the whole page's fit, so a large area
    // shows the whole page.
    const double scale = std::max(std::min(third, scaleForPercent(AREA_PERCENT_LIMIT)), fittedScale(Fit::Page));
    fit_ = Fit::None;
    scale_ = scale;
    updateScrollBars();
    // Centres the area's middle, which scrolling can only reach while the page is larger than the
    // view.
    horizontalScrollBar()->setValue(int(std::lround(area.center().x() * scale_ - columnWidth() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(area.center().y() * scale_ - viewport()->height() / 2.0)));
    updateCursor();
    viewport()->update();
    emit zoomChanged();
}

void PageView::setMark(const std::optional<QRect>& area) {
    mark_ = area;
    viewport()->update();
}

void PageView::setPaneLabels(const QStringList& labels) {
    if (labels == labels_) return;
    labels_ = labels;
    viewport()->update();
}

void PageView::setChanges(const QList<QRect>& changes) {
    if (changes == changes_) return;
    changes_ = changes;
    viewport()->update();
}

QRect PageView::inView(const QRect& area, qsizetype pane) const {
    // A page rectangle as drawn in pane `pane`, widened to whole pixels.
    return QRectF(viewportPointAt(area.topLeft(), pane), QSizeF(area.size()) * scale_).toAlignedRect();
}

QFont PageView::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(11);
    return font;
}

// The first corner of the column, inset by LABEL_MARGIN, whose label box overlaps no change and
// not the marked area, each with its frame's margin; failing that, the first clear of the marked
// area alone; failing that, none.
std::optional<QRect> PageView::paneLabelRect(qsizetype index) const {
    if (index < 0 || index >= labels_.size() || index >= panes_.size() || labels_[index].isEmpty()) return std::nullopt;
    const QFontMetrics metrics(labelFont());
    const QSize size(metrics.horizontalAdvance(labels_[index]) + 12, metrics.height() + 4);
    const QRect room = column(index).adjusted(LABEL_MARGIN, LABEL_MARGIN, -LABEL_MARGIN, -LABEL_MARGIN);
    // Corners are tried top left, top right, bottom left, bottom right.
    const QRect corners[] = {QRect(room.topLeft(), size),
                             QRect(QPoint(room.right() - size.width() + 1, room.top()), size),
                             QRect(QPoint(room.left(), room.bottom() - size.height() + 1), size),
                             QRect(room.bottomRight() - QPoint(size.width() - 1, size.height() - 1), size)};
    const auto clear = [&](const QRect& corner, const QList<QRect>& areas) {
        return std::none_of(areas.begin(), areas.end(), [&](const QRect& area) {
            return corner.intersects(
                inView(area, index).adjusted(-MARK_MARGIN, -MARK_MARGIN, MARK_MARGIN, MARK_MARGIN));
        });
    };
    QList<QRect> everything = changes_;
    if (mark_) everything.append(*mark_);
    for (const QRect& corner : corners)
        if (clear(corner, everything)) return corner;
    const QList<QRect> marked = mark_ ? QList<QRect>{*mark_} : QList<QRect>{};
    for (const QRect& corner : corners)
        if (clear(corner, marked)) return corner;
    return std::nullopt;
}

int PageView::columnWidth() const {
    const int columns = int(std::max<qsizetype>(panes_.size(), 1));
    // With a viewport 1012 wide and two panes, (1012 − 12) / 2 = 500; never below 1, so the scales
    // divided by it stay finite.
    return std::max(1, (viewport()->width() - (columns - 1) * PANE_GAP) / columns);
}

QRect PageView::column(qsizetype index) const {
    // Column `index` starts after the columns and gaps before it: 0 and 512 in the example above.
    return {int(index) * (columnWidth() + PANE_GAP), 0, columnWidth(), viewport()->height()};
}

QPointF PageView::pageOrigin() const {
    const double width = size_.width() * scale_, height = size_.height() * scale_;
    // A page narrower than its column is centred (400 scaled pixels in a 500 column start at 50);
    // a wider one is shifted by the scroll value, shared by all panes.
    const double x = width < columnWidth() ? (columnWidth() - width) / 2 : -horizontalScrollBar()->value();
    const double y =
        height < viewport()->height() ? (viewport()->height() - height) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

qsizetype PageView::paneAt(QPointF viewportPoint) const {
    // A point in the gap belongs to the pane on its left: x 505 with columns 500 wide gives 505 /
    // 512 = 0. Points beyond the last column go to the last pane.
    return std::clamp(
        int(viewportPoint.x()) / (columnWidth() + PANE_GAP), 0, int(std::max<qsizetype>(panes_.size(), 1)) - 1);
}

QPointF PageView::pagePointAt(QPointF viewportPoint) const {
    // Not clamped to the page: points beside the page come out negative or beyond its size.
    return (viewportPoint - QPointF(column(paneAt(viewportPoint)).topLeft()) - pageOrigin()) / scale_;
}

QPointF PageView::viewportPointAt(QPointF pagePoint, qsizetype pane) const {
    return QPointF(column(pane).topLeft()) + pageOrigin() + pagePoint * scale_;
}

QRectF PageView::pageAreaInView() const {
    const QRect shown = column(0);
    // The part of the page visible in the first column, cut to the page's bounds.
    return QRectF(pagePointAt(shown.topLeft()), pagePointAt(QPointF(shown.right() + 1, shown.bottom() + 1))) &
           QRectF(QPointF(), QSizeF(size_));
}

QPointF PageView::centreOfView() const { return pagePointAt(QRectF(column(0)).center()); }

// Sets the scale while keeping the page point under `viewportAnchor` under it: an anchor 100
// pixels into its column over page x 250, at scale 2, gives a horizontal scroll value of 500 − 100
// = 400.
void PageView::zoomTo(double scale, QPointF viewportAnchor) {
    const QPointF anchored = pagePointAt(viewportAnchor);
    const QPointF inColumn = viewportAnchor - QPointF(column(paneAt(viewportAnchor)).topLeft());
    scale_ = std::clamp(scale, scaleForPercent(ZOOM_STEPS.front()), scaleForPercent(ZOOM_STEPS.back()));
    // The clamp applies only to free zoom, so a fit may lie beyond the first or last step.
    if (fit_ != Fit::None) scale_ = scale;  // a fit is exact, whatever the steps
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::lround(anchored.x() * scale_ - inColumn.x())));
    verticalScrollBar()->setValue(int(std::lround(anchored.y() * scale_ - inColumn.y())));
    updateCursor();
    viewport()->update();
    emit zoomChanged();
}

void PageView::updateScrollBars() {
    // One range for every pane, since they show the same page at the same scale; a page smaller
    // than the view has range 0.
    const int width = int(std::lround(size_.width() * scale_)), height = int(std::lround(size_.height() * scale_));
    horizontalScrollBar()->setRange(0, std::max(0, width - columnWidth()));
    horizontalScrollBar()->setPageStep(columnWidth());
    horizontalScrollBar()->setSingleStep(std::max(1, columnWidth() / 20));
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, viewport()->height() / 20));
}

void PageView::updateCursor() {
    const bool pannable = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    // Measuring outranks a drag in progress, which outranks a page that could be dragged.
    if (measuring_)
        viewport()->setCursor(Qt::CrossCursor);
    else if (dragFrom_)
        viewport()->setCursor(Qt::ClosedHandCursor);
    else if (pannable)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Taken after the viewport has its new size but before the scale and scroll values follow it.
    const QPointF centre = centreOfView();
    if (fit_ != Fit::None) scale_ = fittedScale(fit_);
    updateScrollBars();
    if (fit_ == Fit::None) {
        horizontalScrollBar()->setValue(int(std::lround(centre.x() * scale_ - columnWidth() / 2.0)));
        verticalScrollBar()->setValue(int(std::lround(centre.y() * scale_ - viewport()->height() / 2.0)));
    }
    updateCursor();
    // Only a fit changes the scale on a resize.
    if (fit_ != Fit::None) emit zoomChanged();
    emit viewMoved();
}

void PageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Panes first, each clipped to its column; labels, the measure and the focus frame are then
    // drawn over them unclipped.
    for (qsizetype i = 0; i < panes_.size(); ++i) paintPane(painter, panes_[i], column(i), event->rect());
    painter.setClipping(false);
    painter.setFont(labelFont());
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < panes_.size(); ++i) {
        const std::optional<QRect> label = paneLabelRect(i);
        if (!label) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40, 200));
        painter.drawRoundedRect(*label, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(*label, Qt::AlignCenter, labels_[i]);
    }
    paintMeasure(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (hasFocus()) {
        // Where the keys go: the arrows pan, Space flips the old and the new page.
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

void PageView::paintPane(QPainter& painter, const Pane& pane, const QRect& column, const QRect& dirty) const {
    // Only the part of the column that needs repainting; nothing is drawn for a column outside it.
    const QRect room = column & dirty;
    if (room.isEmpty()) return;
    painter.setClipRect(room);
    const QPointF origin = QPointF(column.topLeft()) + pageOrigin();
    const QRectF page(origin, QSizeF(size_) * scale_);
    painter.fillRect(page & QRectF(room), Qt::white);
    const double ratio = devicePixelRatioF();
    for (const Layer& layer : pane) {
        if (layer.image.isNull() || layer.target.isEmpty()) continue;
        const QRectF target(origin + QPointF(layer.target.topLeft()) * scale_, QSizeF(layer.target.size()) * scale_);
        const QRectF visible = target & QRectF(room);
        if (visible.isEmpty()) continue;
        // Passes the device pixels each image pixel covers, so level() picks the smallest copy not
        // smaller than the drawing.
        const QImage& image = level(layer.image, target.width() * ratio / layer.image.width());
        // The visible part of the target in the chosen copy's pixels: `across` and `down` are copy
        // pixels per view pixel.
        const double across = image.width() / target.width(), down = image.height() / target.height();
        const QRectF source((visible.left() - target.left()) * across,
                            (visible.top() - target.top()) * down,
                            visible.width() * across,
                            visible.height() * down);
        // Smooth where the image is reduced; enlarged, each of its pixels stays a sharp square.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, image.width() > target.width() * ratio);
        painter.drawImage(visible, image, source);
    }
    if (mark_) {
        // The marked area is framed in every pane, since all share the page's coordinates.
        const QRectF marked(origin + QPointF(mark_->topLeft()) * scale_, QSizeF(mark_->size()) * scale_);
        QPen pen(palette().color(QPalette::Highlight), 2, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(marked.adjusted(-MARK_MARGIN, -MARK_MARGIN, MARK_MARGIN, MARK_MARGIN));
    }
}

// The measure's line from its first point to its last, across the gap when they are in two
// panes, with a short tick at each end.
void PageView::paintMeasure(QPainter& painter) const {
    if (!measure_) return;
    const QPointF from = viewportPointAt(measure_->from, measure_->fromPane),
                  to = viewportPointAt(measure_->to, measure_->toPane);
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    // Drawn twice, a wide light halo then a thin blue line on top, so the measure shows on light
    // and dark pages alike; each end gets a small circle.
    for (const auto& [colour, width] : {std::pair{QColor(255, 255, 255, 220), 4.0}, {QColor(0, 120, 215), 1.5}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
        for (const QPointF& end : {from, to}) painter.drawEllipse(end, 3.5, 3.5);
    }
}

void PageView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch is 120; a touchpad's partial delta of 60 counts as half a notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || size_.isEmpty()) return;
    fit_ = Fit::None;
    // Two notches zoom by 1.25² ≈ 1.56, half a notch by about 1.12, and a negative delta zooms
    // out, all anchored at the pointer.
    zoomTo(scale_ * std::pow(WHEEL_STEP, notches), event->position());
    event->accept();
}

void PageView::clearMeasure() {
    if (!measure_) return;
    measure_.reset();
    measuringDrag_ = false;
    viewport()->update();
    emit measureChanged();
}

void PageView::setMeasuring(bool on) {
    measuring_ = on;
    updateCursor();
}

void PageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    // Any left click clears the old measure, whether it starts a new one or a drag.
    clearMeasure();  // shown until the next click
    if ((measuring_ || event->modifiers() & Qt::ShiftModifier) && !panes_.isEmpty()) {
        const qsizetype pane = paneAt(event->position());
        const QPointF at = pagePointAt(event->position());
        // A new measure starts with both ends at the pressed point, in the pane under it.
        measure_ = Measure{at, at, pane, pane};
        measuringDrag_ = true;
        emit measureChanged();
        return;
    }
    dragFrom_ = event->position().toPoint();
    // The drag's start point and scroll values, which each move of the mouse measures from.
    dragScroll_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    updateCursor();
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    // Emitted for every point over the panes, including points beside the page.
    if (!panes_.isEmpty()) emit pointerMoved(pagePointAt(event->position()));
    if (measuringDrag_ && measure_) {
        measure_->to = pagePointAt(event->position());
        measure_->toPane = paneAt(event->position());
        viewport()->update();
        emit measureChanged();
        return;
    }
    if (!dragFrom_) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint moved = event->position().toPoint() - *dragFrom_;
    // Scroll values move against the pointer, so the page follows the hand.
    horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
    verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    measuringDrag_ = false;
    dragFrom_.reset();
    updateCursor();
}

void PageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || size_.isEmpty() || panes_.isEmpty()) return;
    // The image's own pixels, one to a screen pixel, where the page was clicked; or the whole page again.
    const Layer& largest = panes_.front().front();
    // Image pixels per page pixel of the first layer: 2480 pixels in a target 1240 wide give 2;
    // with a device pixel ratio of 2 the actual-size scale is 1.
    const double own = largest.image.isNull() ? 1 : largest.image.width() / double(largest.target.width());
    const double actual = own / devicePixelRatioF();
    // The 1 % margin lets a view already at actual size go back to the whole page rather than zoom
    // to the same scale again.
    if (scale_ < actual * 0.99) {
        fit_ = Fit::None;
        zoomTo(actual, event->position());
    } else {
        fitPage();
    }
}

void PageView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    emit pointerLeft();
}

bool PageView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && !size_.isEmpty()) {
            fit_ = Fit::None;
            // The trackpad's zoom gesture gives a change in scale, applied on top of the present
            // one and anchored where the fingers are.
            zoomTo(scale_ * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if ((pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) && !size_.isEmpty()) {
                fit_ = Fit::None;
                // The pinch's centre is in global coordinates, mapped into the viewport to anchor
                // the zoom.
                zoomTo(scale_ * pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint()));
            }
            // Accepted even when the scale did not change, so the pinch is not handled anywhere
            // else.
            gestures->accept(pinch);
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PageView::scrollContentsBy(int, int) {
    // The whole viewport is repainted, and listeners learn that the shown part of the page has
    // moved.
    viewport()->update();
    emit viewMoved();
}

void PageView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints to show or hide the focus frame drawn in paintEvent().
    viewport()->update();
}

void PageView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace tesmira::ui
