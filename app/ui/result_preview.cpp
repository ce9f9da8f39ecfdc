#include "app/ui/result_preview.hpp"

#include <QPainter>
#include <QPdfDocument>
#include <QPromise>

#include <cmath>

#include "common/detail_limits.hpp"

namespace tesmira::ui {
namespace {

// A result page is drawn at most this large; a larger one is drawn at a lower resolution.
constexpr qint64 MAX_DRAWN_PIXELS = 60'000'000;
// What the drawn pages kept for going back to them may take, in KiB.
constexpr int IMAGE_CACHE_KIB = 768 * 1024;

// How long the zoom and the scrolling rest before the part in view is drawn finer.
constexpr int SETTLE_MS = 150;
// The grid on which the part drawn finer is cut, in pixels of the canvas, and how much of the
// view's size it reaches beyond the view on every side.
constexpr int DETAIL_GRID = 32;
constexpr double DETAIL_AROUND = 0.25;

int costOf(const QImage& image) { return int(std::max<qint64>(1, image.sizeInBytes() / 1024)); }

// `area` grown outwards to the grid.
QRect onGrid(const QRect& area) {
    const auto down = [](int value) { return int(std::floor(value / double(DETAIL_GRID))) * DETAIL_GRID; };
    const auto up = [](int value) { return int(std::ceil(value / double(DETAIL_GRID))) * DETAIL_GRID; };
    return QRect(QPoint(down(area.left()), down(area.top())),
                 QPoint(up(area.right() + 1) - 1, up(area.bottom() + 1) - 1));
}

}  // namespace

ResultPreview::ResultPreview(QWidget* parent) : PageView(parent) {
    images_.setMaxCost(IMAGE_CACHE_KIB);
    settle_.setSingleShot(true);
    settle_.setInterval(SETTLE_MS);
    connect(&settle_, &QTimer::timeout, this, &ResultPreview::updateWantedDetail);
    connect(this, &PageView::zoomChanged, &settle_, qOverload<>(&QTimer::start));
    connect(this, &PageView::viewMoved, &settle_, qOverload<>(&QTimer::start));
    reader_.setMaxThreadCount(1);
}

ResultPreview::~ResultPreview() = default;

bool ResultPreview::showResult(const QString& path, int page, qint64 dpi) {
    path_ = path;
    auto loaded = std::make_unique<QPdfDocument>();
    document_ = loaded->load(path) == QPdfDocument::Error::None ? std::move(loaded) : nullptr;
    dpi_ = dpi > 0 ? dpi : 72;
    before_ = after_ = QImage();
    dropDetail();
    if (!document_ || document_->pageCount() < 1) {
        page_ = -1;
        result_ = QImage();
        pageSize_ = QSize();
        clearPanes();
        return false;
    }
    // A page the document does not have: its first page, as a PDF viewer opens it.
    page_ = page >= 0 && page < document_->pageCount() ? page : 0;
    const QSizeF points = document_->pagePointSize(page_);
    pageSize_ = QSize(int(std::lround(points.width() * dpi_ / 72.0)), int(std::lround(points.height() * dpi_ / 72.0)));
    result_ = resultImage();
    rebuild();
    return !result_.isNull();
}

void ResultPreview::clear() {
    dropDetail();
    document_.reset();
    path_.clear();
    page_ = -1;
    result_ = before_ = after_ = QImage();
    pageSize_ = QSize();
    clearPanes();
}

QImage ResultPreview::cachedImage(const QString& key, const std::function<QImage()>& make) {
    if (const QImage* kept = images_.object(key)) return *kept;
    QImage image = make();
    if (!image.isNull()) images_.insert(key, new QImage(image), costOf(image));
    return image;
}

// The result page at the run's resolution (or lower for a huge page), on white: the PDF's page
// has no background of its own.
QImage ResultPreview::resultImage() {
    const QString key = path_ + QLatin1Char('#') + QString::number(page_) + QLatin1Char('@') + QString::number(dpi_);
    return cachedImage(key, [this] {
        QSize size = pageSize_;
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > MAX_DRAWN_PIXELS) size = size * std::sqrt(double(MAX_DRAWN_PIXELS) / double(pixels));
        if (size.isEmpty()) return QImage();
        const QImage drawn = document_->render(page_, size);
        QImage page(drawn.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(0, 0, drawn);
        return page;
    });
}

void ResultPreview::setViews(const QString& before, const QString& after) {
    const auto load = [this](const QString& file) {
        return file.isEmpty() ? QImage() : cachedImage(file, [&] { return QImage(file); });
    };
    const QImage old = load(before), now = load(after);
    const bool changed = old.cacheKey() != before_.cacheKey() || now.cacheKey() != after_.cacheKey();
    before_ = old;
    after_ = now;
    if (!changed) return;
    dropDetail();
    if (showing_ != Showing::Result) rebuild();
    settle_.start();
}

void ResultPreview::setShowing(Showing showing) {
    if (showing == showing_) return;
    showing_ = showing;
    rebuild();
    settle_.start();
}

void ResultPreview::updateWantedDetail() {
    std::optional<Detail> wanted;
    if (showing_ != Showing::Result && hasViews() && !pageSize_.isEmpty()) {
        const int band = std::max(0, pageSize_.height() - before_.height());
        wanted = detailFor(pageAreaInView().translated(0, -band).toAlignedRect() & QRect(QPoint(), before_.size()));
    }
    if (wanted == wanted_) return;
    wanted_ = wanted;
    emit detailWanted();
}

// Whole multiples of the comparison's resolution, so that the finer pixels divide its own: as
// fine as the screen shows the page, at most MAX_DETAIL_DPI.
std::optional<ResultPreview::Detail> ResultPreview::detailFor(QRect visible) const {
    const double needed = devicePixelsPerPagePixel();
    const int finest = int(MAX_DETAIL_DPI / dpi_);
    int factor = std::min(finest, int(std::ceil(needed - 0.01)));
    if (visible.isEmpty() || needed <= 1 || factor < 2) return std::nullopt;
    // What is drawn, or being drawn, serves while it covers the view as finely.
    for (const std::optional<Detail>& known : {shown_, wanted_})
        if (known && known->factor == factor && known->area.contains(visible)) return known;
    // Some around the view, so that a small pan needs no new drawing.
    const QRect canvas(QPoint(), before_.size());
    for (const double around : {DETAIL_AROUND, 0.0}) {
        const int across = int(visible.width() * around), down = int(visible.height() * around);
        const QRect area = onGrid(visible.adjusted(-across, -down, across, down)) & canvas;
        if (qint64(area.width()) * area.height() * factor * factor <= MAX_DETAIL_PIXELS) return Detail{area, factor};
    }
    // A view larger than any part: as fine as a part of its size may be.
    factor = int(std::sqrt(double(MAX_DETAIL_PIXELS) / (double(visible.width()) * visible.height())));
    return factor >= 2 ? std::optional(Detail{visible, factor}) : std::nullopt;
}

void ResultPreview::setDetail(const QString& before, const QString& after, const Detail& detail) {
    if (before.isEmpty() || after.isEmpty()) {
        dropDetail();
        return;
    }
    const QString files = before + QLatin1Char('\n') + after;
    if (files == detailFiles_) return;  // being read, or shown
    detailFiles_ = files;
    auto promise = std::make_shared<QPromise<std::pair<QImage, QImage>>>();
    reading_ = std::make_unique<QFutureWatcher<std::pair<QImage, QImage>>>();
    connect(reading_.get(), &QFutureWatcherBase::finished, this, [this, files, detail] {
        if (files != detailFiles_ || !reading_ || reading_->future().resultCount() == 0) return;
        auto [old, now] = reading_->future().result();
        reading_.release()->deleteLater();  // this runs inside the watcher's own signal
        if (old.isNull() || now.isNull()) return;
        detailBefore_ = std::move(old);
        detailAfter_ = std::move(now);
        shown_ = detail;
        if (showing_ != Showing::Result) rebuild();
    });
    reading_->setFuture(promise->future());
    reader_.start([promise, before, after] {
        promise->start();
        promise->addResult(std::pair(QImage(before), QImage(after)));
        promise->finish();
    });
}

void ResultPreview::dropDetail() {
    if (reading_) reading_.release()->deleteLater();
    detailFiles_.clear();
    wanted_.reset();
    if (!shown_) return;
    shown_.reset();
    detailBefore_ = detailAfter_ = QImage();
    if (showing_ != Showing::Result) rebuild();
}

void ResultPreview::rebuild() {
    if (result_.isNull()) return;
    const Pane result{{result_, QRect(QPoint(), pageSize_)}};
    if (showing_ == Showing::Result || !hasViews()) {
        setPanes(pageSize_, double(dpi_), {result});
        setPaneLabels({QStringLiteral("結果")});
        return;
    }
    // A compared page is the result's canvas: below the band, which it takes from the result;
    // the part drawn finer over it.
    const auto compared = [&](const QImage& canvas, const QImage& finer) {
        const int band = std::max(0, pageSize_.height() - canvas.height());
        Pane pane;
        if (band > 0) {
            const int rows = int(std::lround(double(band) * result_.height() / pageSize_.height()));
            pane.append({result_.copy(0, 0, result_.width(), std::max(rows, 1)), QRect(0, 0, pageSize_.width(), band)});
        }
        pane.append({canvas, QRect(QPoint(0, band), canvas.size())});
        if (shown_ && !finer.isNull()) pane.append({finer, shown_->area.translated(0, band)});
        return pane;
    };
    const QString old = QStringLiteral("変更前"), now = QStringLiteral("変更後");
    if (showing_ == Showing::SideBySide) {
        setPanes(pageSize_, double(dpi_), {compared(before_, detailBefore_), compared(after_, detailAfter_)});
        setPaneLabels({old, now});
    } else {
        const bool before = showing_ == Showing::Before;
        setPanes(pageSize_, double(dpi_), {before ? compared(before_, detailBefore_) : compared(after_, detailAfter_)});
        setPaneLabels({before ? old : now});
    }
}

}  // namespace tesmira::ui
