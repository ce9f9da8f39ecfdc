/*
 * Implements the shared layout helpers and ColumnWidget. ColumnWidget reports size hints whose
 * height is what its layout needs at its current width, or before it has one at the hint's width
 * capped at its maximum, and asks the layout around it to ask again each time its width changes,
 * so wrapped labels get the height of the lines they wrap to. The free functions build rows,
 * columns and padded containers with 10-pixel spacing and no margins, and make labels, push
 * buttons and tool buttons named for lookup by objectName.
 */
#include "app/ui/widget_helpers.hpp"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>

namespace tesmira::ui {

QSize ColumnWidget::sizeHint() const { return fitted(QWidget::sizeHint()); }

QSize ColumnWidget::minimumSizeHint() const { return fitted(QWidget::minimumSizeHint()); }

void ColumnWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a change of width changes how the labels wrap; a change of height alone does not ask
    // the layout again, which would start another pass for nothing.
    if (event->size().width() != event->oldSize().width()) updateGeometry();
}

QSize ColumnWidget::fitted(QSize size) const {
    // Before the first layout the width is 0, so the hint's width is used, capped at the maximum:
    // a hint 800 wide with a maximum of 560 gives the height for 560.
    const int width = this->width() > 0 ? this->width() : std::min(maximumWidth(), size.width());
    // Without a height-for-width item in the layout, the hint is returned unchanged.
    if (layout() && layout()->hasHeightForWidth()) size.setHeight(layout()->totalHeightForWidth(width));
    return size;
}

QHBoxLayout* makeRow(QWidget* host, std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (QWidget* widget : widgets) row->addWidget(widget, 0, Qt::AlignVCenter);
    return row;
}

QVBoxLayout* makeColumn(ColumnWidget* host, const QList<QWidget*>& widgets) {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (QWidget* widget : widgets) {
        // Labels and line edits fill the column's width; everything else keeps its own hint width
        // at the left edge.
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget))
            column->addWidget(widget);  // as wide as the column
        else
            column->addWidget(widget, 0, Qt::AlignLeft);
    }
    return column;
}

void placeWithPadding(QWidget* container, QWidget* content, int padding) {
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    layout->addWidget(content);
}

QSizePolicy wrappingPolicy() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

QLabel* wrappingLabel(const QString& text, int size) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // Plain text, so text with "<" or "&" is shown as written and never read as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // A size in pixels, not points, from the label's own font otherwise.
    font.setPixelSize(size);
    label->setFont(font);
    label->setSizePolicy(wrappingPolicy());
    return label;
}

void centreOnScreen(QWidget* window) {
    // Without a primary screen the window stays where it is; otherwise its middle lands on the
    // middle of the screen's free area, so its size must be final first.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

QPushButton* namedButton(const QString& name, const QString& title) { return named(name, new QPushButton(title)); }

QToolButton* namedToolButton(const QString& name, const QString& text, const QString& accessibleName) {
    auto* button = named(name, new QToolButton);
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QWidget* spacer() {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

QString withShortcuts(const QString& text, const QList<QKeySequence>& keys) {
    QStringList names;
    for (const QKeySequence& key : keys) names.append(key.toString(QKeySequence::NativeText));
    // With no keys, the text comes back alone, with no brackets.
    return names.isEmpty() ? text
                           : text + QStringLiteral("（") + names.join(QStringLiteral("、")) + QStringLiteral("）");
}

}  // namespace tesmira::ui
