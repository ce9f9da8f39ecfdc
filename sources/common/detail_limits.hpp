#pragma once
// How fine and how large a part of the old and new views is drawn when the window zooms beyond
// the comparison's resolution: for the helper that draws it and the window that asks for it.

namespace tesmira {

// The sharpest a part is drawn, in dots per inch.
inline constexpr int MAX_DETAIL_DPI = 1200;
// The most pixels a part may have: the largest screen's worth, several times over.
inline constexpr long long MAX_DETAIL_PIXELS = 40'000'000;

}  // namespace tesmira
