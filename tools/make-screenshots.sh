#!/usr/bin/env bash
# Makes the README's pictures of the window: a finished comparison of the bundled sample
# PDFs, the same in archive mode, a change stepped to and zoomed, its old page, the old and new
# page side by side, and a review under way, on a virtual 1440 × 900 display (xvfb); and of the
# sample's change report, its first page and its first changes (pdftoppm, of poppler-utils).
#   tools/make-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target window_screenshot
shoot() { xvfb-run -a -s "-screen 0 1440x900x24" env QT_QPA_PLATFORM=xcb "$build/tools/window_screenshot" "$@"; }
shoot docs/window.png
shoot docs/window-archive.png --archive
# The fourth change of the sample is its price, 1280 yen become 1290.
shoot docs/window-change.png --changes 4
shoot docs/window-old.png --changes 4 --view before
shoot docs/window-side-by-side.png --changes 4 --view side
# Three changes checked with Enter, the price marked to be corrected with Shift+Enter and a comment.
shoot docs/window-review.png --marks --view side --zoom 400

# The report as tesmira-compare writes it, at the window's resolution.
cmake --build "$build" --target tesmira-compare tesmira-report
report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT
"$build/bin/tesmira-compare" -q --report "$report/report.pdf" samples/old/catalogue.pdf samples/new/catalogue.pdf ||
  [ $? -eq 1 ]
pdftoppm -r 72 -png -singlefile -f 1 -l 1 "$report/report.pdf" docs/report-first-page
pdftoppm -r 72 -png -singlefile -f 2 -l 2 "$report/report.pdf" docs/report-changes
echo docs/window*.png docs/report-*.png
