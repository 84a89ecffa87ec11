// The contour-level approximation and the two-pass mapping of its vertices to contour indices, with
// the mapping of an approximation's own vertices on threads.
#include "contour/salient_points.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "contour/thread_team.hpp"

namespace salient {

Contour approximateContour(const Contour& contour, double precision) {
    Approximation approximation;
    if (approximatePolyline(contour, precision, {}, approximation) != ApproximationStatus::kOk) {
        return {};
    }
    return std::move(approximation.vertices);
}

bool fitsApproximation(std::span<const Point> contour) {
    return spreadStatus(contour) == ApproximationStatus::kOk;
}

SalientIndices findSalientIndices(std::span<const Point> contour,
                                  std::span<const Point> approximation) {
    SalientIndices indices;
    findSalientIndices(contour, approximation, indices);
    return indices;
}

void findSalientIndices(std::span<const Point> contour, std::span<const Point> approximation,
                        SalientIndices& indices) {
    const std::size_t m = approximation.size();
    indices.assign(m, -1);
    std::size_t k = 0;
    // The second pass catches the vertices after the wrap of an approximation that began part-way
    // round a closed contour.
    for (int pass = 0; pass < 2 && k < m; ++pass) {
        for (std::size_t j = 0; j < contour.size() && k < m; ++j) {
            if (contour[j] == approximation[k]) {
                indices[k] = static_cast<std::int32_t>(j);
                ++k;
            }
        }
    }
}

namespace {

// Contour points per unit of the threaded mapping: a few microseconds of comparisons.
constexpr std::size_t kMappingUnitPoints = std::size_t{1} << 16;

// Whether `positions` rise strictly and each names a contour point equal to its vertex.
bool isRisingMapping(std::span<const Point> contour, std::span<const Point> approximation,
                     std::span<const std::int32_t> positions) {
    if (positions.size() != approximation.size()) return false;
    std::int64_t previous = -1;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::int32_t at = positions[k];
        if (at <= previous || static_cast<std::size_t>(at) >= contour.size() ||
            contour[static_cast<std::size_t>(at)] != approximation[k]) {
            return false;
        }
        previous = at;
    }
    return true;
}

}  // namespace

SalientIndices findSalientIndices(std::span<const Point> contour,
                                  std::span<const Point> approximation,
                                  std::span<const std::int32_t> positions, std::int32_t threads) {
    ThreadTeam team(threads);
    return findSalientIndices(contour, approximation, positions, team);
}

SalientIndices findSalientIndices(std::span<const Point> contour,
                                  std::span<const Point> approximation,
                                  std::span<const std::int32_t> positions, ThreadTeam& team) {
    if (team.size() <= 1 || contour.size() < kMappingTeamPoints ||
        !isRisingMapping(contour, approximation, positions)) {
        return findSalientIndices(contour, approximation);
    }
    const std::size_t m = approximation.size();
    SalientIndices indices(m, -1);
    // c_k, the first match of vertex k after position p_(k-1), into indices[k].
    const auto firstAfterPrevious = [&](std::size_t k) {
        const std::size_t from = k == 0 ? 0 : static_cast<std::size_t>(positions[k - 1]) + 1;
        const auto to = static_cast<std::size_t>(positions[k]);
        std::size_t j = from;
        while (j < to && contour[j] != approximation[k]) ++j;  // contour[to] is equal
        indices[k] = static_cast<std::int32_t>(j);
    };
    // Units of vertices whose positions fall in one stretch of kMappingUnitPoints points.
    std::vector<std::size_t> unitStarts;
    for (std::size_t k = 0; k < m;) {
        unitStarts.push_back(k);
        const std::int64_t limit =
            static_cast<std::int64_t>(positions[k]) + static_cast<std::int64_t>(kMappingUnitPoints);
        k = static_cast<std::size_t>(
            std::lower_bound(positions.begin() + static_cast<std::ptrdiff_t>(k), positions.end(),
                             limit) -
            positions.begin());
    }
    unitStarts.push_back(m);
    team.run(static_cast<std::int64_t>(unitStarts.size() - 1), [&](std::int64_t u) {
        const std::size_t last = unitStarts[static_cast<std::size_t>(u) + 1];
        for (std::size_t k = unitStarts[static_cast<std::size_t>(u)]; k < last; ++k) {
            firstAfterPrevious(k);
        }
    });
    // The first pass's index of vertex k lies in (i_(k-1), p_(k-1)] when an equal point is there,
    // else it is c_k.
    for (std::size_t k = 1; k < m; ++k) {
        const auto previousPosition = static_cast<std::size_t>(positions[k - 1]);
        for (auto j = static_cast<std::size_t>(indices[k - 1]) + 1; j <= previousPosition; ++j) {
            if (contour[j] == approximation[k]) {
                indices[k] = static_cast<std::int32_t>(j);
                break;
            }
        }
    }
    return indices;
}

}  // namespace salient
