/*
 * Keeps one row of review controls in step with the proof model's change list for the change
 * shown. refresh reads that row's mark and comment and the whole list's progress, and sets the
 * buttons, field, label and actions from them with their signals blocked, so showing a row never
 * writes back to the model. Input goes the other way: button toggles, comment edits and the two
 * shortcut actions write to the model for row_, and moving to another change is left to the owner
 * through goToChange and doneWithTheKeys. Only refresh sets row_, and every write to the model
 * needs it set.
 */
#include "app/ui/review_bar.hpp"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/model/proof_model.hpp"
#include "app/ui/mark_badge.hpp"
#include "app/ui/widget_helpers.hpp"

namespace tesmira::ui {

using app::Mark;

ReviewBar::ReviewBar(app::ProofModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    checkedButton_ =
        namedToolButton(QStringLiteral("checkedButton"), QStringLiteral("確認済み"), QStringLiteral("確認済み"));
    toCorrectButton_ =
        namedToolButton(QStringLiteral("toCorrectButton"), QStringLiteral("要修正"), QStringLiteral("要修正"));
    // Checkable, so each button's checked state can show the current mark; refresh sets that
    // state, and a toggle by the user sets the mark.
    for (QToolButton* button : {checkedButton_, toCorrectButton_}) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    checkedButton_->setIcon(markIcon(Mark::Checked));
    toCorrectButton_->setIcon(markIcon(Mark::ToCorrect));
    // toggled, not clicked: assistive technology toggles a button without a click. Turned off,
    // a button takes the mark back.
    connect(checkedButton_, &QToolButton::toggled, this, [this](bool on) {
        // Turning the button on goes through the same path as the Return key, so clicking 確認済み
        // also moves on to the next unmarked change.
        if (on)
            markCheckedAndGoOn();
        else
            setMark(Mark::None);
    });
    connect(toCorrectButton_, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            markToCorrect();
        else
            setMark(Mark::None);
    });

    commentField_ = named(QStringLiteral("commentField"), new QLineEdit);
    commentField_->setAccessibleName(QStringLiteral("コメント"));
    commentField_->setPlaceholderText(QStringLiteral("コメント"));
    commentField_->setClearButtonEnabled(true);
    connect(commentField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // refresh replaces the text with signals blocked, so this only runs for the user's own
        // typing; with no row shown the field is disabled and nothing is written.
        if (row_ && commentField_->isEnabled()) model_.setComment(*row_, text);
    });
    connect(commentField_, &QLineEdit::returnPressed, this, &ReviewBar::doneWithTheKeys);

    progressLabel_ = named(QStringLiteral("reviewProgressLabel"), new QLabel);
    progressLabel_->setToolTip(QStringLiteral("確認: 確認済みか要修正の印を付けた変更の数"));

    auto* checkedAndGoOn = new QAction(QStringLiteral("確認済みにして次の未確認へ"), this);
    checkedAndGoOn->setObjectName(QStringLiteral("markCheckedAction"));
    // Return on the main keyboard and Enter on the keypad both mark, so either key works.
    checkedAndGoOn->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(checkedAndGoOn, &QAction::triggered, this, &ReviewBar::markCheckedAndGoOn);
    auto* toCorrect = new QAction(QStringLiteral("要修正にしてコメントへ"), this);
    toCorrect->setObjectName(QStringLiteral("markToCorrectAction"));
    toCorrect->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)});
    connect(toCorrect, &QAction::triggered, this, &ReviewBar::markToCorrect);
    actions_ = {checkedAndGoOn, toCorrect};
    // The actions are not added to this bar here; they act only while the focus is inside
    // whichever widget they are added to, or one of its children.
    for (QAction* action : actions_) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // mid(0, 1) keeps only the first key, Return, so the tool tip does not name Return and Enter
    // both.
    checkedButton_->setToolTip(withShortcuts(checkedAndGoOn->text(), checkedAndGoOn->shortcuts().mid(0, 1)));
    toCorrectButton_->setToolTip(withShortcuts(toCorrect->text(), toCorrect->shortcuts().mid(0, 1)));

    QHBoxLayout* row = makeRow(this, {checkedButton_, toCorrectButton_, commentField_, progressLabel_});
    row->setStretchFactor(commentField_, 1);
    // Starts with no row: both buttons unchecked and the controls disabled until a change is
    // shown.
    refresh(std::nullopt);
}

void ReviewBar::refresh(std::optional<qsizetype> row) {
    const app::ChangeList& changes = model_.changes();
    // A row outside the list counts as none; for example, row 5 in a list of 3 rows disables the
    // controls.
    if (row && (*row < 0 || *row >= changes.rowCount())) row.reset();
    row_ = row;
    const Mark mark = row ? changes.mark(*row) : Mark::None;
    {
        // Blocked, so setting the checked state does not fire toggled, which would write the mark
        // back or, for 確認済み, emit goToChange.
        const QSignalBlocker quietChecked(checkedButton_), quietToCorrect(toCorrectButton_);
        checkedButton_->setChecked(mark == Mark::Checked);
        toCorrectButton_->setChecked(mark == Mark::ToCorrect);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{checkedButton_, toCorrectButton_, commentField_})
        control->setEnabled(row.has_value());
    // Set only when it differs, so that typing keeps its place in the text.
    const QString comment = row ? changes.comment(*row) : QString();
    if (commentField_->text() != comment) {
        const QSignalBlocker quiet(commentField_);
        commentField_->setText(comment);
    }
    // The hint as a tool tip: the field is too narrow for it in the window's first size.
    commentField_->setToolTip(row ? QString() : QStringLiteral("変更を選ぶとコメントを書けます"));
    const app::ReviewProgress progress = changes.progress();
    progressLabel_->setText(progress.changes > 0 ? app::progressText(progress) : QString());
    // With changes but no row shown, the actions stay enabled: markCheckedAndGoOn then goes to the
    // first unmarked change, and markToCorrect does nothing. With an empty list the label is blank
    // and both actions are off.
    for (QAction* action : actions_) action->setEnabled(progress.changes > 0);
}

QList<QWidget*> ReviewBar::tabChain() const { return {checkedButton_, toCorrectButton_, commentField_}; }

void ReviewBar::setMark(Mark mark) {
    // Does nothing when no change is shown.
    if (row_) model_.setMark(*row_, mark);
}

// Without a change shown, the first unmarked one is shown; after the last unmarked one the
// change stays.
void ReviewBar::markCheckedAndGoOn() {
    if (row_) model_.setMark(*row_, Mark::Checked);
    if (const std::optional<qsizetype> next = model_.changes().nextUnmarked(row_))
        emit goToChange(*next);
    else if (row_)
        emit goToChange(*row_);  // its new mark shown, the keys with the preview
}

// A change to be corrected wants a word on what is wrong.
void ReviewBar::markToCorrect() {
    if (!row_) return;
    model_.setMark(*row_, Mark::ToCorrect);
    // Refreshed at once, so the buttons show the new mark before the focus moves to the field.
    refresh(row_);
    commentField_->setFocus(Qt::ShortcutFocusReason);
    // Puts the cursor after any comment already written, without selecting it, so typing adds to
    // the comment instead of replacing it.
    commentField_->end(false);
}

}  // namespace tesmira::ui
