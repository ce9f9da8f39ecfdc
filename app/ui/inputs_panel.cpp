// The left column's construction, its projection of the model, and what its controls do.
#include "app/ui/inputs_panel.hpp"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/model/archive_library.hpp"
#include "app/model/proof_model.hpp"
#include "app/ui/input_scroll_area.hpp"
#include "app/ui/line_limited_label.hpp"
#include "app/ui/pdf_drop_card.hpp"
#include "app/ui/widget_helpers.hpp"
#include "common/settings_schema.hpp"

namespace tesmira::ui {
namespace {

// A drop card in a slot 4 pixels wider than the card.
QWidget* cardSlot(PdfDropCard* card) {
    auto* slot = new QWidget;
    auto* layout = new QHBoxLayout(slot);
    // The 4-pixel right margin makes the slot that much wider than the card.
    layout->setContentsMargins(0, 0, 4, 0);
    layout->addWidget(card);
    return slot;
}

// The inputs in a scroll area of the column's width that scrolls vertically.
QWidget* inScrollArea(QWidget* inputs) {
    // The scroll area is as wide as the column. Inputs taller than the window scroll instead of
    // pushing the run buttons down.
    auto* scroll = named(QStringLiteral("inputScrollArea"), new InputScrollArea(InputsPanel::WIDTH));
    scroll->setContent(inputs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: the focus goes to what it holds, which it scrolls into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedWidth(InputsPanel::WIDTH);
    // Maximum lets the area shrink below its content's height, showing the scroll bar, but never
    // grow past it.
    scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    // Neither the viewport nor the content fills its background, so the column's background shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    inputs->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

InputsPanel::InputsPanel(app::ProofModel& model, QWidget* parent) : ColumnWidget(parent), model_(model) {
    // The braced list is evaluated left to right, so the inputs are built before the run buttons.
    QVBoxLayout* rows = makeColumn(this, {createInputs(), createRunButtons()});
    rows->addStretch(1);  // below the buttons
    setFixedWidth(WIDTH);
    // This has to follow createRunButtons, because it sets the tooltips of startButton_ and
    // cancelButton_, which must already exist.
    createRunActions();
}

// The mode, the archive project, and the field and button that create one.
void InputsPanel::createProjectControls() {
    modeCombo_ = named(QStringLiteral("modeCombo"), new QComboBox);
    // Item 0 gives the old and new PDFs directly and item 1 compares with the archive. modeChanged
    // treats index 1 as archive mode.
    modeCombo_->addItems({QStringLiteral("新旧PDFを指定"), QStringLiteral("保存版と比較")});
    // activated fires only on user choices, so the setCurrentIndex calls in refreshProjects do not
    // call back into modeChanged or projectChanged.
    connect(modeCombo_, &QComboBox::activated, this, &InputsPanel::modeChanged);
    projectCombo_ = named(QStringLiteral("projectCombo"), new QComboBox);
    connect(projectCombo_, &QComboBox::activated, this, &InputsPanel::projectChanged);
    projectCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The pop-up is sized to its items, but never narrower than 16 characters.
    projectCombo_->setMinimumContentsLength(16);
    projectNameEdit_ = named(QStringLiteral("projectNameEdit"), new QLineEdit);
    projectNameEdit_->setPlaceholderText(QStringLiteral("新しい案件名"));
    createProjectButton_ = namedButton(QStringLiteral("createProjectButton"), QStringLiteral("新しい案件を作成"));
    connect(createProjectButton_, &QPushButton::clicked, this, &InputsPanel::createProject);
    projectHintLabel_ = named(
        QStringLiteral("projectHintLabel"),
        wrappingLabel(
            QStringLiteral("同じ案件・同じファイル名の最新原稿と比較します。別案件・別名の原稿は自動選択しません。"),
            11));
}

// The mode, the archive project, the two drop cards and the notes, in a scroll area.
QWidget* InputsPanel::createInputs() {
    createProjectControls();
    beforeCard_ = new PdfDropCard(model_, app::Side::before);
    afterCard_ = new PdfDropCard(model_, app::Side::after);
    // The old card's slot is kept so refreshInputs can hide it in archive mode. The new card's
    // slot is never hidden.
    beforeCardSlot_ = cardSlot(beforeCard_);
    QWidget* afterCardSlot = cardSlot(afterCard_);
    // Left empty here. refreshInputs fills it with the resolution and the stamp setting.
    settingsSummaryLabel_ = named(QStringLiteral("settingsSummaryLabel"), wrappingLabel(QString(), 11));

    auto* inputs = new ColumnWidget;
    QVBoxLayout* column = makeColumn(
        inputs,
        {wrappingLabel(QStringLiteral("比較する原稿"), 16),
         modeCombo_,
         projectCombo_,
         projectNameEdit_,
         createProjectButton_,
         projectHintLabel_,
         beforeCardSlot_,
         afterCardSlot,
         wrappingLabel(
             QStringLiteral(
                 "複数PDFは同じファイル名同士、各PDFは同じページ番号同士で比較します。ページの入替には対応しません。"),
             11),
         settingsSummaryLabel_});
    column->addStretch(1);  // the content starts at the top
    // Clearing the alignment lets the card slots fill the column's width instead of keeping their
    // size hint.
    for (QWidget* slot : {beforeCardSlot_, afterCardSlot}) column->setAlignment(slot, {});
    // The hidden old card must not leave its slot's margin behind.
    beforeCardSlot_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return inScrollArea(inputs);
}

// The start, baseline, archive, reset and cancel buttons, the progress and the status.
QWidget* InputsPanel::createRunButtons() {
    startButton_ = namedButton(QStringLiteral("startButton"), QStringLiteral("検版する"));
    // start(false) runs a comparison. The baseline button calls start(true) to save without
    // comparing.
    connect(startButton_, &QPushButton::clicked, this, [this] { model_.start(false); });
    startButton_->setStyleSheet(QStringLiteral(
        "#startButton { font-weight: bold; font-size: 15px; color: palette(highlight); background: palette(button);"
        " border: 1px solid palette(mid); border-radius: 6px; }"
        "#startButton:pressed { background: palette(midlight); }"
        "#startButton:disabled { color: palette(mid); }"));
    startButton_->setFixedSize(WIDTH, 38);
    baselineButton_ = namedButton(QStringLiteral("baselineButton"), QStringLiteral("初回の原稿として保存（比較なし）"));
    connect(baselineButton_, &QPushButton::clicked, this, [this] { model_.start(true); });
    openArchiveButton_ = namedButton(QStringLiteral("openArchiveButton"), QStringLiteral("保存版フォルダーを開く"));
    connect(openArchiveButton_, &QPushButton::clicked, this, &InputsPanel::openArchiveFolder);
    resetButton_ = namedButton(QStringLiteral("resetButton"), QStringLiteral("リセットして次の検版"));
    connect(resetButton_, &QPushButton::clicked, this, [this] { model_.reset(); });
    cancelButton_ = namedButton(QStringLiteral("cancelButton"), QStringLiteral("中止する"));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_.cancel(); });
    progressBar_ = named(QStringLiteral("progressBar"), new QProgressBar);
    // The range is in thousandths, so refreshRunButtons can map the model's progress fraction onto
    // whole steps.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(WIDTH);
    statusLabel_ = named(QStringLiteral("statusLabel"), new LineLimitedLabel(4));

    auto* buttons = named(QStringLiteral("actionsColumn"), new ColumnWidget);
    makeColumn(
        buttons,
        {startButton_,
         baselineButton_,
         openArchiveButton_,
         resetButton_,
         cancelButton_,
         progressBar_,
         statusLabel_,
         wrappingLabel(
             QStringLiteral(
                 "保存先：ダウンロード / てすみら検版_日時\n親フォルダー1つにPDFのみ。複数ページは原稿ごとにまとめます。"),
             11)});
    // The buttons column keeps a fixed size, so the stretch added below it in the constructor
    // takes any extra height.
    buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->setFixedWidth(WIDTH);
    return buttons;
}

void InputsPanel::createRunActions() {
    // Each action is owned by the panel and carries an object name.
    const auto action = [this](const char* name, const QString& text, const QList<QKeySequence>& keys) {
        auto* made = new QAction(text, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setShortcuts(keys);
        addAction(made);  // its keys work anywhere in the window, also before the menu was opened
        return made;
    };
    addBeforeAction_ =
        action("addBeforeAction", QStringLiteral("変更前のPDFを追加…"), {QKeySequence(Qt::CTRL | Qt::Key_O)});
    // true chooses files for the old side and false for the new side, the same flag as the cards'
    // sides.
    connect(addBeforeAction_, &QAction::triggered, this, [this] { model_.choose(true); });
    addAfterAction_ = action(
        "addAfterAction", QStringLiteral("変更後のPDFを追加…"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
    connect(addAfterAction_, &QAction::triggered, this, [this] { model_.choose(false); });
    startAction_ = action("startAction",
                          QStringLiteral("検版を開始"),
                          {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(startAction_, &QAction::triggered, this, [this] { model_.start(false); });
    cancelAction_ = action("cancelAction", QStringLiteral("中止"), {QKeySequence(Qt::Key_Escape)});
    // Escape does nothing unless a run is going. refreshRunButtons also disables the action at
    // other times.
    connect(cancelAction_, &QAction::triggered, this, [this] {
        if (model_.running()) model_.cancel();
    });
    // The tooltips show the button text with the action's keys, so they can only be built once
    // both buttons and actions exist.
    startButton_->setToolTip(withShortcuts(startButton_->text(), startAction_->shortcuts()));
    cancelButton_->setToolTip(withShortcuts(cancelButton_->text(), cancelAction_->shortcuts()));
}

// Each part reads the model afresh, so refresh can be called after any model change.
void InputsPanel::refresh() {
    refreshInputs();
    refreshProjects();
    refreshRunButtons();
    refreshStatus();
}

// The cards, the mode and the archive's project controls.
void InputsPanel::refreshInputs() {
    beforeCard_->refresh();
    afterCard_->refresh();

    const bool archive = model_.archiveMode();
    const bool running = model_.running();
    // Archive mode hides the old card, since the old side comes from the archive, and shows the
    // project controls instead.
    beforeCardSlot_->setVisible(!archive);
    for (QWidget* control : std::initializer_list<QWidget*>{
             projectCombo_, projectNameEdit_, createProjectButton_, openArchiveButton_, projectHintLabel_})
        control->setVisible(archive);
    // The project and archive controls stay visible during a run but cannot be used.
    createProjectButton_->setEnabled(!running);
    openArchiveButton_->setEnabled(!running);

    const Setting& stamp = setting("stamp");
    // The summary text is the resolution, an ideographic space, then the stamp setting's on or off
    // text from the settings schema.
    settingsSummaryLabel_->setText(QString::number(model_.settings().dpi()) + QStringLiteral("dpi\u3000") +
                                   QString::fromUtf8(model_.settings().stamp() ? stamp.on_text : stamp.off_text));
    modeCombo_->setEnabled(!running);
    projectCombo_->setEnabled(!running);
    projectNameEdit_->setEnabled(!running);
}

// The project pop-up's items and its selection.
void InputsPanel::refreshProjects() {
    // The project items are rebuilt only when a project, an id or a name changed, so that an
    // open pop-up is not disturbed by unrelated refreshes.
    QString signature;
    // The signature concatenates every project's id and name, so any change in the list, its order
    // or a name rebuilds the items.
    for (const app::ArchiveProject& project : model_.archiveProjects()) signature += project.id + project.name;
    if (signature != projectSignature_) {
        projectSignature_ = signature;
        projectCombo_->clear();
        for (const app::ArchiveProject& project : model_.archiveProjects())
            projectCombo_->addItem(project.name, project.id);
    }
    const auto& list = model_.archiveProjects();
    const auto chosen = std::find_if(list.begin(), list.end(), [&](const app::ArchiveProject& project) {
        return project.id == model_.archiveProjectID();
    });
    // If the chosen id is not in the list, the index is set to -1 and the pop-up shows no
    // selection.
    projectCombo_->setCurrentIndex(chosen == list.end() ? -1 : int(chosen - list.begin()));
}

// Start, register, reset and cancel, their actions, and the progress bar.
void InputsPanel::refreshRunButtons() {
    const bool archive = model_.archiveMode();
    const bool running = model_.running();
    const bool canStart = model_.canStart();
    startButton_->setText(archive ? QStringLiteral("保存版と比較して更新") : QStringLiteral("検版する"));
    startButton_->setEnabled(canStart);
    baselineButton_->setVisible(archive);
    baselineButton_->setEnabled(canStart);
    // Reset needs an idle model and something to clear: files on either side or results.
    resetButton_->setEnabled(!running &&
                             (!model_.before().isEmpty() || !model_.after().isEmpty() || !model_.results().isEmpty()));
    cancelButton_->setVisible(running);
    progressBar_->setVisible(running);
    // The progress is clamped to 0–1 and scaled to thousandths, so 0.4567 shows as 457 and a value
    // out of range shows as empty or full.
    progressBar_->setValue(int(std::lround(std::clamp(model_.progress(), 0.0, 1.0) * 1000)));

    // Adding old files is blocked in archive mode, where the old card is hidden. New files can
    // still be added there.
    addBeforeAction_->setEnabled(!running && !archive);
    addAfterAction_->setEnabled(!running);
    startAction_->setEnabled(canStart);
    cancelAction_->setEnabled(running);
}

void InputsPanel::refreshStatus() {
    QStringList parts;
    // The status, the match issue and the error each take a line of their own, and empty ones are
    // left out.
    for (const QString& part :
         {model_.status(), model_.matchIssue().value_or(QString()), model_.error().value_or(QString())})
        if (!part.isEmpty()) parts.append(part);
    const QString statusText = parts.join(QLatin1Char('\n'));
    statusLabel_->setFullText(statusText);
    // The tooltip repeats the full text, which the label may cut to its line limit.
    statusLabel_->setToolTip(statusText);
}

QString InputsPanel::statusText() const { return statusLabel_->fullText(); }

QList<QWidget*> InputsPanel::tabChain() const {
    // The project controls come first, then each card's focusable children, then the run buttons.
    QList<QWidget*> chain{modeCombo_, projectCombo_, projectNameEdit_, createProjectButton_};
    for (PdfDropCard* card : {beforeCard_, afterCard_}) {
        // Its buttons and list, in the card's own order.
        for (QWidget* inner : card->findChildren<QWidget*>())
            if (inner->focusPolicy() & Qt::TabFocus) chain.append(inner);
    }
    chain << startButton_ << baselineButton_ << openArchiveButton_ << resetButton_ << cancelButton_;
    return chain;
}

void InputsPanel::modeChanged() {
    // A mode change during a run is ignored, even though the combo is also disabled then.
    if (model_.running()) return;
    model_.setArchiveMode(modeCombo_->currentIndex() == 1);
    model_.refreshArchiveProjects();
    // The whole panel is refreshed, because the mode changes which controls are visible and the
    // start button's text.
    refresh();
}

void InputsPanel::projectChanged() {
    if (model_.running()) return;
    // With no selection, or with item data that is not a string, the model gets an empty id.
    const QVariant id = projectCombo_->currentIndex() >= 0 ? projectCombo_->currentData() : QVariant();
    model_.setArchiveProjectID(id.typeId() == QMetaType::QString ? id.toString() : QString());
}

void InputsPanel::createProject() {
    // The typed name is handed to the model before creating. The field then shows whatever name
    // the model keeps afterwards.
    model_.setNewProjectName(projectNameEdit_->text());
    model_.createArchiveProject();
    projectNameEdit_->setText(model_.newProjectName());
}

void InputsPanel::openArchiveFolder() {
    try {
        // The archive folder is prepared before it is opened. If preparing throws, its message
        // becomes the model's error and nothing is opened.
        app::ArchiveLibrary::prepare(app::ArchiveLibrary::root());
    } catch (const std::exception& failure) {
        model_.setError(QString::fromUtf8(failure.what()));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(app::ArchiveLibrary::root()));
}

}  // namespace tesmira::ui
