/*
 * Reads one page record of the worker's completion event into a ProofPage row, checking every
 * number before it becomes a Qt rectangle. The pixel boxes of regions and changes are moved down
 * by the record's header height onto the result page. A box with a missing, negative, zero or too
 * large part is dropped. resultRows applies resultRow to each record and keeps, for each kept row,
 * the record's place in the input.
 */
#include "app/model/page_report.hpp"

#include <algorithm>
#include <cmath>

#include "app/model/json_fields.hpp"

namespace tesmira::app {
namespace {

// Larger than any page the worker draws, small enough for a QRect.
constexpr qint64 COORDINATE_LIMIT = qint64(1) << 20;

// A value must be present and lie in [0, 2^20).
bool fits(std::optional<qint64> value) { return value && *value >= 0 && *value < COORDINATE_LIMIT; }

// A box of positive size on the result page, `band` pixels below where the report has it.
std::optional<QRect> boxBelowBand(std::optional<qint64> x, std::optional<qint64> y, std::optional<qint64> width,
                                  std::optional<qint64> height, qint64 band) {
    // Zero sizes are refused as well, so each kept box has positive area; x 10, y 20, width 30,
    // height 40 with band 100 gives QRect(10, 120, 30, 40).
    if (!fits(x) || !fits(y) || !fits(width) || !fits(height) || *width == 0 || *height == 0) return std::nullopt;
    // y and band are each at most 2^20, so their sum stays well inside int.
    return QRect(int(*x), int(*y + band), int(*width), int(*height));
}

QList<QRect> regionBoxes(const Json& report, qint64 band) {
    QList<QRect> boxes;
    const auto list = report.find("boxes");
    // A missing or non-list "boxes" gives an empty list and leaves the row itself intact.
    if (list == report.end() || !list->is_array()) return boxes;
    for (const Json& box : *list) {
        // Bad entries are skipped one by one; the rest keep their order.
        if (!box.is_object()) continue;
        const auto below = boxBelowBand(
            integerAt(box, "x"), integerAt(box, "y"), integerAt(box, "width"), integerAt(box, "height"), band);
        if (below) boxes.append(*below);
    }
    return boxes;
}

// [x, y, width, height] in pixels.
std::optional<QRect> changeBox(const Json& change, qint64 band) {
    const auto box = change.find("box");
    // The pixel box must be a four-element list whose entries then pass the same checks as region
    // boxes; a change without one is dropped.
    if (box == change.end() || !box->is_array() || box->size() != 4) return std::nullopt;
    return boxBelowBand(signed_integer((*box)[0]),
                        signed_integer((*box)[1]),
                        signed_integer((*box)[2]),
                        signed_integer((*box)[3]),
                        band);
}

// [left, top, width, height] in millimetres; empty when it is not four finite numbers.
QRectF changeBoxMm(const Json& change) {
    const auto box = change.find("box_mm");
    // The millimetre box is not range-checked; a malformed one becomes an empty QRectF while the
    // change is kept.
    if (box == change.end() || !box->is_array() || box->size() != 4) return {};
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*box)[i].is_number()) return {};
        values[i] = (*box)[i].get<double>();
        if (!std::isfinite(values[i])) return {};
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

std::optional<QList<PageChange>> pageChanges(const Json& report, qint64 band) {
    const auto list = report.find("changes");
    // No "changes" list gives nothing, which differs from a list whose entries were all dropped:
    // that gives an empty list.
    if (list == report.end() || !list->is_array()) return std::nullopt;
    QList<PageChange> changes;
    // index is the entry's place in the report's list and survives skipped entries: entry 0
    // invalid and entry 1 valid stores 1.
    for (std::size_t index = 0; index < list->size(); ++index) {
        const Json& change = (*list)[index];
        if (!change.is_object()) continue;
        const std::optional<QRect> box = changeBox(change, band);
        if (!box) continue;
        // A negative region count becomes 0, and missing texts become empty.
        changes.append({*box,
                        changeBoxMm(change),
                        std::max<qint64>(integerAt(change, "regions").value_or(0), 0),
                        stringAt(change, "old_text").value_or(QString()),
                        stringAt(change, "new_text").value_or(QString()),
                        stringAt(change, "old_span").value_or(QString()),
                        stringAt(change, "new_span").value_or(QString()),
                        qsizetype(index)});
    }
    return changes;
}

}  // namespace

std::optional<ProofPage> resultRow(const Json& report) {
    const auto page = integerAt(report, "page");
    const auto file = stringAt(report, "file");
    // Only "page" and "file" are required; every other field falls back to a default.
    if (!page || !file) return std::nullopt;
    // The header height is clamped to [0, 2^20]: a negative height gives 0, and a huge one gives
    // 2^20.
    const qint64 band = std::clamp<qint64>(integerAt(report, "header_height").value_or(0), 0, COORDINATE_LIMIT);
    ProofPage row{stringAt(report, "source_name").value_or(QString()),
                  *page,
                  *file,
                  stringAt(report, "strict_file"),
                  integerAt(report, "regions").value_or(0),
                  numberAt(report, "changed_percent").value_or(0),
                  regionBoxes(report, band),
                  isTrue(report, "boxes_truncated")};
    row.headerHeight = band;
    row.changes = pageChanges(report, band);
    // A negative count of left-out changes is read as 0.
    row.changesLeftOut = std::max<qint64>(integerAt(report, "changes_left_out").value_or(0), 0);
    return row;
}

ResultRows resultRows(const Json& pages) {
    ResultRows rows;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        // Dropped records leave gaps: pages [good, bad, good] give two rows with reports [0, 2].
        if (auto row = resultRow(pages[index])) {
            rows.rows.append(std::move(*row));
            rows.reports.append(qsizetype(index));
        }
    }
    return rows;
}

}  // namespace tesmira::app
