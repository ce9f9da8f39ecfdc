#pragma once
// The old and the new page of each result page, as the comparison saw them. The worker keeps
// the PDFs it compared in a private folder of the window's (one per run, named for the worker
// by folder()); the helper program draws a page's two views from them on request, one page at
// a time, into the same folder. The folder lives as long as the results it belongs to: renew()
// before a run replaces it, clear() and the destructor remove it. It is owned through a lock, so
// that what a killed window leaves is swept by the next start.

#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include "app/model/records.hpp"
#include "common/files.hpp"

class QProcess;

namespace tesmira::app {

class ComparedViews : public QObject {
    Q_OBJECT

public:
    explicit ComparedViews(QObject* parent = nullptr);
    ~ComparedViews() override;  // stops a drawing and removes the folder

    // A new, empty folder for the next run's compared PDFs, in place of the last one; empty
    // when none can be made (the run then goes on without views).
    QString renew();
    // Removes the folder and everything drawn in it.
    void clear();
    // The folder of the run's compared PDFs; empty when there is none.
    const QString& folder() const { return root_; }

    enum class State { Unavailable, Drawing, Ready, Failed };
    struct Views {
        State state = State::Unavailable;
        QString before, after;  // the two PNG files, once Ready
        QString message;        // why they could not be drawn, once Failed
        // What each page was compared on, once Ready: its plates or its colours, a samples file
        // of common/sample_file.hpp.
        QString beforeSamples{}, afterSamples{};
    };
    // Whether a drawing is for the page the operator looks at, or for later (the pictures in
    // the change list): those wait until every page asked for now is drawn, and one being drawn
    // gives way to a page asked for now, to be drawn again later.
    enum class Need { Now, Later };
    // The views of one result page drawn at `dpi`; asks for them when they are not drawn yet,
    // the page asked last being drawn next. Unavailable when the run kept no PDFs for it.
    Views views(const ProofPage& page, qint64 dpi, Need need = Need::Now);
    // The part `area` (pixels of the views' canvas) of the page's views drawn `factor` times as
    // fine (engine/view_images.hpp), for a zoom beyond the comparison's resolution. Only the part
    // asked for last is wanted: one asked before goes, its drawing stopped and its images
    // removed; it is drawn as soon as the drawing going on has ended. No samples.
    Views detail(const ProofPage& page, qint64 dpi, const QRect& area, int factor);
    // No part drawn finer is wanted any more: its drawing stops, so that the views asked after
    // it are drawn at once, and its images go.
    void forgetDetail();

    // The helper: "libexec/tesmira/tesmira-page-views" beside the application's "bin" folder.
    QString helperProgram;

signals:
    void drawn();  // a drawing has ended, with its views or with a failure

private:
    struct Request {
        QString key, pair;
        qint64 page = 0, dpi = 0;
        Need need = Need::Now;
        QRect area{};    // a part drawn finer, with its factor
        int factor = 0;  // 0 for the whole views
    };
    std::optional<Request> requestFor(const ProofPage& page, qint64 dpi, Need need) const;
    Views ask(const Request& request);
    QString imagePath(const Request& request, const char* side, const char* extension = ".png") const;
    void drawNext();
    void finished(int exitCode, bool crashed);
    void stopDrawing();

    std::optional<TemporaryFolder> folder_;
    QString root_;
    QList<Request> waiting_;
    std::optional<Request> drawing_;
    std::unique_ptr<QProcess> process_;
    QHash<QString, QString> failures_;
    std::optional<Request> detail_;  // the part asked for last
};

}  // namespace tesmira::app
