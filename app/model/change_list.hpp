#pragma once
// The changes of the last run as an item model, one row per change in stepping order: the
// window lists them beside the result pages, and assistive technology reads each row as one
// sentence. Rows change only by a reset, when the results do; each row's mark and comment, the
// operator's review of the change, change as the operator makes them.

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include <optional>

#include "app/model/change_stops.hpp"
#include "app/model/records.hpp"

namespace tesmira::app {

// The operator's judgement of a change: none yet, "確認済み" (checked, as intended) or "要修正"
// (to be corrected).
enum class Mark { None, Checked, ToCorrect };

// "確認済み", "要修正", or "" for none.
QString markText(Mark mark);
// The mark a text names; nothing for a text that names none ("" names Mark::None).
std::optional<Mark> markNamed(const QString& text);

// How far the review of a run's changes has got.
struct ReviewProgress {
    qsizetype changes = 0;    // every change listed
    qsizetype checked = 0;    // marked "確認済み"
    qsizetype toCorrect = 0;  // marked "要修正"
    qsizetype marked() const { return checked + toCorrect; }
    qsizetype unmarked() const { return changes - marked(); }
};

// "確認 12 / 30・要修正 2": the changes marked either way of all, and those to be corrected.
QString progressText(const ReviewProgress& progress);

class ChangeList : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SourceRole = Qt::UserRole + 1,  // the source document's name
        PageRole,                       // "2ページ"
        PlaceRole,                      // "190.5, 79.1 mm"; "" when the worker gave no place
        WordsRole,                      // "「1,280」→「1,290」"; "" where there are no words
        MarkRole,                       // markText() of the row's mark
        CommentRole,                    // the operator's comment, "" when none
    };

    explicit ChangeList(QObject* parent = nullptr);

    // The changes of `results`, drawn at `dpi`, in place of the last ones.
    void setResults(const QList<ProofPage>& results, qint64 dpi);

    const QList<ChangeStop>& stops() const { return stops_; }
    const ChangeStop& stop(qsizetype row) const { return stops_[row]; }
    // The result page of a row.
    const ProofPage& page(qsizetype row) const { return results_[stops_[row].result]; }
    // Whether the run compared more than one source document.
    bool severalSources() const { return severalSources_; }

    // The review of each row, none and "" after setResults(). The setters ignore a row out of
    // range and announce the row's change (dataChanged) when it changes.
    Mark mark(qsizetype row) const { return marks_.value(row, Mark::None); }
    QString comment(qsizetype row) const { return comments_.value(row); }
    void setMark(qsizetype row, Mark mark);
    void setComment(qsizetype row, const QString& comment);
    ReviewProgress progress() const;
    // The first row without a mark after `row` (from the first row without one), round to the
    // first rows again; nothing when every row has a mark.
    std::optional<qsizetype> nextUnmarked(std::optional<qsizetype> row) const;

    // The number of changes on result page `result`: those listed and those the worker left out.
    qint64 changesOnPage(qsizetype result) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The display text is the whole row as one sentence; the tool tip adds the old and the new
    // words in full.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ProofPage> results_;
    QList<ChangeStop> stops_;
    QList<qint64> counts_;  // by result page
    bool severalSources_ = false;
    QList<Mark> marks_;  // by row
    QStringList comments_;
};

// Where a change is on the page: "190.5, 79.1 mm" from the trim box's top left; "" when not known.
QString placeText(const PageChange& change);

// What changed in words: "「1,280」→「1,290」", "「週末の」を削除", "「新」を追加", the words
// under the change in brackets where they are the same on both pages, "" where there are none.
QString wordsText(const PageChange& change);

}  // namespace tesmira::app
