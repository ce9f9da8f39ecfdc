#pragma once
// The review of the change shown, below the preview: "確認済み" (checked, as intended) and
// "要修正" (to be corrected), a comment ("コメント"), and how far the review has got ("確認 12 /
// 30・要修正 2"). Enter marks the change checked and goes on to the next unmarked one; Shift+Enter
// marks it to be corrected and hands the keys to the comment, where Enter hands them back.

#include <QList>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tesmira::app {
class ProofModel;
enum class Mark;
}  // namespace tesmira::app

namespace tesmira::ui {

class ReviewBar : public QWidget {
    Q_OBJECT

public:
    explicit ReviewBar(app::ProofModel& model, QWidget* parent = nullptr);

    // Shows the review of change list row `row`, the change shown (none: the controls wait for
    // one), and the progress of the whole review.
    void refresh(std::optional<qsizetype> row);

    // The two marks' actions with their keys, for the preview, where they act, and the menu.
    const QList<QAction*>& markActions() const { return actions_; }

    QList<QWidget*> tabChain() const;

signals:
    // The change to show next: the first unmarked one after a mark (or the first of all).
    void goToChange(qsizetype row);
    // The keys go back to the preview.
    void doneWithTheKeys();

private:
    void markCheckedAndGoOn();
    void markToCorrect();
    void setMark(app::Mark mark);

    app::ProofModel& model_;
    std::optional<qsizetype> row_;
    QToolButton* checkedButton_;
    QToolButton* toCorrectButton_;
    QLineEdit* commentField_;
    QLabel* progressLabel_;
    QList<QAction*> actions_;
};

}  // namespace tesmira::ui
