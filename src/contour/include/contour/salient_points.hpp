// The salient points of a contour: its Douglas-Peucker vertices at a precision, and the mapping of
// those vertices back to contour indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "contour/contour_types.hpp"
#include "contour/douglas_peucker.hpp"
#include "contour/thread_team.hpp"

namespace salient {

// The Douglas-Peucker vertices of `contour` as an open curve at `precision` pixels
// (approximatePolyline with the default options). The vertices are points of the contour; an
// open curve whose two ends coincide is approximated as closed, and its vertices may then start
// part-way round and wrap past the last point. A precision that is NaN, below 0 or at least 1e30
// gives no vertices. Meaningful only where fitsApproximation holds (see douglas_peucker.hpp).
[[nodiscard]] Contour approximateContour(const Contour& contour, double precision);

// Whether the approximation computes `contour` exactly: it forms coordinate differences in 32-bit
// integers, which wrap once the points spread over more than 2147483647 along x or along y. The
// same check as spreadStatus, as a yes or no.
[[nodiscard]] bool fitsApproximation(std::span<const Point> contour);

// For each vertex of `approximation`, in order, the index of an equal point of `contour`: a first
// pass maps vertices to strictly rising indices from the contour's start, a second pass starts
// again at index 0 for the vertices that the first left. Vertices that neither pass maps (never
// the case for vertices that are contour points in contour or cyclic order) get -1. Where a
// contour revisits a point this is the first match, which need not be the position the vertex
// was kept from (Approximation::positions has that).
[[nodiscard]] SalientIndices findSalientIndices(std::span<const Point> contour,
                                                std::span<const Point> approximation);

// The same indices written to `out`, whose previous content is replaced and whose capacity is
// reused: for a caller that maps many approximations and allocates once.
void findSalientIndices(std::span<const Point> contour, std::span<const Point> approximation,
                        SalientIndices& out);

// The size from which findSalientIndices uses its threads.
inline constexpr std::size_t kMappingTeamPoints = std::size_t{1} << 18;

// The same indices, found on up to `threads` threads from kMappingTeamPoints contour points on,
// when `positions` are where the approximation kept its vertices (Approximation::positions) and
// rise strictly, as an open curve's do; otherwise, and for fewer threads or points, the first
// function above. With rising positions p, the first pass maps vertex k to i_k <= p_k (p_k itself
// holds an equal point, and i_(k-1) <= p_(k-1) < p_k), so the second pass never runs, and i_k is
// the first match in (i_(k-1), p_(k-1)] if there is one, else c_k, the first match in (p_(k-1),
// p_k]. The c_k cover disjoint stretches and are found on the threads; the one pass that then
// follows on the calling thread looks only at (i_(k-1), p_(k-1)], which is empty where a contour
// does not revisit a point, and never at more than the first pass would. A failed allocation passes
// on as std::bad_alloc.
[[nodiscard]] SalientIndices findSalientIndices(std::span<const Point> contour,
                                                std::span<const Point> approximation,
                                                std::span<const std::int32_t> positions,
                                                std::int32_t threads);
// The same on `team`, its size in place of `threads`.
[[nodiscard]] SalientIndices findSalientIndices(std::span<const Point> contour,
                                                std::span<const Point> approximation,
                                                std::span<const std::int32_t> positions,
                                                ThreadTeam& team);

}  // namespace salient
