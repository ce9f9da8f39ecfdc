/*
 * Gathers what a change report is made from: settings, start time, compared file names and the
 * run's completion fields. These come either from a live run (beginRun, then takeComplete) or from
 * a past one (takePastRun), and request() packs them into a ReportRequest. save() writes the
 * request as JSON into a private temporary folder and starts the tesmira-report helper with it and
 * a fresh output path. finished() judges the result, drops the folder and the process, and emits
 * saved(). process_ is set for the whole of a save, which keeps saves to one at a time.
 */
#include "app/model/change_report.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <exception>

#include "app/model/file_names.hpp"
#include "app/model/helper_programs.hpp"
#include "common/name_form.hpp"
#include "common/owned_items.hpp"
#include "common/tokyo_clock.hpp"

namespace tesmira::app {
namespace {

// A local file's name in the written form of the worker's texts.
std::string writtenFileName(const QUrl& url) {
    // Only the URL's last path component is used. It is encoded to local file-name bytes and then
    // passed to written_name.
    return written_name(QFile::encodeName(lastPathComponent(url)).toStdString());
}

std::vector<std::string> writtenFileNames(const QList<QUrl>& urls) {
    std::vector<std::string> names;
    for (const QUrl& url : urls) names.push_back(writtenFileName(url));
    return names;
}

// The helper's last line on standard error: the failure's message.
QString reason(QProcess& process) {
    // Uses a fixed message when the helper wrote nothing. Otherwise it keeps only the text after
    // the last newline, so "warn\nfailed" gives "failed".
    const QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return text.isEmpty() ? QStringLiteral("作成できませんでした。") : text.section(QLatin1Char('\n'), -1);
}

}  // namespace

// process_ is destroyed through releaseProcess, so a helper still running when it is reset is left
// to run on.
ChangeReport::ChangeReport(QObject* parent) : QObject(parent), process_(nullptr, releaseProcess) {
    helperProgram = helperPath(QStringLiteral("tesmira-report"));
}

ChangeReport::~ChangeReport() {
    if (process_) {
        // Disconnecting first keeps the helper's end from calling finished() on an object being
        // destroyed.
        process_->disconnect(this);
        process_->terminate();
    }
}

void ChangeReport::beginRun(const Json& settings, const QList<QUrl>& before, const QList<QUrl>& after) {
    settings_ = settings;
    startedAt_ = iso_format(tokyo_now());
    before_ = writtenFileNames(before);
    after_ = writtenFileNames(after);
    // Clears the last run's completion, so a report asked for before this run completes carries no
    // stale pages.
    complete_ = Json();
}

void ChangeReport::takeComplete(const Json& event) {
    complete_ = event;
    // Drops the "event" key so that only the run's fields remain, in the same form that
    // takePastRun receives.
    complete_.erase("event");
}

void ChangeReport::takePastRun(const Json& settings, const std::string& comparedAt, std::vector<std::string> before,
                               std::vector<std::string> after, const Json& run) {
    settings_ = settings;
    startedAt_ = comparedAt;
    before_ = std::move(before);
    after_ = std::move(after);
    complete_ = run;
}

ReportRequest ChangeReport::request(const QString& copies, std::vector<ReviewMark> marks) const {
    ReportRequest request;
    request.created_at = iso_format(tokyo_now());
    request.compared_at = startedAt_;
    request.before = before_;
    request.after = after_;
    request.settings = settings_;
    // A run that has not completed is reported with an empty pages array.
    request.run = complete_.is_object() ? complete_ : Json{{"pages", Json::array()}};
    if (!copies.isEmpty()) request.copies = written_name(QFile::encodeName(copies).toStdString());
    request.marks = std::move(marks);
    return request;
}

bool ChangeReport::save(const ReportRequest& request, const QString& folder, QString& failure) {
    // Returns false while a save is running and leaves failure untouched.
    if (process_) return false;
    QString requestFile;
    try {
        // An exception while making the folder or writing the request discards the folder and
        // returns its text as the failure.
        work_.emplace(REPORT_WORK);
        const std::filesystem::path file = work_->path() / "request.json";
        write_text_file(file, request.to_json().dump());
        requestFile = QFile::decodeName(file.c_str());
    } catch (const std::exception& error) {
        work_.reset();
        failure = QString::fromLocal8Bit(error.what());
        return false;
    }
    target_ = newReportPath(folder);
    process_.reset(new QProcess);
    startHelper(*process_, this, helperProgram, {requestFile, target_}, [this](int exitCode, bool crashed) {
        finished(exitCode, crashed);
    });
    return true;
}

void ChangeReport::finished(int exitCode, bool crashed) {
    // Success needs exit code 0, no crash, and the target present as a regular file. Any other
    // outcome takes its reason from the helper's standard error.
    const bool written = exitCode == 0 && !crashed && QFileInfo(target_).isFile();
    const QString failure = written ? QString() : reason(*process_);
    // Let go rather than destroyed here: this runs inside the process object's own signal.
    process_.reset();
    work_.reset();
    emit saved(written ? std::optional(target_) : std::nullopt, failure);
}

QString newReportPath(const QString& folder) {
    const QString stem = QDir(folder).filePath(QStringLiteral("検版レポート_") +
                                               QString::fromStdString(format_time(tokyo_now(), "%Y%m%d_%H%M%S")));
    QString path = stem + QStringLiteral(".pdf");
    // Tries stem.pdf, then stem_2.pdf, stem_3.pdf and so on. The symlink test also counts a
    // dangling link as taken, because QFileInfo::exists follows links.
    for (int copy = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++copy)
        path = stem + QLatin1Char('_') + QString::number(copy) + QStringLiteral(".pdf");
    return path;
}

}  // namespace tesmira::app
