// The sector classifier's arithmetic (turning_sector.hpp has its contract and its proof), inline
// for the row kernels of beam_descriptor.cpp. Every operation rounds once: the files that include
// this are built in the strict floating-point mode.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "describe/turning_sector.hpp"

namespace salient::sector {

// The test's factor: an angle is decided when each of c^2, d^2, |A| and |Q| exceeds 2^-32 times
// c^2 + d^2.
inline constexpr double kMargin = 0x1p-32;

inline constexpr double kTwoPi = 6.283185307179586;

// The sector of each sign code (c < 0) | (d < 0) << 1 | (A < 0) << 2 | (Q < 0) << 3; A < 0 with
// Q >= 0 cannot occur once the test has passed (Q > 0 means c^2 > 3d^2, so 3c^2 > d^2), and is
// deferred should it ever.
inline constexpr std::array<std::int32_t, 16> kSectorOfSigns = {
    2,
    9,
    3,
    8,  // A > 0, Q > 0: within 30 degrees of the y axis
    kDeferredSector,
    kDeferredSector,
    kDeferredSector,
    kDeferredSector,
    1,
    10,
    4,
    7,  // A > 0, Q < 0: the middle sector of each quadrant
    0,
    11,
    5,
    6,  // A < 0, Q < 0: within 30 degrees of the x axis
};

// The same table with the deferral folded in as bit 4 of the code (an angle the test did not
// pass), for the vector kernel.
inline constexpr std::array<std::int32_t, 32> kSectorOfCode = [] {
    std::array<std::int32_t, 32> table{};
    for (std::size_t code = 0; code < 16; ++code) {
        table[code] = kSectorOfSigns[code];
        table[code + 16] = kDeferredSector;
    }
    return table;
}();

inline std::int32_t classify(double fx, double fy, double bx, double by) noexcept {
    const double c = fx * by - fy * bx;
    const double d = fx * bx + fy * by;
    const double cc = c * c;
    const double dd = d * d;
    const double a = 3.0 * cc - dd;
    const double q = cc - 3.0 * dd;
    const double m = kMargin * (cc + dd);
    // Written so that a NaN could only defer; none arises from integers below 2^32.
    if (!(cc > m && dd > m && std::fabs(a) > m && std::fabs(q) > m)) return kDeferredSector;
    const unsigned code = static_cast<unsigned>(c < 0) | static_cast<unsigned>(d < 0) << 1U |
                          static_cast<unsigned>(a < 0) << 2U | static_cast<unsigned>(q < 0) << 3U;
    return kSectorOfSigns[code];
}

// The literal bin from the two directions atan2 gave, thetaF for F and thetaB for B.
inline std::int32_t literalOfDirections(double thetaF, double thetaB) noexcept {
    double d = thetaB - thetaF;
    if (d < 0) d += kTwoPi;
    const double t = d / kTwoPi;
    const auto bin = static_cast<std::int32_t>(12.0 * t);
    // t = 1.0 is a full turn, the same direction as 0.
    return bin >= 12 ? 0 : bin;
}

inline std::int32_t literal(double fx, double fy, double bx, double by) noexcept {
    return literalOfDirections(std::atan2(fy, fx), std::atan2(by, bx));
}

// Whether the table of atan2 values holds both directions: every component within +-64.
inline bool tabled(double fx, double fy, double bx, double by) noexcept {
    const auto within = [](double v) { return std::fabs(v) <= kTabledDifference; };
    return within(fx) && within(fy) && within(bx) && within(by);
}

// Where atan2(dy, dx) lies in the table (turning_sector.hpp). Precondition: both components are
// integers within +-64.
inline std::size_t tableIndex(double dx, double dy) noexcept {
    const auto side = static_cast<std::int64_t>(kTableSide);
    return static_cast<std::size_t>((static_cast<std::int64_t>(dy) + kTabledDifference) * side +
                                    static_cast<std::int64_t>(dx) + kTabledDifference);
}

// The literal bin with both atan2 values read from `table`. Precondition: tabled(...).
inline std::int32_t literalFromTable(const double* table, double fx, double fy, double bx,
                                     double by) noexcept {
    return literalOfDirections(table[tableIndex(fx, fy)], table[tableIndex(bx, by)]);
}

// The literal bin, from the table where it holds both directions.
inline std::int32_t deferred(const double* table, double fx, double fy, double bx,
                             double by) noexcept {
    return tabled(fx, fy, bx, by) ? literalFromTable(table, fx, fy, bx, by)
                                  : literal(fx, fy, bx, by);
}

}  // namespace salient::sector
