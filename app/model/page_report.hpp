#pragma once
// A page report of the worker's "complete" event read into a result row.

#include <optional>

#include "app/model/records.hpp"
#include "common/json.hpp"

namespace tesmira::app {

// The row of `report`; nothing without an integer "page" and a text "file". The regions' boxes
// and the changes' boxes are moved below the report's "header_height", onto the result page;
// what is not a box is left out, and so is a change without one. Without a list "changes" the
// row has none (an older worker).
std::optional<ProofPage> resultRow(const Json& report);

// The rows of a "complete" event's "pages" (a list of records), in their order, and for each
// row the place of its report in "pages".
struct ResultRows {
    QList<ProofPage> rows;
    QList<qsizetype> reports;
};
ResultRows resultRows(const Json& pages);

}  // namespace tesmira::app
