// The review of a run's changes: the operator's marks and comments, kept in the run's review
// file as they are made, and a past run shown again from it.
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <exception>

#include "app/model/json_fields.hpp"
#include "app/model/page_report.hpp"
#include "app/model/proof_model.hpp"
#include "common/settings_schema.hpp"
#include "common/tokyo_clock.hpp"

namespace tesmira::app {
namespace {

// A change as the review file names it: its page report's "source_name" and "page" (as JSON
// text, exactly as the worker wrote them) and its place in that report's "changes".
QString changeKey(const Json& sourceName, const Json& page, const Json& change) {
    return QString::fromStdString(sourceName.dump() + '\n' + page.dump() + '\n' + change.dump());
}

Json fieldOf(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found == record.end() ? Json() : *found;
}

// A text of the review's own, as it was typed; "" for anything else.
QString textOf(const Json& record, const char* key) {
    const Json value = fieldOf(record, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace

void ProofModel::beginReview(const QString& resultFolder, const Json& event, QList<qsizetype> reports) {
    Json run = event;
    run.erase("event");
    review_ = {resultFolder,
               QString::fromStdString(iso_format(tokyo_now())),
               report_.startedAt(),
               report_.before(),
               report_.after(),
               runSettings_.is_object() ? runSettings_ : settings_->dictionary(),
               std::move(run),
               Json::array()};
    reportOfResult_ = std::move(reports);
    reviewFile_ = reviewFileOf(resultFolder);
    saveReview();
}

Json ProofModel::reviewMarks() const {
    Json marks = Json::array();
    if (reviewFile_.isEmpty()) return marks;
    const Json& pages = review_.run["pages"];
    for (qsizetype row = 0; row < changes_.rowCount(); ++row) {
        const ChangeStop& stop = changes_.stop(row);
        const Json& report = pages[std::size_t(reportOfResult_[stop.result])];
        const Json sourceName = fieldOf(report, "source_name");
        marks.push_back({{"source_name", sourceName.is_string() ? sourceName : Json("")},
                         {"page", fieldOf(report, "page")},
                         {"change", stop.change.index},
                         {"mark", markText(changes_.mark(row)).toStdString()},
                         {"comment", changes_.comment(row).toStdString()}});
    }
    return marks;
}

void ProofModel::setMark(qsizetype row, Mark mark) {
    if (row < 0 || row >= changes_.rowCount()) return;
    emit willChange();
    changes_.setMark(row, mark);
    saveReview();
}

void ProofModel::setComment(qsizetype row, const QString& comment) {
    if (row < 0 || row >= changes_.rowCount()) return;
    emit willChange();
    changes_.setComment(row, comment);
    saveReview();
}

// The whole review, on every change: a kill of the window at any moment keeps every mark made.
void ProofModel::saveReview() {
    if (reviewFile_.isEmpty()) return;
    review_.marks = reviewMarks();
    const std::optional<QString> failure = writeReview(reviewFile_, review_);
    if (failure) {
        reviewFailure_ = QStringLiteral("確認の記録を保存できません（") + reviewFile_ + QStringLiteral(": ") +
                         *failure + QStringLiteral("）。");
        setError(reviewFailure_);
    } else if (reviewFailure_) {
        if (error_ == reviewFailure_) setError({});
        reviewFailure_.reset();
    }
}

bool ProofModel::mayCloseResults(bool quitting) {
    const qsizetype unmarked = changes_.progress().unmarked();
    if (unmarked == 0 || closeAsked_ || !askToCloseUnmarked) return true;
    if (!askToCloseUnmarked(unmarked, quitting)) return false;
    closeAsked_ = true;
    return true;
}

bool ProofModel::openReview(const QString& resultFolder) {
    if (running_) return false;
    const QString folder = QDir::cleanPath(QFileInfo(resultFolder).absoluteFilePath());
    const QString file = reviewFileOf(folder);
    if (output_ && QDir::cleanPath(output_->toLocalFile()) == folder && reviewFile_ == file) {
        setError({});  // shown already, with its views where it has them
        return true;
    }
    if (!QFileInfo(folder).isDir()) {
        setError(QStringLiteral("結果フォルダーが見つかりません: ") + folder);
        return false;
    }
    if (!QFileInfo::exists(file)) {
        setError(QStringLiteral("この結果フォルダーの確認の記録がありません（") + file + QStringLiteral("）。"));
        return false;
    }
    Review review;
    try {
        review = readReview(file);
    } catch (const std::exception& failure) {
        setError(QString::fromUtf8(failure.what()));
        return false;
    }
    if (!mayCloseResults()) return false;
    views_.clear();
    resultResolution_ = integerAt(review.settings, "dpi").value_or(setting("dpi").default_value);
    ResultRows rows = resultRows(review.run["pages"]);
    publish(output_, std::optional(QUrl::fromLocalFile(folder)));
    publishResults(std::move(rows.rows));
    const Json marks = review.marks;
    review.resultFolder = folder;  // where it is now, should it have been moved
    review_ = std::move(review);
    reportOfResult_ = std::move(rows.reports);
    reviewFile_ = file;
    pastRun_ = true;
    // A review written before the run's start was kept names its end.
    report_.takePastRun(review_.settings,
                        review_.comparedAt.empty() ? review_.createdAt.toStdString() : review_.comparedAt,
                        review_.before,
                        review_.after,
                        review_.run);
    applyMarks(marks);
    publish(progress_, 1.0);
    publish(error_, {});
    publish(status_,
            QStringLiteral("過去の検版を開きました（") + QFileInfo(folder).fileName() +
                QStringLiteral("）。変更前と変更後の画像は残っていないため、結果のページだけを表示します。"));
    return true;
}

// The stored marks onto the rows they name; a record that names no change of the run is left out.
void ProofModel::applyMarks(const Json& marks) {
    QHash<QString, qsizetype> rows;
    const Json known = reviewMarks();
    for (std::size_t row = 0; row < known.size(); ++row)
        rows.insert(changeKey(known[row]["source_name"], known[row]["page"], known[row]["change"]), qsizetype(row));
    for (const Json& record : marks) {
        if (!record.is_object()) continue;
        const auto row = rows.constFind(
            changeKey(fieldOf(record, "source_name"), fieldOf(record, "page"), fieldOf(record, "change")));
        if (row == rows.cend()) continue;
        if (const auto mark = markNamed(textOf(record, "mark"))) changes_.setMark(*row, *mark);
        changes_.setComment(*row, textOf(record, "comment"));
    }
}

}  // namespace tesmira::app
