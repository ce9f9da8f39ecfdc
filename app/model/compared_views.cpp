/*
 * Keeps a temporary folder of each run's compared PDFs and draws page images from it on demand
 * with the tesmira-page-views helper, one process at a time. views() and detail() build a Request
 * whose key names the page, the dpi and, for a detail, the area and factor. ask() then answers
 * from images already on disk, from a remembered failure, or by queueing the request. waiting_ is
 * drawn from its end: requests needed now are appended, and later ones are prepended. drawNext()
 * starts the helper for the last waiting request, and finished() records any failure, starts the
 * next one and emits drawn().
 */
#include "app/model/compared_views.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

#include "app/model/helper_programs.hpp"
#include "common/owned_items.hpp"

namespace tesmira::app {

ComparedViews::ComparedViews(QObject* parent) : QObject(parent) {
    helperProgram = helperPath(QStringLiteral("tesmira-page-views"));
}

ComparedViews::~ComparedViews() { stopDrawing(); }

QString ComparedViews::renew() {
    clear();
    try {
        // When no folder can be made, root_ stays empty after clear(), so requestFor() yields
        // nothing and every page reads Unavailable.
        folder_.emplace(VIEW_CACHE);
    } catch (const std::exception&) {
        return {};
    }
    root_ = QFile::decodeName(folder_->path().c_str());
    return root_;
}

void ComparedViews::clear() {
    // The helper is stopped before the folder it writes into is removed.
    stopDrawing();
    waiting_.clear();
    failures_.clear();
    detail_.reset();
    folder_.reset();
    root_.clear();
}

void ComparedViews::stopDrawing() {
    // drawing_ is cleared first, so a request that is killed here is neither recorded as failed
    // nor drawn again.
    drawing_.reset();
    if (!process_) return;
    // The helper owns nothing: it writes each image whole under its name, and what it leaves
    // half-written goes with the folder. A killed process ends at once, so it is reaped here.
    process_->disconnect(this);
    process_->kill();
    // Waiting is short after a kill, and it reaps the child before the object goes.
    process_->waitForFinished();
    process_.reset();
}

QString ComparedViews::imagePath(const Request& request, const char* side, const char* extension) const {
    QString part;
    // Whole views have factor 0 and no part. For example, page 3 at 150 dpi with area 10,20 30x40
    // at factor 4 gives "<pair>/page-3-150-detail-10_20_30x40-4-before.png".
    if (request.factor > 0)
        part = QStringLiteral("-detail-%1_%2_%3x%4-%5")
                   .arg(request.area.x())
                   .arg(request.area.y())
                   .arg(request.area.width())
                   .arg(request.area.height())
                   .arg(request.factor);
    return request.pair + QStringLiteral("/page-") + QString::number(request.page) + QLatin1Char('-') +
           QString::number(request.dpi) + part + QLatin1Char('-') + QLatin1String(side) + QLatin1String(extension);
}

// The request of one page's views; none when the run kept no PDFs for it.
std::optional<ComparedViews::Request> ComparedViews::requestFor(const ProofPage& page, qint64 dpi, Need need) const {
    // The source name becomes a folder name under root_, so an empty name or one containing a
    // slash gets no request.
    if (root_.isEmpty() || page.sourceName.isEmpty() || page.sourceName.contains(QLatin1Char('/'))) return {};
    Request request{
        page.sourceName + QLatin1Char('\n') + QString::number(page.page) + QLatin1Char('\n') + QString::number(dpi),
        root_ + QLatin1Char('/') + page.sourceName,
        page.page,
        dpi,
        need};
    // Availability is judged by after.pdf alone.
    if (!QFileInfo(request.pair + QStringLiteral("/after.pdf")).isFile()) return {};
    return request;
}

ComparedViews::Views ComparedViews::views(const ProofPage& page, qint64 dpi, Need need) {
    const std::optional<Request> request = requestFor(page, dpi, need);
    return request ? ask(*request) : Views{};
}

ComparedViews::Views ComparedViews::detail(const ProofPage& page, qint64 dpi, const QRect& area, int factor) {
    std::optional<Request> request = requestFor(page, dpi, Need::Now);
    // A detail needs a non-empty area and a factor of at least 2; factor 0 stays reserved for
    // whole views.
    if (!request || area.isEmpty() || factor < 2) return {};
    request->area = area;
    request->factor = factor;
    // The key gains the area and factor, so a detail never shares a key, an image or a failure
    // with whole views or with another detail.
    request->key +=
        QStringLiteral("\n%1,%2,%3,%4x%5").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()).arg(factor);
    // A different detail replaces the last one. forgetDetail() drops its queue entries, images and
    // failure before this one is recorded.
    if (detail_ && detail_->key != request->key) forgetDetail();
    detail_ = request;
    return ask(*request);
}

void ComparedViews::forgetDetail() {
    if (!detail_) return;
    const auto isDetail = [](const Request& request) { return request.factor > 0; };
    // Removes every waiting detail, not only the one recorded in detail_.
    waiting_.removeIf(isDetail);
    for (const char* side : {"before", "after"}) QFile::remove(imagePath(*detail_, side));
    failures_.remove(detail_->key);
    detail_.reset();
    // A detail being drawn is killed and the next waiting request started, so the views asked
    // after it need not wait.
    if (drawing_ && isDetail(*drawing_)) {
        stopDrawing();
        drawNext();
    }
}

ComparedViews::Views ComparedViews::ask(const Request& request) {
    const QString before = imagePath(request, "before"), after = imagePath(request, "after");
    // The helper writes the samples first, so they are there once the images are.
    if (QFileInfo(before).isFile() && QFileInfo(after).isFile())
        return {State::Ready,
                before,
                after,
                {},
                request.factor > 0 ? QString() : imagePath(request, "before", ".samples"),
                request.factor > 0 ? QString() : imagePath(request, "after", ".samples")};
    // Failures are remembered by key, so a failed request is not drawn again until forgetDetail()
    // or clear() removes the failure.
    if (const auto failure = failures_.constFind(request.key); failure != failures_.cend())
        return {State::Failed, {}, {}, *failure};
    // Nothing is queued when the same key is already being drawn.
    if (!drawing_ || drawing_->key != request.key) {
        const auto same = [&](const Request& other) { return other.key == request.key; };
        if (request.need == Need::Now) {
            // Any earlier copy of the key is removed, and the request goes to the end, which is
            // drawn next.
            waiting_.removeIf(same);
            waiting_.append(request);
            if (drawing_ && drawing_->need == Need::Later) {
                waiting_.prepend(*drawing_);  // drawn again, last
                stopDrawing();
            }
        } else if (std::none_of(waiting_.begin(), waiting_.end(), same)) {
            waiting_.prepend(request);  // drawn last
        }
        // Starts the helper only when it is idle; otherwise finished() moves on to the queue.
        if (!drawing_) drawNext();
    }
    return {State::Drawing, {}, {}, {}};
}

void ComparedViews::drawNext() {
    if (waiting_.isEmpty()) return;
    // The end of the queue holds the request needed now that was asked most recently; requests for
    // later sit at the front.
    drawing_ = waiting_.takeLast();
    process_ = std::make_unique<QProcess>();
    QStringList arguments;
    if (drawing_->factor > 0) {
        const QRect& area = drawing_->area;
        arguments << QStringLiteral("--detail") << QString::number(area.x()) << QString::number(area.y())
                  << QString::number(area.width()) << QString::number(area.height())
                  << QString::number(drawing_->factor);
    }
    arguments << drawing_->pair + QStringLiteral("/before.pdf") << drawing_->pair + QStringLiteral("/after.pdf")
              << QString::number(drawing_->page) << QString::number(drawing_->dpi) << imagePath(*drawing_, "before")
              << imagePath(*drawing_, "after");
    // Sample files are asked for only with whole views, matching what ask() returns once Ready.
    if (drawing_->factor == 0)
        arguments << imagePath(*drawing_, "before", ".samples") << imagePath(*drawing_, "after", ".samples");
    startHelper(
        *process_, this, helperProgram, arguments, [this](int exitCode, bool crashed) { finished(exitCode, crashed); });
}

void ComparedViews::finished(int exitCode, bool crashed) {
    // Copied because drawing_ is reset below, before the outcome is judged.
    const Request request = *drawing_;
    const QString reason = QString::fromUtf8(process_->readAllStandardError()).trimmed();
    // Handed on rather than destroyed here: this runs inside the process object's own signal.
    process_.release()->deleteLater();
    drawing_.reset();
    // Exit code 0 alone is not enough: both images must exist as files.
    const bool complete = exitCode == 0 && !crashed && QFileInfo(imagePath(request, "before")).isFile() &&
                          QFileInfo(imagePath(request, "after")).isFile();
    if (!complete)
        failures_.insert(
            request.key,
            reason.isEmpty() ? QStringLiteral("描画できませんでした。") : reason.section(QLatin1Char('\n'), -1));
    // The next drawing starts before drawn() is emitted, so handlers see the queue already moving.
    drawNext();
    emit drawn();
}

}  // namespace tesmira::app
