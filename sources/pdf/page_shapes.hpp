#pragma once
// A page's shape: SHA-256 over what the page draws from (page_graph.hpp), every reference
// replaced by the digest of what it names, dictionaries taken in the order of their keys, and
// streams by their dictionaries alone, so by their /Length and without their bytes. Pages that
// draw alike have alike shapes; pages of alike shapes may still differ in a stream's bytes,
// which only comparing them tells (page_comparison.hpp).
#include <qpdf/QPDF.hh>

#include <cstddef>
#include <vector>

#include "common/sha256.hpp"

namespace tesmira::pdf {

struct PageShape {
    Sha256Digest digest{};
    bool inks = false;  // see page_inks.hpp
};

// The shapes of the document's pages numbered in `pages` (from 0), in that order. Throws
// GraphTooLarge beyond the graph limits, and qpdf's failures where the file cannot be read.
std::vector<PageShape> page_shapes(QPDF& qpdf, const std::vector<std::size_t>& pages);

}  // namespace tesmira::pdf
