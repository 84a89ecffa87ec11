// Douglas-Peucker approximation (see the header for the algorithm), with a portable and two AVX2
// farthest-point searches. Every search visits positions in order and replaces its best only on a
// strictly greater distance, so all of them pick the same point on a tie: the first.
#include "contour/douglas_peucker.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>

#include "contour/kernels.hpp"
#include "contour/thread_team.hpp"
#include "douglas_peucker_kernels.hpp"

namespace salient {
namespace {

using approximation::Bounds;
using approximation::boundsPortable;
using approximation::difference;
using approximation::Farthest;
using approximation::farthestFromLinePortable;
using approximation::farthestFromPointPortable;
using approximation::kNarrowReach;
using approximation::Line;
using approximation::lineDistance;
using approximation::squaredDistance;
#if SALIENT_HAVE_AVX2
using approximation::boundsAvx2;
using approximation::farthestNarrowAvx2;
using approximation::farthestWideAvx2;
#endif
using Slice = ApproximationWorkspace::Slice;

// A search split over threads is cut into units of this many positions (a few microseconds each),
// and a slice of fewer inner points than kSliceTaskPoints is left whole to one thread.
constexpr std::int32_t kSearchUnitPoints = 1 << 15;
constexpr std::int32_t kSliceTaskPoints = 1 << 15;

// How far points can lie from each other: the contour's spread along each axis, and its largest
// step between neighbours (for a closed curve, the closing step from last to first included).
struct Reach {
    std::int64_t spreadX = 0;
    std::int64_t spreadY = 0;
    std::int64_t largestStep = 0;

    // Whether every point within `steps` neighbour steps of a search's start (the start, the end
    // and everything between) lies within kNarrowReach of it along each axis.
    [[nodiscard]] bool isNarrow(std::int64_t steps) const {
        return (spreadX <= kNarrowReach && spreadY <= kNarrowReach) ||
               steps * largestStep <= kNarrowReach;
    }

    // Whether every 32-bit coordinate difference of the curve is exact (no wrap).
    [[nodiscard]] bool isExact() const { return spreadX <= INT32_MAX && spreadY <= INT32_MAX; }
};

// The bounds of positions [first, last) (first >= 1) on one path, the step into `first` included.
Bounds boundsOf(const Point* points, std::int64_t first, std::int64_t last, Bounds bounds,
                bool avx2) {
#if SALIENT_HAVE_AVX2
    return avx2 ? boundsAvx2(points, first, last, bounds)
                : boundsPortable(points, first, last, bounds);
#else
    (void)avx2;
    return boundsPortable(points, first, last, bounds);
#endif
}

// The reach of a curve of at least one point; its closing step counts only when it is approximated
// as closed, since only then do searches cross from the last point to the first (an open curve
// whose ends are equal has a closing step of 0). On a team of more than one thread, the positions
// are cut into units whose bounds are merged: minima, maxima and the largest step are the same
// whatever the cut, the step into each unit's first point being measured in that unit.
Reach measureReach(std::span<const Point> points, bool closed, bool avx2, ThreadTeam* team) {
    const Point first = points.front();
    const Point last = points.back();
    Bounds bounds{first.x, first.x, first.y, first.y, 0};
    if (closed) bounds.add(first, last);
    const auto n = static_cast<std::int64_t>(points.size());
    if (team == nullptr || team->size() == 1 || n < std::int64_t{2} * kSearchUnitPoints) {
        bounds = boundsOf(points.data(), 1, n, bounds, avx2);
    } else {
        const std::int64_t units = (n - 1 + kSearchUnitPoints - 1) / kSearchUnitPoints;
        std::vector<Bounds> parts(static_cast<std::size_t>(units));
        team->run(units, [&](std::int64_t u) {
            const std::int64_t from = 1 + u * kSearchUnitPoints;
            const std::int64_t to = std::min(n, from + kSearchUnitPoints);
            const Point p = points[static_cast<std::size_t>(from)];
            parts[static_cast<std::size_t>(u)] =
                boundsOf(points.data(), from, to, Bounds{p.x, p.x, p.y, p.y, 0}, avx2);
        });
        for (const Bounds& part : parts) {
            bounds.minX = std::min(bounds.minX, part.minX);
            bounds.maxX = std::max(bounds.maxX, part.maxX);
            bounds.minY = std::min(bounds.minY, part.minY);
            bounds.maxY = std::max(bounds.maxY, part.maxY);
            bounds.largestStep = std::max(bounds.largestStep, part.largestStep);
        }
    }
    return {bounds.maxX - bounds.minX, bounds.maxY - bounds.minY, bounds.largestStep};
}

// The searches of one kernel over a range of positions that does not wrap. `steps` is how many
// neighbour steps the whole search (all its ranges) spans from its start.
class Searcher {
public:
    Searcher(const Point* points, ApproximationKernel kernel, const Reach& reach)
        : points_(points), kernel_(kernel), reach_(reach) {}

    void fromLine(std::int32_t first, std::int32_t last, const Line& line, std::int64_t steps,
                  Farthest& best) const {
        search<true>(first, last, line.from, line, steps, best);
    }

    void fromPoint(std::int32_t first, std::int32_t last, Point from, std::int64_t steps,
                   Farthest& best) const {
        search<false>(first, last, from, Line{from, 0, 0}, steps, best);
    }

private:
    // kLine: distance from `line`; otherwise squared distance from `from`.
    template <bool kLine>
    void search(std::int32_t first, std::int32_t last, Point from, const Line& line,
                std::int64_t steps, Farthest& best) const {
        if (first >= last) return;
        switch (kernel_) {
#if SALIENT_HAVE_AVX2
            case ApproximationKernel::kAvx2Narrow:
                if (reach_.isNarrow(steps)) {
                    farthestNarrowAvx2<kLine>(points_, first, last, from, line, best);
                    return;
                }
                [[fallthrough]];
            case ApproximationKernel::kAvx2Wide:
                farthestWideAvx2<kLine>(points_, first, last, from, line, best);
                return;
#endif
            default:
                if constexpr (kLine) {
                    farthestFromLinePortable(points_, first, last, line, best);
                } else {
                    farthestFromPointPortable(points_, first, last, from, best);
                }
                return;
        }
    }

    const Point* points_;
    ApproximationKernel kernel_;
    Reach reach_;
};

// The clean-up pass's inner product (p - a).(b - p), formed as the reference forms it: in 32-bit
// integers whose products and sum wrap modulo 2^32 (done here in unsigned arithmetic, which
// defines the wrap), then widened to double.
inline double wrappedInnerProduct(Point a, Point p, Point b) {
    const auto ux = static_cast<std::uint32_t>(difference(p.x, a.x)) *
                    static_cast<std::uint32_t>(difference(b.x, p.x));
    const auto uy = static_cast<std::uint32_t>(difference(p.y, a.y)) *
                    static_cast<std::uint32_t>(difference(b.y, p.y));
    return static_cast<double>(static_cast<std::int32_t>(ux + uy));
}

// Appends kept points to an approximation: the vertex and its position.
class KeptPoints {
public:
    KeptPoints(const Point* src, Approximation& out) : src_(src), out_(out) {}
    void operator()(std::int32_t position) const {
        out_.vertices.push_back(src_[position]);
        out_.positions.push_back(position);
    }

private:
    const Point* src_;
    Approximation& out_;
};

// The first phase: the slices the split starts from, pushed on `stack`. An open curve is one
// slice, first point to last; a closed one (or an open one whose ends coincide) is cut at the
// farthest point from its start, found in `farthestPasses` passes that each start at the previous
// pass's farthest point; a closed curve within eps of its start keeps that start alone. Returns
// whether the curve is treated as closed.
bool seedSlices(const Point* src, std::int32_t count, double eps, bool closed,
                const Searcher& search, const KeptPoints& keep, std::vector<Slice>& stack) {
    bool treatAsClosed = closed;
    int farthestPasses = 3;
    if (!closed) {
        if (src[0] != src[count - 1]) {
            stack.push_back({0, count - 1});
        } else {
            treatAsClosed = true;
            farthestPasses = 1;
        }
    }
    if (!treatAsClosed) return false;

    // Each pass starts at the previous pass's farthest point (the first at position 0).
    std::int32_t start = 0;
    std::int32_t farthest = 0;  // the last farthest point found, as a position
    bool withinEps = false;
    for (int pass = 0; pass < farthestPasses; ++pass) {
        start = farthest;
        Farthest best;
        // Positions after the start, then round from 0 to just before it.
        search.fromPoint(start + 1, count, src[start], count, best);
        search.fromPoint(0, start, src[start], count, best);
        if (best.position >= 0) farthest = best.position;
        withinEps = best.distance <= eps;
    }
    if (!withinEps) {
        // Right part (farthest round to start) below the left (start to farthest).
        stack.push_back({farthest, start});
        stack.push_back({start, farthest});
    } else {
        keep(start);
    }
    return true;
}

// The second phase: each slice on `stack` is kept (its start point) when every point strictly
// inside it lies within eps of the line through its ends, and otherwise split at the farthest
// point, left part first, until the stack is empty.
void splitSlices(const Point* src, std::int32_t count, double eps, const Searcher& search,
                 const KeptPoints& keep, std::vector<Slice>& stack) {
    // The left part of a split is the next slice taken, so it is carried here instead of being
    // pushed and popped at once.
    Slice slice{};
    bool carried = false;
    while (carried || !stack.empty()) {
        if (!carried) {
            slice = stack.back();
            stack.pop_back();
        }
        const std::int32_t next = slice.start + 1 == count ? 0 : slice.start + 1;
        bool withinEps = true;
        std::int32_t split = -1;
        if (next != slice.end) {
            const Point a = src[slice.start];
            const Point b = src[slice.end];
            const Line line{a, difference(b.x, a.x), difference(b.y, a.y)};
            assert(line.dx != 0 || line.dy != 0);
            Farthest best;
            if (slice.start < slice.end) {
                search.fromLine(next, slice.end, line, slice.end - slice.start, best);
            } else {
                // Round past the last position: the rest after the start (none when the slice
                // starts at the last point), then from 0 to just before the end.
                const std::int64_t steps = std::int64_t{slice.end} + count - slice.start;
                search.fromLine(slice.start + 1, count, line, steps, best);
                search.fromLine(0, slice.end, line, steps, best);
            }
            const auto dx = static_cast<double>(line.dx);
            const auto dy = static_cast<double>(line.dy);
            withinEps = best.distance * best.distance <= eps * (dx * dx + dy * dy);
            split = best.position;
        }
        if (withinEps) {
            keep(slice.start);
            carried = false;
        } else {
            stack.push_back({split, slice.end});
            slice.end = split;
            carried = true;
        }
    }
}

// The third phase: the clean-up of nearly straight runs, in place over the vertex list as the
// reference does it: reads and writes both step round the list, so for a closed curve later reads
// may see vertices an earlier step moved.
void removeNearlyStraightVertices(Approximation& out, double eps, bool closed) {
    Contour& dst = out.vertices;
    std::vector<std::int32_t>& kept = out.positions;
    const auto n = static_cast<std::int32_t>(dst.size());
    Point* const vertex = dst.data();
    std::int32_t* const keptAt = kept.data();
    std::int32_t remaining = n;
    const auto advance = [n](std::int32_t& position) {
        if (++position >= n) position = 0;
    };
    std::int32_t read = closed ? n - 1 : 0;
    Point a = vertex[read];
    std::int32_t aAt = keptAt[read];
    advance(read);
    std::int32_t write = read;
    Point p = vertex[read];
    std::int32_t pAt = keptAt[read];
    advance(read);
    for (std::int32_t i = closed ? 0 : 1; i < n - (closed ? 0 : 1) && remaining > 2; ++i) {
        const Point b = vertex[read];
        const std::int32_t bAt = keptAt[read];
        advance(read);
        const auto dx = static_cast<double>(difference(b.x, a.x));
        const auto dy = static_cast<double>(difference(b.y, a.y));
        const double cross = std::fabs(static_cast<double>(difference(p.x, a.x)) * dy -
                                       static_cast<double>(difference(p.y, a.y)) * dx);
        if (cross * cross <= 0.5 * eps * (dx * dx + dy * dy) && dx != 0 && dy != 0 &&
            wrappedInnerProduct(a, p, b) >= 0) {
            --remaining;
            a = b;
            aAt = bAt;
            vertex[write] = a;
            keptAt[write] = aAt;
            advance(write);
            p = vertex[read];
            pAt = keptAt[read];
            advance(read);
            ++i;
            continue;
        }
        a = p;
        aAt = pAt;
        vertex[write] = a;
        keptAt[write] = aAt;
        advance(write);
        p = b;
        pAt = bAt;
    }
    if (!closed) {
        vertex[write] = p;
        keptAt[write] = pAt;
    }
    dst.resize(static_cast<std::size_t>(remaining));
    kept.resize(static_cast<std::size_t>(remaining));
}

// The whole approximation over `count` >= 1 points in its three phases; writes vertices and
// positions to `out`.
void approximate(const Point* src, std::int32_t count, double precision, bool closed,
                 const Searcher& search, Approximation& out, std::vector<Slice>& stack) {
    const double eps = precision * precision;
    const KeptPoints keep(src, out);
    stack.clear();
    const bool treatAsClosed = seedSlices(src, count, eps, closed, search, keep, stack);
    splitSlices(src, count, eps, search, keep, stack);
    if (!treatAsClosed) keep(count - 1);
    removeNearlyStraightVertices(out, eps, closed);
}

// A farthest-point search of the threaded approximation: up to two ranges of positions, in the
// order a single search visits them, and what is measured.
struct Search {
    std::int32_t ranges[2][2];
    int rangeCount;
    bool fromLine;
    Line line;  // fromLine: the line; else line.from is the point
    std::int64_t steps;
};

// Runs every search of `searches` on `team`, each range cut into units of kSearchUnitPoints
// positions that start with a fresh best. A unit's result is its own first farthest point, so
// folding a search's units in position order, each replacing the best only when strictly farther,
// gives what one pass over all its positions gives: the largest distance found and its first
// position (a unit before the first one that holds the largest distance has only smaller ones,
// and the units after it cannot replace it). Every unit uses the kernel its whole search would.
std::vector<Farthest> searchOnTeam(std::span<const Search> searches, const Searcher& search,
                                   ThreadTeam& team) {
    struct Unit {
        std::size_t search;
        std::int32_t first;
        std::int32_t last;
    };
    std::vector<Unit> units;
    std::int64_t points = 0;
    for (std::size_t k = 0; k < searches.size(); ++k) {
        for (int r = 0; r < searches[k].rangeCount; ++r) {
            const std::int32_t first = searches[k].ranges[r][0];
            const std::int32_t last = searches[k].ranges[r][1];
            points += std::max(0, last - first);
            for (std::int32_t from = first; from < last;) {
                const std::int32_t to =
                    last - from > kSearchUnitPoints ? from + kSearchUnitPoints : last;
                units.push_back({k, from, to});
                from = to;
            }
        }
    }
    std::vector<Farthest> found(units.size());
    const auto measure = [&](std::int64_t u) {
        const Unit& unit = units[static_cast<std::size_t>(u)];
        const Search& s = searches[unit.search];
        Farthest& best = found[static_cast<std::size_t>(u)];
        if (s.fromLine) {
            search.fromLine(unit.first, unit.last, s.line, s.steps, best);
        } else {
            search.fromPoint(unit.first, unit.last, s.line.from, s.steps, best);
        }
    };
    // A round of few points is over before the others would wake.
    if (points < std::int64_t{2} * kSearchUnitPoints) {
        for (std::size_t u = 0; u < units.size(); ++u) measure(static_cast<std::int64_t>(u));
    } else {
        team.run(static_cast<std::int64_t>(units.size()), measure);
    }
    std::vector<Farthest> best(searches.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        Farthest& into = best[units[u].search];
        if (found[u].distance > into.distance) into = found[u];
    }
    return best;
}

// The positions strictly inside a slice.
std::int32_t innerPoints(const Slice& slice, std::int32_t count) {
    const std::int64_t span = std::int64_t{slice.end} - slice.start;
    return static_cast<std::int32_t>((span > 0 ? span : span + count) - 1);
}

// The search of a slice with inner points, as splitSlices makes it.
Search sliceSearch(const Point* src, const Slice& slice, std::int32_t count) {
    const Point a = src[slice.start];
    const Point b = src[slice.end];
    Search s{};
    s.fromLine = true;
    s.line = Line{a, difference(b.x, a.x), difference(b.y, a.y)};
    if (slice.start < slice.end) {
        s.ranges[0][0] = slice.start + 1;
        s.ranges[0][1] = slice.end;
        s.rangeCount = 1;
        s.steps = slice.end - slice.start;
    } else {
        s.ranges[0][0] = slice.start + 1;
        s.ranges[0][1] = count;
        s.ranges[1][0] = 0;
        s.ranges[1][1] = slice.end;
        s.rangeCount = 2;
        s.steps = std::int64_t{slice.end} + count - slice.start;
    }
    return s;
}

// The whole approximation of approximate() on a team, with the same vertices. The split phase of
// approximate() keeps each slice's start when its inner points are within eps and otherwise
// splits it, left part first; which it does depends on the slice alone. Its kept points are so the
// starts of the final slices from left to right, and any slices can be worked on at once as long
// as their results are put in that order. Here the slices of kSliceTaskPoints inner points or more
// are decided round by round, all the searches of a round on the team (and the closed start's
// three passes likewise), each slice replaced in place by its two parts; the smaller slices then
// go whole to the team's threads, each through splitSlices with a stack and output of its own, and
// their kept points are joined in slice order.
void approximateOnTeam(const Point* src, std::int32_t count, double precision, bool closed,
                       const Searcher& search, Approximation& out, ThreadTeam& team) {
    const double eps = precision * precision;
    const KeptPoints keep(src, out);
    std::vector<Slice> seeds;
    bool treatAsClosed = closed;
    int farthestPasses = 3;
    if (!closed) {
        if (src[0] != src[count - 1]) {
            seeds.push_back({0, count - 1});
        } else {
            treatAsClosed = true;
            farthestPasses = 1;
        }
    }
    if (treatAsClosed) {
        std::int32_t start = 0;
        std::int32_t farthest = 0;
        bool withinEps = false;
        for (int pass = 0; pass < farthestPasses; ++pass) {
            start = farthest;
            Search s{};
            s.fromLine = false;
            s.line = Line{src[start], 0, 0};
            s.ranges[0][0] = start + 1;
            s.ranges[0][1] = count;
            s.ranges[1][0] = 0;
            s.ranges[1][1] = start;
            s.rangeCount = 2;
            s.steps = count;
            const Farthest best = searchOnTeam({&s, 1}, search, team).front();
            if (best.position >= 0) farthest = best.position;
            withinEps = best.distance <= eps;
        }
        if (withinEps) {
            keep(start);
        } else {
            seeds.push_back({start, farthest});
            seeds.push_back({farthest, start});
        }
    }

    // The slices in curve order; a kept one is final, its start kept.
    struct Piece {
        Slice slice;
        bool kept;
    };
    std::vector<Piece> pieces;
    pieces.reserve(seeds.size());
    for (const Slice& seed : seeds) pieces.push_back({seed, innerPoints(seed, count) == 0});
    for (;;) {
        std::vector<Search> searches;
        std::vector<std::size_t> searched;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (!pieces[k].kept && innerPoints(pieces[k].slice, count) >= kSliceTaskPoints) {
                searches.push_back(sliceSearch(src, pieces[k].slice, count));
                searched.push_back(k);
            }
        }
        if (searches.empty()) break;
        const std::vector<Farthest> found = searchOnTeam(searches, search, team);
        std::vector<Piece> next;
        next.reserve(pieces.size() + searches.size());
        std::size_t s = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (s == searched.size() || searched[s] != k) {
                next.push_back(pieces[k]);
                continue;
            }
            const Line& line = searches[s].line;
            const Farthest& best = found[s];
            ++s;
            const auto dx = static_cast<double>(line.dx);
            const auto dy = static_cast<double>(line.dy);
            const Slice slice = pieces[k].slice;
            if (best.distance * best.distance <= eps * (dx * dx + dy * dy)) {
                next.push_back({slice, true});
            } else {
                const Slice left{slice.start, best.position};
                const Slice right{best.position, slice.end};
                next.push_back({left, innerPoints(left, count) == 0});
                next.push_back({right, innerPoints(right, count) == 0});
            }
        }
        pieces = std::move(next);
    }

    std::vector<Approximation> parts(pieces.size());
    team.run(static_cast<std::int64_t>(pieces.size()), [&](std::int64_t k) {
        const Piece& piece = pieces[static_cast<std::size_t>(k)];
        Approximation& part = parts[static_cast<std::size_t>(k)];
        if (piece.kept) {
            KeptPoints(src, part)(piece.slice.start);
            return;
        }
        std::vector<Slice> stack{piece.slice};
        splitSlices(src, count, eps, search, KeptPoints(src, part), stack);
    });
    std::size_t total = out.vertices.size() + 1;
    for (const Approximation& part : parts) total += part.vertices.size();
    out.vertices.reserve(total);
    out.positions.reserve(total);
    for (const Approximation& part : parts) {
        out.vertices.insert(out.vertices.end(), part.vertices.begin(), part.vertices.end());
        out.positions.insert(out.positions.end(), part.positions.begin(), part.positions.end());
    }
    if (!treatAsClosed) keep(count - 1);
    removeNearlyStraightVertices(out, eps, closed);
}

}  // namespace

ApproximationStatus spreadStatus(std::span<const Point> points) noexcept {
    if (points.empty()) return ApproximationStatus::kOk;
    return measureReach(points, /*closed=*/false, processorHasAvx2(), nullptr).isExact()
               ? ApproximationStatus::kOk
               : ApproximationStatus::kSpreadTooWide;
}

ApproximationStatus spreadStatus(std::span<const Point> points, ThreadTeam& team) {
    if (team.size() <= 1 || points.size() < kApproximationTeamPoints) return spreadStatus(points);
    return measureReach(points, /*closed=*/false, processorHasAvx2(), &team).isExact()
               ? ApproximationStatus::kOk
               : ApproximationStatus::kSpreadTooWide;
}

ApproximationStatus spreadStatus(std::span<const Point> points, std::int32_t threads) {
    ThreadTeam team(threads);
    return spreadStatus(points, team);
}

ApproximationStatus approximatePolyline(std::span<const Point> points, double precision,
                                        const ApproximationOptions& options, Approximation& out,
                                        ApproximationWorkspace& workspace) {
    out.vertices.clear();
    out.positions.clear();
    if (!(precision >= 0.0 && precision < 1e30)) return ApproximationStatus::kBadPrecision;
    const ApproximationKernel kernel = resolveKernel(options.kernel);
    // Only the spread check and the narrow search need to know how far apart points can lie; one
    // measurement serves both.
    const bool avx2 = kernel != ApproximationKernel::kPortable;
    // A team of its own starts no thread until a run of several units.
    ThreadTeam ownTeam(options.team != nullptr ? 1 : options.threads);
    ThreadTeam& team = options.team != nullptr ? *options.team : ownTeam;
    ThreadTeam* const onTeam =
        team.size() > 1 && points.size() >= kApproximationTeamPoints ? &team : nullptr;
    std::optional<Reach> reach;
    if (options.refuseWideSpread && !points.empty()) {
        reach = measureReach(points, options.closed, avx2, onTeam);
        if (!reach->isExact()) return ApproximationStatus::kSpreadTooWide;
    }
    if (points.size() > static_cast<std::size_t>(INT32_MAX)) {
        return ApproximationStatus::kTooManyPoints;
    }
    if (points.empty()) return ApproximationStatus::kOk;
    if (!reach && kernel == ApproximationKernel::kAvx2Narrow) {
        reach = measureReach(points, options.closed, avx2, onTeam);
    }
    const Searcher searcher(points.data(), kernel, reach.value_or(Reach{}));
    const auto count = static_cast<std::int32_t>(points.size());
    if (onTeam != nullptr) {
        approximateOnTeam(points.data(), count, precision, options.closed, searcher, out, *onTeam);
    } else {
        approximate(points.data(), count, precision, options.closed, searcher, out,
                    workspace.stack_);
    }
    return ApproximationStatus::kOk;
}

ApproximationStatus approximatePolyline(std::span<const Point> points, double precision,
                                        const ApproximationOptions& options, Approximation& out) {
    ApproximationWorkspace workspace;
    return approximatePolyline(points, precision, options, out, workspace);
}

}  // namespace salient
