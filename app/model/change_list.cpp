/*
 * Turns a run's result pages into a flat list model with one row per change stop. Beside each row
 * it keeps the operator's mark and comment, and it keeps a count of changes for each result page.
 * setResults() rebuilds all of this inside a model reset, so the previous review is dropped
 * whenever the results change. setMark() and setComment() then update single rows and announce
 * each one through dataChanged. data() builds each row's texts from the stop's change and its
 * result page with the free helpers placeText(), wordsText() and markText().
 */
#include "app/model/change_list.hpp"

#include <QSet>

#include "common/change_phrase.hpp"

namespace tesmira::app {
namespace {

// One decimal place, rounded, so 190.46 gives "190.5".
QString millimetres(double value) { return QString::number(value, 'f', 1); }

}  // namespace

ChangeList::ChangeList(QObject* parent) : QAbstractListModel(parent) {}

void ChangeList::setResults(const QList<ProofPage>& results, qint64 dpi) {
    // Every list below is rebuilt between the reset calls, so views never see stops_, marks_ and
    // comments_ of different lengths.
    beginResetModel();
    results_ = results;
    stops_ = changeStops(results, dpi);
    counts_ = QList<qint64>(results.size(), 0);
    // A stop's result is the index of its page in results, so each page first gets one count per
    // listed change.
    for (const ChangeStop& stop : stops_) ++counts_[stop.result];
    QSet<QString> sources;
    for (qsizetype i = 0; i < results.size(); ++i) {
        // Adds the changes the page records as left out, which have no row. For example, 3 stops
        // and 5 left out make changesOnPage() return 8.
        counts_[i] += results[i].changesLeftOut;
        sources.insert(results[i].sourceName);
    }
    // A set of names, so several pages from the same source count as one.
    severalSources_ = sources.size() > 1;
    // Marks and comments are sized to the new stops and start empty; this is where a previous
    // review is discarded.
    marks_ = QList<Mark>(stops_.size(), Mark::None);
    comments_ = QStringList(stops_.size(), QString());
    endResetModel();
}

void ChangeList::setMark(qsizetype row, Mark mark) {
    // An unchanged mark returns early, so no dataChanged is emitted for a no-op.
    if (row < 0 || row >= marks_.size() || marks_[row] == mark) return;
    marks_[row] = mark;
    emit dataChanged(index(int(row)), index(int(row)));
}

void ChangeList::setComment(qsizetype row, const QString& comment) {
    if (row < 0 || row >= comments_.size() || comments_[row] == comment) return;
    comments_[row] = comment;
    emit dataChanged(index(int(row)), index(int(row)));
}

ReviewProgress ChangeList::progress() const {
    ReviewProgress progress;
    progress.changes = marks_.size();
    progress.checked = marks_.count(Mark::Checked);
    progress.toCorrect = marks_.count(Mark::ToCorrect);
    return progress;
}

std::optional<qsizetype> ChangeList::nextUnmarked(std::optional<qsizetype> row) const {
    const qsizetype count = marks_.size();
    // The search starts just after row, or at row 0 when none is given, and wraps by modulo. With
    // 4 rows and row 2 it tries 3, 0, 1, 2. With no rows the loop never runs.
    const qsizetype first = row ? *row + 1 : 0;
    for (qsizetype step = 0; step < count; ++step) {
        const qsizetype candidate = (first + step) % count;
        if (marks_[candidate] == Mark::None) return candidate;
    }
    return std::nullopt;
}

// QList::value gives 0 for an index out of range, such as before any results are set.
qint64 ChangeList::changesOnPage(qsizetype result) const { return counts_.value(result, 0); }

int ChangeList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(stops_.size()); }

QVariant ChangeList::data(const QModelIndex& index, int role) const {
    // Refuses an index that is left over from before a reset. Rows index stops_, and each stop's
    // result indexes results_.
    if (!index.isValid() || index.row() >= stops_.size()) return {};
    const PageChange& change = stops_[index.row()].change;
    const ProofPage& page = results_[stops_[index.row()].result];
    switch (role) {
        case SourceRole:
            return page.sourceName;
        case PageRole:
            return QString::number(page.page) + QStringLiteral("ページ");
        case PlaceRole:
            return placeText(change);
        case WordsRole:
            return wordsText(change);
        case MarkRole:
            return markText(mark(index.row()));
        case CommentRole:
            return comment(index.row());
        // The page label comes first. The place, words and mark texts follow only when they are
        // not empty, so no doubled separators appear.
        case Qt::DisplayRole: {
            QStringList parts{page.sourceName + QLatin1Char(' ') + QString::number(page.page) +
                              QStringLiteral("ページ")};
            for (const QString& part : {placeText(change), wordsText(change), markText(mark(index.row()))})
                if (!part.isEmpty()) parts.append(part);
            return parts.join(QStringLiteral("\u3000"));
        }
        case Qt::ToolTipRole: {
            // Starts from the display sentence and adds lines for the size, the full old and new
            // texts and the comment, each one only when present.
            QString tip = data(index, Qt::DisplayRole).toString();
            if (!change.boxMm.isEmpty())
                tip += QStringLiteral("\n大きさ: ") + millimetres(change.boxMm.width()) + QStringLiteral(" × ") +
                       millimetres(change.boxMm.height()) + QStringLiteral(" mm");
            if (!change.oldText.isEmpty()) tip += QStringLiteral("\n変更前: ") + change.oldText;
            if (!change.newText.isEmpty()) tip += QStringLiteral("\n変更後: ") + change.newText;
            if (!comment(index.row()).isEmpty()) tip += QStringLiteral("\nコメント: ") + comment(index.row());
            return tip;
        }
        default:
            return {};
    }
}

QString markText(Mark mark) {
    switch (mark) {
        case Mark::Checked:
            return QStringLiteral("確認済み");
        case Mark::ToCorrect:
            return QStringLiteral("要修正");
        case Mark::None:
            break;
    }
    return {};
}

// Tries each mark in turn against its text. Any text that matches none of them yields nothing.
std::optional<Mark> markNamed(const QString& text) {
    for (const Mark mark : {Mark::None, Mark::Checked, Mark::ToCorrect})
        if (text == markText(mark)) return mark;
    return std::nullopt;
}

QString progressText(const ReviewProgress& progress) {
    return QStringLiteral("確認 ") + QString::number(progress.marked()) + QStringLiteral(" / ") +
           QString::number(progress.changes) + QStringLiteral("・要修正 ") + QString::number(progress.toCorrect);
}

QString placeText(const PageChange& change) {
    // An empty box gives an empty text, which data() then leaves out of the sentence.
    if (change.boxMm.isEmpty()) return {};
    return millimetres(change.boxMm.left()) + QStringLiteral(", ") + millimetres(change.boxMm.top()) +
           QStringLiteral(" mm");
}

QString wordsText(const PageChange& change) {
    // The wording comes from change_words_phrase, built from both spans and both full texts, with
    // conversion through std::string both ways.
    return QString::fromStdString(change_words_phrase(change.oldSpan.toStdString(),
                                                      change.newSpan.toStdString(),
                                                      change.oldText.toStdString(),
                                                      change.newText.toStdString()));
}

}  // namespace tesmira::app
