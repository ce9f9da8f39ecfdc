/*
 * Draws the change list as rows of one fixed height, and shows a note when a finished run found no
 * changes. ChangeListView gives the ProofModel's change list to a QListView and paints each row
 * with ChangeRowDelegate. The delegate reads the mark, page, source, place, words and comment from
 * the list's roles, and asks a ChangeCrops shared with the view for the row's old and new crops.
 * The cut signal of ChangeCrops repaints the viewport, so a row drawn while its crops are still
 * being cut is drawn again with its images. The height never depends on the index, which is what
 * setUniformItemSizes relies on.
 */
#include "app/ui/change_list_view.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/model/proof_model.hpp"
#include "app/ui/change_crops.hpp"
#include "app/ui/mark_badge.hpp"

namespace tesmira::ui {
namespace {

constexpr int PADDING = 6;  // around a row's content
constexpr int GAP = 4;      // between its lines
constexpr int ARROW = 20;   // the room for "→" between the two crops
constexpr int BADGE = 12;   // the mark's badge
constexpr int STRIPE = 3;   // the mark's colour along the row's left edge

using Crops = ChangeCrops::Crops;

// A row: the mark's badge, the page and the place on the first line, the crops of the old and the
// new page below it, the words, and the operator's comment last; a marked row has the mark's
// colour along its left edge. Every row is as tall, so that a long list costs nothing to lay out.
class ChangeRowDelegate : public QStyledItemDelegate {
public:
    ChangeRowDelegate(ChangeCrops& crops, const app::ChangeList& list, QObject* parent)
        : QStyledItemDelegate(parent), crops_(crops), list_(list) {}

    // The height is padding above and below, three text lines (the first line, the words and the
    // comment), three gaps, and the crop height. With 16-pixel lines and crops H high that is 12 +
    // 48 + 12 + H for every row. The width follows the view's rect.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(),
                2 * PADDING + 3 * option.fontMetrics.height() + 3 * GAP + ChangeCrops::SIZE.height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // This is a copy filled with the index's data, with its text cleared, so the style draws
        // only the panel and not the display text under the custom layout.
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        panel.text.clear();
        const QWidget* widget = option.widget;
        // When the option carries no widget, the application's style is used.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);  // the background and the selection

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // Secondary text uses the placeholder colour, but on a selected row it uses the
        // highlighted text colour so it stays readable on the selection.
        const QColor quiet = selected ? text : palette.color(QPalette::PlaceholderText);
        const QRect area = option.rect.adjusted(PADDING, PADDING, -PADDING, -PADDING);
        const QFontMetrics& metrics = option.fontMetrics;
        const int line = metrics.height();
        // Saved here and restored at the end, so the pens and brushes set below do not leak into
        // the next row's painting.
        painter->save();

        // A mark name that is empty or unknown counts as no mark, so the row gets no stripe and no
        // badge.
        const app::Mark mark =
            app::markNamed(index.data(app::ChangeList::MarkRole).toString()).value_or(app::Mark::None);
        QRect firstLine(area.left(), area.top(), area.width(), line);
        if (mark != app::Mark::None) {
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), STRIPE, option.rect.height()),
                              markColour(mark));
            // The badge is centred in the first line's height. With a 16-pixel line the 12-pixel
            // badge starts 2 pixels down, and the text then starts after the badge and a gap.
            const QRect badge(firstLine.left(), firstLine.top() + (line - BADGE) / 2, BADGE, BADGE);
            markIcon(mark, BADGE).paint(painter, badge);
            firstLine.setLeft(badge.right() + 1 + GAP);
        }

        QString where = index.data(app::ChangeList::PageRole).toString();
        // The source's name is put before the page only when the list mixes sources, so that rows
        // from different files can be told apart.
        if (list_.severalSources())
            where = index.data(app::ChangeList::SourceRole).toString() + QStringLiteral("・") + where;
        const QString place = index.data(app::ChangeList::PlaceRole).toString();
        // The place whole where it fits; the page, and the source's name before it, give way first.
        const int placeWidth =
            place.isEmpty()
                ? 0
                : std::min(metrics.horizontalAdvance(place) + 2,  // with the rounding of its letters
                           firstLine.width() - GAP - std::min(metrics.horizontalAdvance(where), firstLine.width() / 3));
        // The page gets whatever the place leaves. On a 300-pixel line with a 150-pixel page, a
        // 60-pixel place takes min(62, 300 − 4 − 100) = 62. A 250-pixel place is held to 196 and
        // elided from its start, which keeps the page at least a third of the line.
        painter->setPen(text);
        painter->drawText(QRect(firstLine.left(), firstLine.top(), firstLine.width() - placeWidth - GAP, line),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(where, Qt::ElideMiddle, firstLine.width() - placeWidth - GAP));
        painter->setPen(quiet);
        // The place ends at the area's right edge. An empty place has a width of 0, so nothing is
        // drawn for it.
        painter->drawText(QRect(area.right() - placeWidth + 1, area.top(), placeWidth, line),
                          Qt::AlignRight | Qt::AlignVCenter,
                          metrics.elidedText(place, Qt::ElideLeft, placeWidth));

        // The crops are looked up by row. Their state decides whether drawCrop paints the images,
        // a blank frame or a dash.
        const Crops crops = crops_.crops(index.row());
        const QRect before(QPoint(area.left(), area.top() + line + GAP), ChangeCrops::SIZE);
        // The new crop sits one crop width plus the arrow's room to the right, and the arrow is
        // centred in the gap between the two frames.
        const QRect after = before.translated(ChangeCrops::SIZE.width() + ARROW, 0);
        drawCrop(*painter, before, crops.state, crops.before, palette, quiet);
        drawCrop(*painter, after, crops.state, crops.after, palette, quiet);
        painter->setPen(text);
        painter->drawText(
            QRect(before.right() + 1, before.top(), ARROW, before.height()), Qt::AlignCenter, QStringLiteral("→"));

        const QString words = index.data(app::ChangeList::WordsRole).toString();
        // The words line sits one gap below the crops, and the comment sits one line and one gap
        // below that, matching the three lines that sizeHint counts.
        const QRect wordsLine(area.left(), before.bottom() + 1 + GAP, area.width(), line);
        painter->drawText(
            wordsLine, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(words, Qt::ElideRight, area.width()));
        const QString comment = index.data(app::ChangeList::CommentRole).toString();
        painter->setPen(quiet);
        painter->drawText(wordsLine.translated(0, line + GAP),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(comment, Qt::ElideRight, area.width()));
        // A one-pixel line along the row's bottom edge separates it from the next row.
        painter->setPen(palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());  // between the rows
        painter->restore();
    }

private:
    // A crop in a thin frame; an empty frame while it is cut, a dash where there is none.
    static void drawCrop(QPainter& painter, const QRect& frame, Crops::State state, const QImage& image,
                         const QPalette& palette, const QColor& quiet) {
        // Only a ready crop gets a white ground. While it is being cut or is missing, the frame
        // shows the window colour.
        painter.fillRect(frame, state == Crops::State::Ready ? QColor(Qt::white) : palette.color(QPalette::Window));
        // A ready state with a null image leaves only the frame.
        if (state == Crops::State::Ready && !image.isNull()) {
            // The image is drawn at its device-independent size, centred in the frame and not
            // scaled to it.
            QRect target(QPoint(), image.deviceIndependentSize().toSize());
            target.moveCenter(frame.center());
            painter.drawImage(target, image);
        } else if (state == Crops::State::Missing) {
            painter.setPen(quiet);
            painter.drawText(frame, Qt::AlignCenter, QStringLiteral("—"));
        }
        painter.setPen(palette.color(QPalette::Mid));
        painter.setBrush(Qt::NoBrush);
        // The rect is shrunk by one pixel on the right and bottom so that the outline falls inside
        // the frame's pixels.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }

    // These are references the delegate does not own. The view creates both objects and outlives
    // its delegate.
    ChangeCrops& crops_;
    const app::ChangeList& list_;
};

}  // namespace

ChangeListView::ChangeListView(app::ProofModel& model, QWidget* parent)
    : QListView(parent), model_(model), crops_(new ChangeCrops(model, this)) {
    setModel(&model.changes());
    setItemDelegate(new ChangeRowDelegate(*crops_, model.changes(), this));
    setAccessibleName(QStringLiteral("変更の一覧"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each finished cut repaints the whole visible viewport, because any visible row may be
    // waiting for its crops.
    connect(crops_, &ChangeCrops::cut, viewport(), qOverload<>(&QWidget::update));
}

ChangeListView::~ChangeListView() = default;

void ChangeListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The note appears only when the list is empty after a run has results. Before any run, the
    // view stays blank.
    if (model()->rowCount() > 0 || model_.results().isEmpty()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(PADDING, PADDING, -PADDING, -PADDING),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("変更はありません"));
}

}  // namespace tesmira::ui
