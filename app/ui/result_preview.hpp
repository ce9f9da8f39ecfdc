#pragma once
// The preview of one result page and of the two pages it compares: the page of the result PDF
// drawn at the run's resolution, and the old and the new page (images the helper drew from the
// compared PDFs) instead of it or side by side, all at one zoom and position. The old and new
// pages sit below the result's information band, as they were compared; the band stays above.
// Each pane is labelled with what it shows: "結果", "変更前" or "変更後". Zoomed beyond the
// comparison's resolution, the old and new pages are drawn again finer where they are in view
// (the result stays the result image).

#include <QCache>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

#include "app/ui/page_view.hpp"

class QPdfDocument;

namespace tesmira::ui {

class ResultPreview : public PageView {
    Q_OBJECT

public:
    enum class Showing { Result, Before, After, SideBySide };

    explicit ResultPreview(QWidget* parent = nullptr);
    ~ResultPreview() override;

    // Opens the result PDF `path` and shows its page `page` (from 0; its first page when it has
    // no such page), drawn at `dpi`. A file that cannot be opened shows nothing. Returns whether
    // a page is shown.
    bool showResult(const QString& path, int page, qint64 dpi);
    // Shows nothing and closes the result PDF.
    void clear();
    const QPdfDocument* document() const { return document_.get(); }
    int currentPage() const { return page_; }

    // The old and the new page of the page shown, as image files; none when empty. Until both
    // are there, every view shows the result.
    void setViews(const QString& before, const QString& after);
    bool hasViews() const { return !before_.isNull() && !after_.isNull(); }

    void setShowing(Showing showing);
    Showing showing() const { return showing_; }

    // A part of the old and the new page drawn finer: `area` of the views' canvas (pixels at the
    // run's resolution), `factor` times as fine.
    struct Detail {
        QRect area;
        int factor = 0;
        friend bool operator==(const Detail&, const Detail&) = default;
    };
    // The part the zoom wants, a moment after the last zoom step or scroll (detailWanted says
    // when it changes): what is in view and some around it, as fine as the screen shows it; none
    // for the result, or at and below the comparison's resolution.
    const std::optional<Detail>& wantedDetail() const { return wanted_; }
    // The part drawn, as two image files: read away from the window's thread, then drawn over
    // the old and the new page. Empty files take it away.
    void setDetail(const QString& before, const QString& after, const Detail& detail);
    // The part drawn over the pages now, if any.
    const std::optional<Detail>& shownDetail() const { return shown_; }

signals:
    void detailWanted();

private:
    QImage resultImage();
    QImage cachedImage(const QString& key, const std::function<QImage()>& make);
    void rebuild();
    void updateWantedDetail();
    std::optional<Detail> detailFor(QRect visible) const;
    void dropDetail();

    std::unique_ptr<QPdfDocument> document_;
    QString path_;
    int page_ = -1;
    qint64 dpi_ = 0;
    QSize pageSize_;  // the result page in pixels at dpi_
    QImage result_, before_, after_;
    Showing showing_ = Showing::Result;
    QCache<QString, QImage> images_;  // drawn pages, by what they show; the cost in KiB

    QTimer settle_;  // the zoom and scrolling have rested
    std::optional<Detail> wanted_, shown_;
    QImage detailBefore_, detailAfter_;
    QString detailFiles_;  // the files being read or shown
    QThreadPool reader_;
    std::unique_ptr<QFutureWatcher<std::pair<QImage, QImage>>> reading_;
};

}  // namespace tesmira::ui
