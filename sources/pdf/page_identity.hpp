#pragma once
// Pages proven to draw alike before either is drawn: what each page draws from (page_graph.hpp)
// is the same in both files, object by object, whatever the objects' numbers and the order of
// the keys of their dictionaries.

#include <filesystem>
#include <vector>

namespace tesmira::pdf {

// Page by page, what is known of a pair of pages before they are drawn: whether they are proven
// to draw alike, and whether either may be drawn on its plates (whether its graph names inks,
// see page_inks.hpp). One entry for each page the two files have in common; none when either
// file proves nothing: qpdf found it damaged (whatever it repaired, the renderer may have
// repaired otherwise), it could not be read, or its graph is beyond the limits of page_graph.hpp.
// The files are read where they are mapped into memory: they must not shrink meanwhile, as a
// run's own copies do not (mapped_file.hpp).
struct PagePair {
    bool identical = false;
    bool plates = true;
};
std::vector<PagePair> page_pairs(const std::filesystem::path& before, const std::filesystem::path& after);

}  // namespace tesmira::pdf
