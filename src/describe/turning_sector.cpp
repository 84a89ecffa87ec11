// The sector classifier, the literal bin and the table of directions (turning_sector.hpp).
#include "describe/turning_sector.hpp"

#include <array>
#include <cmath>
#include <cstddef>

#include "sector_arithmetic.hpp"

namespace salient {
namespace {

using DirectionTable = std::array<double, static_cast<std::size_t>(kTableSide) * kTableSide>;

DirectionTable makeDirectionTable() noexcept {
    DirectionTable table{};
    for (std::int32_t dy = -kTabledDifference; dy <= kTabledDifference; ++dy) {
        for (std::int32_t dx = -kTabledDifference; dx <= kTabledDifference; ++dx) {
            // Read back through volatile: the call must be the library's, at run time, never a
            // value the compiler works out for itself from constant arguments.
            const volatile double y = static_cast<double>(dy);
            const volatile double x = static_cast<double>(dx);
            table[sector::tableIndex(static_cast<double>(dx), static_cast<double>(dy))] =
                std::atan2(y, x);
        }
    }
    return table;
}

}  // namespace

const double* turningDirectionTable() noexcept {
    static const DirectionTable table = makeDirectionTable();
    return table.data();
}

std::int32_t deferredTurningBin(double forwardX, double forwardY, double backwardX,
                                double backwardY) noexcept {
    return sector::deferred(turningDirectionTable(), forwardX, forwardY, backwardX, backwardY);
}

// Decides by signs, without atan2; angles too near a sector boundary give kDeferredSector. Forward
// (1, 0) and backward (1, 2) give sector 2.
std::int32_t classifyTurningSector(double forwardX, double forwardY, double backwardX,
                                   double backwardY) noexcept {
    return sector::classify(forwardX, forwardY, backwardX, backwardY);
}

// Negative angle differences gain a full turn: -63.4 degrees becomes 296.6, bin 9.
std::int32_t literalTurningBin(double forwardX, double forwardY, double backwardX,
                               double backwardY) noexcept {
    return sector::literal(forwardX, forwardY, backwardX, backwardY);
}

}  // namespace salient
