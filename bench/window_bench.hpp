#pragma once
// What the window's benchmarks share: a private home, the 20-page catalogue pair and a window
// that compares it with the real worker and draws its views with the real helper.
#include <QString>
#include <QTemporaryDir>

#include "app/ui/main_window.hpp"

namespace tesmira::bench {

// A private HOME with its XDG folders, temporary folder, Downloads, "old" and "new", for as long
// as it lives; the runs' results and reviews stay in it.
class PrivateHome {
public:
    PrivateHome();
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

// The 20-page catalogue pair, pages 4, 11 and 17 changed (`press`: made for the press), as
// "old/catalogue.pdf" and "new/catalogue.pdf" of `home`.
struct CataloguePair {
    QString old, now;
};
CataloguePair writeCataloguePair(const PrivateHome& home, bool press);

// The window at 1440 × 900, shown, with the build's worker and helper, comparing at `dpi`, never
// asking before results with unmarked changes are closed (each round is a new run).
void setUpWindow(ui::MainWindow& window, int dpi);

// Compares `pair` in `window` and waits for the run's end; false, said on standard error, when
// it failed.
bool compare(ui::MainWindow& window, const CataloguePair& pair);

}  // namespace tesmira::bench
