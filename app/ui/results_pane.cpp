// The results pane's construction: the navigation row, the title, the view bar, the page and
// change lists beside the preview, and the view menu's actions with their keys.
#include "app/ui/results_pane.hpp"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include "app/model/proof_model.hpp"
#include "app/ui/change_list_view.hpp"
#include "app/ui/line_limited_label.hpp"
#include "app/ui/pointer_status.hpp"
#include "app/ui/review_bar.hpp"
#include "app/ui/widget_helpers.hpp"
#include "app/ui/zoom_controls.hpp"

namespace tesmira::ui {
namespace {

using Showing = ResultPreview::Showing;

// Fixed width in pixels of the splitter that holds the page and change lists; the preview column
// takes whatever width is left.
constexpr int LISTS_WIDTH = 220;

}  // namespace

ResultsPane::ResultsPane(app::ProofModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    QWidget* navigation = createNavigation();
    resultTitleLabel_ = named(QStringLiteral("resultTitleLabel"), new LineLimitedLabel(2));
    // This is the same text that showEmptyPreview puts back whenever no result page can be shown.
    resultTitleLabel_->setFullText(QStringLiteral("検版結果"));
    // The order matters: the preview must exist before the view bar, which wires measuring to it
    // and builds ZoomControls on it, and before the preview column; the actions come last because
    // they read the view buttons and set tooltips on buttons made above.
    createPreview();
    QWidget* viewBar = createViewBar();
    QWidget* lists = createLists();
    QWidget* previewColumn = createPreviewColumn();
    createShowingActions();
    createStepActions();
    // The change last stepped to goes with the changes; the lists are rebuilt at the next refresh.
    connect(&model_.changes(), &QAbstractItemModel::modelReset, this, [this] {
        currentChange_.reset();
        // This flag makes the next refresh() rebuild the page list even when the result signature
        // is unchanged, since each row's change count comes from changesOnPage.
        changesReset_ = true;
    });

    auto* pages = new QWidget;
    QHBoxLayout* pagesRow = makeRow(pages, {lists, previewColumn});
    // Qt reads an empty alignment as "fill the cell", so the lists and the preview column take the
    // row's full height rather than their size hints.
    pagesRow->setAlignment(lists, {});
    pagesRow->setAlignment(previewColumn, {});
    // Only the preview column stretches; the lists keep the fixed width set in createLists.
    pagesRow->setStretchFactor(previewColumn, 1);

    auto* column = new ColumnWidget;
    QVBoxLayout* rows = makeColumn(column, {navigation, resultTitleLabel_, viewBar, pages});
    // The title is left out of this loop, so it keeps the alignment makeColumn gives it, while the
    // other three fill the column's width.
    for (QWidget* widget : std::initializer_list<QWidget*>{navigation, viewBar, pages}) rows->setAlignment(widget, {});
    // All spare height goes to the lists and the preview.
    rows->setStretchFactor(pages, 1);
    placeWithPadding(this, column, 0);
}

// Previous and next result page, the strict comparison's switch, the saved PDFs and the change
// report.
QWidget* ResultsPane::createNavigation() {
    previousButton_ = namedButton(QStringLiteral("previousButton"), QStringLiteral("前へ"));
    // showPreviousPage and showNextPage check the bounds themselves, so a step past either end
    // does nothing even before refreshActions disables the button.
    connect(previousButton_, &QPushButton::clicked, this, &ResultsPane::showPreviousPage);
    nextButton_ = namedButton(QStringLiteral("nextButton"), QStringLiteral("次へ"));
    connect(nextButton_, &QPushButton::clicked, this, &ResultsPane::showNextPage);
    // Only showPreviewPage reads this box: when it is checked and the page has a strictFile, it
    // loads that file instead of page.file. refresh() unchecks it, with signals blocked, whenever
    // the set of results changes.
    strictCheck_ = named(QStringLiteral("strictCheck"), new QCheckBox(QStringLiteral("厳密比較")));
    // toggled, not clicked: assistive technology toggles the box without a click.
    connect(strictCheck_, &QCheckBox::toggled, this, &ResultsPane::refresh);
    // This button is not kept as a member, so tabChain finds it by the object name "revealButton";
    // renaming it drops it from the Tab chain.
    QPushButton* reveal = namedButton(QStringLiteral("revealButton"), QStringLiteral("保存したPDFを表示"));
    connect(reveal, &QPushButton::clicked, this, [this] { model_.reveal(); });
    saveReportButton_ = namedButton(QStringLiteral("saveReportButton"), QStringLiteral("レポートを保存"));
    saveReportButton_->setToolTip(
        QStringLiteral("変更ごとの位置・新旧の画像・文字をまとめたPDFを結果フォルダーに保存"));
    // refreshActions enables this button only while model_.canSaveReport() holds.
    connect(saveReportButton_, &QPushButton::clicked, this, [this] { model_.saveReport(); });
    // A click leaves the keys where they were, with the preview while inspecting.
    for (QWidget* control :
         std::initializer_list<QWidget*>{previousButton_, nextButton_, strictCheck_, reveal, saveReportButton_})
        control->setFocusPolicy(Qt::TabFocus);
    auto* navigation = new QWidget;
    makeRow(navigation, {previousButton_, nextButton_, strictCheck_, reveal, saveReportButton_, spacer()});
    return navigation;
}

void ResultsPane::createPreview() {
    preview_ = named(QStringLiteral("preview"), new ResultPreview);
    // The minimum is 420 by 200 pixels, so the splitter and window cannot squeeze the page view
    // below that.
    preview_->setMinimumSize(420, 200);
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preview_->setAccessibleName(QStringLiteral("プレビュー"));
    // A zoom past the comparison's resolution asks for detail; refresh reaches refreshDetail
    // through showPreviewPage and refreshViews, which asks the model for the finer part.
    connect(preview_, &ResultPreview::detailWanted, this, &ResultsPane::refresh);
    emptyPreviewLabel_ = named(
        QStringLiteral("emptyPreviewLabel"),
        wrappingLabel(
            QStringLiteral("新旧PDFをドラッグして、検版を開始\n\n変更なしは薄く、変更箇所は赤い輪郭で表示します。"),
            13));
    emptyPreviewLabel_->setAlignment(Qt::AlignCenter);
    emptyPreviewLabel_->setForegroundRole(QPalette::PlaceholderText);
    // The layout sits on the viewport, so the empty-state text is centred over the visible area.
    // showEmptyPreview shows the text and showPreviewPage hides it.
    auto* overlay = new QVBoxLayout(preview_->viewport());
    // The 16-pixel side margins keep the wrapped text off the preview's edges.
    overlay->setContentsMargins(16, 0, 16, 0);
    overlay->addWidget(emptyPreviewLabel_, 0, Qt::AlignVCenter);
}

// The preview above the review of the change shown, whose keys act in the preview; the values
// under the pointer, for the window's status bar.
QWidget* ResultsPane::createPreviewColumn() {
    reviewBar_ = named(QStringLiteral("reviewBar"), new ReviewBar(model_));
    // The same mark actions reach the view menu through viewMenuGroups.
    preview_->addActions(reviewBar_->markActions());
    connect(reviewBar_, &ReviewBar::goToChange, this, [this](qsizetype row) {
        // The focus moves after the jump, so that Space, N and the zoom keys act on the page just
        // shown.
        goToChange(row);
        focusPreview();
    });
    connect(reviewBar_, &ReviewBar::doneWithTheKeys, this, &ResultsPane::focusPreview);
    // PointerStatus is parented here but put in no layout; the window places it by way of
    // pointerStatus().
    pointerStatus_ = named(QStringLiteral("pointerStatus"), new PointerStatus(model_, this));
    connect(preview_, &PageView::pointerMoved, this, [this](QPointF point) {
        // The point is kept so that showPointer, which refresh() also calls, can redraw the values
        // once the page's views arrive.
        pointer_ = point;
        showPointer();
    });
    connect(preview_, &PageView::pointerLeft, this, [this] {
        pointer_.reset();
        showPointer();
    });
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // The preview takes all the height; the review bar keeps its size hint.
    rows->addWidget(preview_, 1);
    rows->addWidget(reviewBar_);
    return column;
}

// The four views of the page as one segmented control, and the blink beside them.
QWidget* ResultsPane::createViewButtons() {
    // Each segment's id is its Showing value, so showView can find a segment with
    // button(int(showing)) and the actions can recover the view from the id.
    viewButtons_ = new QButtonGroup(this);
    viewButtons_->setExclusive(true);
    const struct {
        const char* name;
        const char* text;
        Showing showing;
    } views[] = {{"resultViewButton", "結果", Showing::Result},
                 {"beforeViewButton", "変更前", Showing::Before},
                 {"afterViewButton", "変更後", Showing::After},
                 {"sideBySideButton", "並べて表示", Showing::SideBySide}};
    auto* segmentRow = new QWidget;
    auto* segmentLayout = new QHBoxLayout(segmentRow);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);  // one segmented control
    for (const auto& view : views) {
        QToolButton* segment =
            namedToolButton(QString::fromLatin1(view.name), QString::fromUtf8(view.text), QString::fromUtf8(view.text));
        segment->setCheckable(true);
        viewButtons_->addButton(segment, int(view.showing));
        segmentLayout->addWidget(segment);
    }
    // The Result segment starts checked. Later, showView checks segments with the group's signals
    // blocked.
    viewButtons_->button(int(Showing::Result))->setChecked(true);
    // toggled as well as clicked: assistive technology toggles a button without a click, and a
    // click on the view shown while blinking toggles nothing.
    connect(viewButtons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // An exclusive switch toggles two buttons, one off and one on, so only the one turned on
        // counts.
        if (checked) chooseView(Showing(id));
    });
    // When one click fires both signals, the second chooseView returns early, because the view
    // already matches and nothing is blinking.
    connect(viewButtons_, &QButtonGroup::idClicked, this, [this](int id) { chooseView(Showing(id)); });

    blinkButton_ = namedToolButton(QStringLiteral("blinkButton"), QStringLiteral("点滅"), QStringLiteral("点滅"));
    blinkButton_->setCheckable(true);
    // The button and blinkAction_ both lead to setBlinking, which sets both checked with signals
    // blocked, so neither calls back into the other.
    connect(blinkButton_, &QToolButton::toggled, this, &ResultsPane::setBlinking);
    blinkTimer_ = named(QStringLiteral("blinkTimer"), new QTimer(this));
    // Each tick of 500 ms flips the view: Before becomes After, and any other view becomes Before.
    blinkTimer_->setInterval(500);
    connect(blinkTimer_, &QTimer::timeout, this, [this] {
        // This calls showView, not chooseView, because chooseView would stop the blinking.
        showView(preview_->showing() == Showing::Before ? Showing::After : Showing::Before);
    });
    auto* segmentsAndBlink = new QWidget;
    makeRow(segmentsAndBlink, {segmentRow, blinkButton_});
    return segmentsAndBlink;
}

// The views of the page, the change steps and the zoom, above the preview.
QWidget* ResultsPane::createViewBar() {
    QWidget* views = createViewButtons();
    previousChangeButton_ =
        namedToolButton(QStringLiteral("previousChangeButton"), QStringLiteral("前の変更"), QStringLiteral("前の変更"));
    connect(previousChangeButton_, &QToolButton::clicked, this, [this] { stepChange(-1); });
    nextChangeButton_ =
        namedToolButton(QStringLiteral("nextChangeButton"), QStringLiteral("次の変更"), QStringLiteral("次の変更"));
    connect(nextChangeButton_, &QToolButton::clicked, this, [this] { stepChange(1); });

    // A drag measures while it is on, as a drag with Shift always does.
    measureButton_ = namedToolButton(QStringLiteral("measureButton"), QStringLiteral("計測"), QStringLiteral("計測"));
    measureButton_->setCheckable(true);
    measureAction_ = new QAction(QStringLiteral("計測"), this);
    measureAction_->setObjectName(QStringLiteral("measureAction"));
    measureAction_->setCheckable(true);
    measureAction_->setShortcut(QKeySequence(Qt::Key_M));
    addAction(measureAction_);
    // The blockers keep the button and the action from re-entering each other, so the preview is
    // told only once per change.
    const auto setMeasuring = [this](bool on) {
        const QSignalBlocker quietButton(measureButton_), quietAction(measureAction_);
        measureButton_->setChecked(on);
        measureAction_->setChecked(on);
        preview_->setMeasuring(on);
    };
    connect(measureButton_, &QToolButton::toggled, this, setMeasuring);
    connect(measureAction_, &QAction::toggled, this, setMeasuring);
    measureButton_->setToolTip(
        withShortcuts(QStringLiteral("計測（Shift+ドラッグでも）"), measureAction_->shortcuts()));
    // Each new measure replaces what the status shows.
    connect(preview_, &PageView::measureChanged, this, [this] { pointerStatus_->showMeasure(*preview_); });

    viewStatusLabel_ = named(QStringLiteral("viewStatusLabel"), new QLabel);
    viewStatusLabel_->setForegroundRole(QPalette::PlaceholderText);
    // An ignored width keeps a long status message from widening the bar; the stretch below gives
    // the label the leftover width.
    viewStatusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zoom_ = new ZoomControls(*preview_);

    auto* bar = new QWidget;
    QHBoxLayout* row =
        makeRow(bar, {views, previousChangeButton_, nextChangeButton_, measureButton_, viewStatusLabel_, zoom_});
    row->setStretchFactor(viewStatusLabel_, 1);
    return bar;
}

// The result pages above the changes, each list taller as the operator drags between them. A
// click on a row also gives the keys to the preview; the arrow keys move through a list.
QWidget* ResultsPane::createLists() {
    pageList_ = named(QStringLiteral("pageList"), new QListWidget);
    pageList_->setAccessibleName(QStringLiteral("結果のページ"));
    pageList_->setTextElideMode(Qt::ElideMiddle);
    pageList_->setWordWrap(true);
    pageList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(pageList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row of -1 means the list was cleared, and a row equal to selected_ is already shown.
        // showPage clears currentChange_, since a page picked here is not a step.
        if (row >= 0 && row != selected_) showPage(row);
    });
    connect(pageList_, &QListWidget::itemClicked, this, &ResultsPane::focusPreview);

    changeList_ = named(QStringLiteral("changeList"), new ChangeListView(model_));
    // refreshingLists_ is true while refreshChangeList moves the current row, so the pane's own
    // move does not come back as a jump to that change.
    connect(changeList_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& row) {
        // A click goes to the change when it is released; the keys go at once.
        if (!refreshingLists_ && row.isValid() && QApplication::mouseButtons() == Qt::NoButton) goToChange(row.row());
    });
    const auto goAndInspect = [this](const QModelIndex& row) {
        if (!row.isValid()) return;
        goToChange(row.row());
        focusPreview();
    };
    // On a mouse click, currentChanged arrives while the button is still down and is skipped, so
    // this handler makes the jump when the button is released.
    connect(changeList_, &QListView::clicked, this, goAndInspect);
    connect(changeList_, &QListView::activated, this, goAndInspect);

    auto* lists = named(QStringLiteral("resultLists"), new QSplitter(Qt::Vertical));
    lists->addWidget(pageList_);
    lists->addWidget(changeList_);
    lists->setStretchFactor(0, 1);
    // The change list gets twice the page list's share of the height.
    lists->setStretchFactor(1, 2);
    // Neither list can be dragged down to zero height.
    lists->setChildrenCollapsible(false);
    lists->setFixedWidth(LISTS_WIDTH);
    lists->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return lists;
}

// The four views on Alt+1 to Alt+4, Space to flip the two pages while the preview has the focus
// (elsewhere it presses what has it), and B to blink.
void ResultsPane::createShowingActions() {
    // digits is indexed by a segment's id, its Showing value, so the keys hold only while the four
    // views' values run 0 to 3; Alt+1 goes to the view whose value is 0.
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    for (QAbstractButton* segment : viewButtons_->buttons()) {
        const int id = viewButtons_->id(segment);
        auto* action = new QAction(segment->text(), this);
        // For example, "resultViewButton" becomes "resultViewAction".
        action->setObjectName(segment->objectName().replace(QStringLiteral("Button"), QStringLiteral("Action")));
        action->setShortcut(QKeySequence(Qt::ALT | digits[id]));
        connect(action, &QAction::triggered, this, [this, id] { chooseView(Showing(id)); });
        segment->setToolTip(withShortcuts(segment->text(), action->shortcuts()));
        showingActions_.append(action);
    }
    auto* flip = new QAction(QStringLiteral("変更前と変更後を切り替え"), this);
    flip->setObjectName(QStringLiteral("flipAction"));
    flip->setShortcut(QKeySequence(Qt::Key_Space));
    flip->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(flip, &QAction::triggered, this, &ResultsPane::flipOldAndNew);
    // Because the action is added to the preview rather than the pane, its shortcut context covers
    // only the preview and its children.
    preview_->addAction(flip);
    blinkAction_ = new QAction(QStringLiteral("点滅"), this);
    blinkAction_->setObjectName(QStringLiteral("blinkAction"));
    blinkAction_->setCheckable(true);
    blinkAction_->setShortcut(QKeySequence(Qt::Key_B));
    connect(blinkAction_, &QAction::toggled, this, &ResultsPane::setBlinking);
    blinkButton_->setToolTip(withShortcuts(blinkButton_->text(), blinkAction_->shortcuts()));
    addActions(showingActions_);  // the views' keys work anywhere in the window
    addAction(blinkAction_);
    // Flip and blink are appended only after the pane's actions are registered. They still reach
    // the view menu and are disabled by refreshActions when no page is shown, but flip's key stays
    // bound to the preview.
    showingActions_ << flip << blinkAction_;
}

// From change to change and from page to page.
void ResultsPane::createStepActions() {
    // Each step action is registered on the pane, so its keys work anywhere in the window, and is
    // listed in stepActions_ for the menu and the enabling in refreshActions.
    const auto action = [this](const char* name, const QString& text, const QList<QKeySequence>& keys) {
        auto* made = new QAction(text, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setShortcuts(keys);
        addAction(made);
        stepActions_.append(made);
        return made;
    };
    nextChangeAction_ =
        action("nextChangeAction", QStringLiteral("次の変更"), {QKeySequence(Qt::Key_N), QKeySequence(Qt::Key_F3)});
    connect(nextChangeAction_, &QAction::triggered, this, [this] { stepChange(1); });
    previousChangeAction_ = action("previousChangeAction",
                                   QStringLiteral("前の変更"),
                                   {QKeySequence(Qt::SHIFT | Qt::Key_N), QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    connect(previousChangeAction_, &QAction::triggered, this, [this] { stepChange(-1); });
    previousPageAction_ = action("previousPageAction", QStringLiteral("前へ"), {QKeySequence(Qt::Key_PageUp)});
    connect(previousPageAction_, &QAction::triggered, this, &ResultsPane::showPreviousPage);
    nextPageAction_ = action("nextPageAction", QStringLiteral("次へ"), {QKeySequence(Qt::Key_PageDown)});
    connect(nextPageAction_, &QAction::triggered, this, &ResultsPane::showNextPage);
    // The tooltips list every key of the matching action, so the buttons and their keys stay
    // described together.
    nextChangeButton_->setToolTip(withShortcuts(nextChangeButton_->text(), nextChangeAction_->shortcuts()));
    previousChangeButton_->setToolTip(withShortcuts(previousChangeButton_->text(), previousChangeAction_->shortcuts()));
    previousButton_->setToolTip(withShortcuts(previousButton_->text(), previousPageAction_->shortcuts()));
    nextButton_->setToolTip(withShortcuts(nextButton_->text(), nextPageAction_->shortcuts()));
}

QList<QList<QAction*>> ResultsPane::viewMenuGroups() const {
    // The menu takes the groups in this order: zoom, the views, measuring, the steps, then the
    // review marks.
    return {zoom_->zoomActions(), showingActions_, {measureAction_}, stepActions_, reviewBar_->markActions()};
}

QList<QWidget*> ResultsPane::tabChain() const {
    QList<QWidget*> chain{previousButton_,
                          nextButton_,
                          strictCheck_,
                          findChild<QWidget*>(QStringLiteral("revealButton")),
                          saveReportButton_};
    for (QAbstractButton* segment : viewButtons_->buttons()) chain.append(segment);
    chain << blinkButton_ << previousChangeButton_ << nextChangeButton_ << measureButton_ << zoom_->tabChain()
          << pageList_ << changeList_ << preview_ << reviewBar_->tabChain();
    return chain;
}

QWidget* ResultsPane::pointerStatus() const { return pointerStatus_; }

// The reason is OtherFocusReason, which marks the focus as set by the pane itself rather than by
// Tab or a click.
void ResultsPane::focusPreview() { preview_->setFocus(Qt::OtherFocusReason); }

}  // namespace tesmira::ui
