#pragma once
// How a change's mark looks wherever it is shown: green for "確認済み", red for "要修正".

#include <QColor>
#include <QIcon>

#include "app/model/change_list.hpp"

namespace tesmira::ui {

// The mark's colour; none for Mark::None.
QColor markColour(app::Mark mark);

// A small round badge in the mark's colour, a tick or an exclamation mark in it, `size` pixels
// across; a null icon for Mark::None.
QIcon markIcon(app::Mark mark, int size = 14);

}  // namespace tesmira::ui
