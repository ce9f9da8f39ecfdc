#pragma once
// The change report of the last results ("レポートを保存"): what it is made from, kept as the
// run begins and ends, and its saving by the helper program tesmira-report, a process of its
// own as the views' helper is, so that a hostile PDF cannot take the window down. The report
// goes into the run's result folder under a name of its own, never over another file.

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/report_request.hpp"

class QProcess;

namespace tesmira::app {

class ChangeReport : public QObject {
    Q_OBJECT

public:
    explicit ChangeReport(QObject* parent = nullptr);
    // A helper still saving is asked to stop (SIGTERM) and left to end by itself, removing what
    // it has half written: it is never killed from here.
    ~ChangeReport() override;

    // A run begins: its settings, its old and new PDFs (none on the old side in archive mode),
    // and the moment.
    void beginRun(const Json& settings, const QList<QUrl>& before, const QList<QUrl>& after);
    // The run's "complete" event.
    void takeComplete(const Json& event);
    // A past run shown again from its review: its settings, when it was compared, its old and new
    // PDFs' names (written form) and the fields of its "complete" event.
    void takePastRun(const Json& settings, const std::string& comparedAt, std::vector<std::string> before,
                     std::vector<std::string> after, const Json& run);

    // What the last run began with, for its review: when (Tokyo time, ISO 8601) and the old and
    // new PDFs' names in the written form of the worker's texts.
    const std::string& startedAt() const { return startedAt_; }
    const std::vector<std::string>& before() const { return before_; }
    const std::vector<std::string>& after() const { return after_; }

    // The request of the last run's report, with the compared PDFs in `copies` (none when
    // empty) and the review's `marks`.
    ReportRequest request(const QString& copies, std::vector<ReviewMark> marks) const;

    // Starts saving the report of `request` into `folder`; false, with the reason in `failure`,
    // when it cannot start.
    bool save(const ReportRequest& request, const QString& folder, QString& failure);

    // The helper: "libexec/tesmira/tesmira-report" beside the application's "bin" folder.
    QString helperProgram;

signals:
    // The saving has ended: the report's path, or nothing and why.
    void saved(const std::optional<QString>& path, const QString& failure);

private:
    void finished(int exitCode, bool crashed);

    Json settings_;
    std::string startedAt_;
    std::vector<std::string> before_, after_;
    Json complete_;
    // While saving: the private folder of the request, the helper, and the report's path.
    std::optional<TemporaryFolder> work_;
    std::unique_ptr<QProcess, void (*)(QProcess*)> process_;
    QString target_;
};

// The report's name in `folder`: "検版レポート_" and the Tokyo time "%Y%m%d_%H%M%S", then ".pdf",
// with "_2", "_3", … before the extension while the name is taken.
QString newReportPath(const QString& folder);

}  // namespace tesmira::app
