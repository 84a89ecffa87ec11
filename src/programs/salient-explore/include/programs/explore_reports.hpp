// salient-explore's reports on standard output: the sweep table, the point-count search and the
// relative precision.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

#include "contour/contour.hpp"
#include "explore/precision_search.hpp"
#include "programs/explore_options.hpp"

namespace salient {

// The sweep's rows as an aligned table, or with `csv` as CSV, each with a header row.
void printSweep(const std::vector<SweepRow>& rows, bool csv, std::ostream& out);

// The line of a --points search for at most `target` salient points of `contour`.
void printPointsSearch(const PointsSearch& search, std::size_t target, const Contour& contour,
                       std::ostream& out);

// --relative: the precision that fraction of the contour's length gives, and its count, on `out`;
// 0. A product of 1e30 or more is refused on `err` with 1.
[[nodiscard]] int printRelative(const ExploreOptions& options, const Contour& contour,
                                std::ostream& out, std::ostream& err);

}  // namespace salient
