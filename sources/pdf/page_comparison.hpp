#pragma once
// Pages of two documents compared object by object before either is drawn. Two pages draw alike
// when what they draw from (page_graph.hpp) is the same in both, walked in step: the same
// values, dictionaries with the same keys, streams with the same dictionaries and raw bytes, and
// references naming objects that are the same in turn, whatever their numbers; a reference back
// into what is being walked must point equally far back in both.
#include <cstddef>
#include <vector>

#include "pdf/reader.hpp"

namespace tesmira::pdf {

// Whether each of the pages numbered in `pages` (from 0) draws alike in `before` and `after`, in
// that order; `before` must read a mapped file. Throws GraphTooLarge beyond the graph limits, and
// qpdf's failures where a file cannot be read.
std::vector<bool> pages_alike(Reader& before, Reader& after, const std::vector<std::size_t>& pages);

}  // namespace tesmira::pdf
