// The Douglas-Peucker approximation of a polyline, with the contour position of every vertex it
// keeps. Its vertices are, point for point and in order, those of the classic OpenCV 4.6
// approximation (cv::approxPolyDP), which this reproduces exactly rather than calls.
//
// The algorithm, as done here:
//  - Squared precision. Every comparison is against eps = precision * precision, in doubles.
//  - Open start. An open polyline whose first and last points differ is one slice, first point to
//    last. One whose first and last points are equal is treated as closed, with a single
//    farthest-point pass (below) instead of three.
//  - Closed start. From position 0, find the point farthest from it by squared Euclidean distance
//    (the first one on a tie: only a strictly greater distance replaces the best); from that point
//    find the farthest again, and once more (three passes in all). The last pass's start and its
//    farthest point split the closed curve into two slices, start to farthest and farthest back
//    round to start; slices may wrap past the last position to the first. When even that farthest
//    distance is at most eps, the result is the last start alone.
//  - Splitting. Slices are taken from a stack, last pushed first. For a slice from a to b, every
//    point strictly between them is measured against the line through a and b by the cross
//    product |(p.y - a.y) * dx - (p.x - a.x) * dy| with dx = b.x - a.x, dy = b.y - a.y (coordinate
//    differences formed in 32-bit integers, products in doubles); the first point of the largest
//    one is the split candidate. When largest^2 <= eps * (dx^2 + dy^2), or no point lies between,
//    the slice ends: a is written as a vertex. Otherwise the right part (candidate to b) is pushed,
//    then the left part (a to candidate), so the left is done first. An open polyline then gets
//    its last point as the final vertex.
//  - Clean-up. One pass over the vertices (for a closed curve starting with the pair last, first)
//    drops a middle vertex p between its neighbours a and b when (cross of p - a with b - a)^2 <=
//    0.5 * eps * (dx^2 + dy^2), dx != 0, dy != 0 (so never on an axis-parallel run) and the inner
//    product (p - a).(b - p) >= 0, that inner product being formed in 32-bit integer arithmetic
//    that wraps as the original's does; after a drop the next candidate is the vertex after b.
//    The pass stops while at most two vertices remain. For a closed curve the pass overwrites the
//    vertex list cyclically, so the kept vertices may start part-way round.
//
// The result is a faithful simplification only for contours whose points spread over at most
// 2147483647 along each axis (spreadStatus). Beyond it the 32-bit coordinate differences wrap,
// here as in the reference, and the result is still the reference's, point for point, unless the
// options ask for such a contour to be refused (kSpreadTooWide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "contour/contour_types.hpp"
#include "contour/kernels.hpp"

namespace salient {

class ThreadTeam;

struct ApproximationOptions {
    bool closed = false;  // approximate as a closed curve (cv::approxPolyDP's closed=true)
    ApproximationKernel kernel = ApproximationKernel::kAuto;
    // Refuse (kSpreadTooWide) a contour that spreadStatus refuses, rather than approximating it
    // with wrapped differences as the reference does; what a program that shows the result wants.
    bool refuseWideSpread = false;
    // The threads that share a contour of kApproximationTeamPoints points or more (1: none but
    // the calling one). The vertices and positions are the same for every count.
    std::int32_t threads = 1;
    // A team to share those contours on instead (threads is then not read); the caller's, which
    // must outlive the call and run nothing else meanwhile.
    ThreadTeam* team = nullptr;
};

// The size from which ApproximationOptions::threads and spreadStatus's threads are used: below it,
// starting threads costs more than they save.
inline constexpr std::size_t kApproximationTeamPoints = std::size_t{1} << 17;

// The result: vertex k is the contour point at position positions[k].
struct Approximation {
    Contour vertices;
    std::vector<std::int32_t> positions;
};

// Why an approximation was refused; nothing is computed on any status but kOk. The checks run in
// the order kBadPrecision, kSpreadTooWide, kTooManyPoints: the first that fails is returned.
enum class ApproximationStatus : std::uint8_t {
    kOk,
    kBadPrecision,   // NaN, below 0, or at or above 1e30
    kTooManyPoints,  // more than 2147483647 points: positions would not fit 32 bits
    kSpreadTooWide,  // (refuseWideSpread only) the points spread over more than 2147483647 along x
                     // or y, where the 32-bit differences wrap
};

// How kSpreadTooWide is told, after the words that name the points (a program says "its points "
// or "the contour's points " before it). Every program and the module word it so.
inline constexpr std::string_view kSpreadTooWideReason =
    "spread over more than 2147483647 along x or y, beyond what the approximation computes exactly";

// kSpreadTooWide when `points` spread over more than 2147483647 along x or along y, else kOk: the
// check refuseWideSpread makes, for a caller that must know before it computes or says anything.
// An empty `points` is kOk.
[[nodiscard]] ApproximationStatus spreadStatus(std::span<const Point> points) noexcept;
// The same measured on up to `threads` threads from kApproximationTeamPoints points on. A thread
// that cannot be started leaves its share to the others; std::bad_alloc passes on.
[[nodiscard]] ApproximationStatus spreadStatus(std::span<const Point> points, std::int32_t threads);
[[nodiscard]] ApproximationStatus spreadStatus(std::span<const Point> points, ThreadTeam& team);

class ApproximationWorkspace;

// Approximates `points` at `precision` (in coordinate units: the splits leave every point within
// it of the line through its slice's ends, and the clean-up can then leave a point farther from
// the line through the vertices kept either side of it) into `out`, whose previous content is
// replaced and whose capacity is reused. On any status but kOk, `out` is left empty. An empty
// `points` gives no vertices.
[[nodiscard]] ApproximationStatus approximatePolyline(std::span<const Point> points,
                                                      double precision,
                                                      const ApproximationOptions& options,
                                                      Approximation& out,
                                                      ApproximationWorkspace& workspace);

// Scratch memory of the approximation (its stack of slices), kept between calls so a caller that
// approximates many contours allocates once. One workspace serves one call at a time: give each
// thread its own. Only the approximation looks inside.
class ApproximationWorkspace {
public:
    // Positions `start` to `end` of the curve, which may wrap past its last position.
    struct Slice {
        std::int32_t start;
        std::int32_t end;
    };

private:
    friend ApproximationStatus approximatePolyline(std::span<const Point> points, double precision,
                                                   const ApproximationOptions& options,
                                                   Approximation& out,
                                                   ApproximationWorkspace& workspace);
    std::vector<Slice> stack_;
};

// The same with a workspace of its own.
[[nodiscard]] ApproximationStatus approximatePolyline(std::span<const Point> points,
                                                      double precision,
                                                      const ApproximationOptions& options,
                                                      Approximation& out);

}  // namespace salient
