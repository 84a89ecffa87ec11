// The sector classifier and the literal bin (turning_sector.hpp).
#include "describe/turning_sector.hpp"

#include "sector_arithmetic.hpp"

namespace salient {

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
