// The bin of a turning angle among the twelve sectors of 30 degrees, decided from the signs of
// products of the two neighbour differences instead of two atan2 calls, where that provably gives
// the bin of the literal arithmetic; and that literal arithmetic itself, which decides the rest.
//
// The literal bin of a turning angle, with F and B the differences from the point to its forward
// and backward neighbours (integers, each component of magnitude at most 2^32 - 1, held exactly in
// doubles): d = atan2(B.y, B.x) - atan2(F.y, F.x); d += 6.283185307179586 when d < 0;
// t = d / 6.283185307179586; bin = trunc(12.0 * t); a bin of 12 (t = 1.0, a full turn) is bin 0.
//
// The sector classifier. Let phi in [0, 2 pi) be the exact angle from F to B. With
//   c = F.x * B.y - F.y * B.x  (|F||B| sin phi),   d = F.x * B.x + F.y * B.y  (|F||B| cos phi),
//   A = 3c^2 - d^2 (zero at 30, 150, 210, 330 degrees), Q = c^2 - 3d^2 (zero at 60, 120, 240, 300),
// the signs of c, d, A and Q name the sector floor(phi / 30 degrees); in the first quadrant
// (c > 0, d > 0) A < 0 means below 30 degrees and Q > 0 above 60, and the other quadrants mirror
// it (kSectorOfSigns in the source). Every product is formed in doubles, each operation rounded
// once (no fused multiply-add, no reordering: the target's strict floating-point mode):
//   c' = fl(fl(F.x B.y) - fl(F.y B.x)), d' likewise, C = fl(c' c'), D = fl(d' d'), S = fl(C + D),
//   A' = fl(fl(3C) - D), Q' = fl(C - fl(3D)), m = 2^-32 S (exact: a power of two),
// and the sector is taken only when C > m, D > m, |A'| > m and |Q'| > m, all strictly; every
// other angle is deferred to the literal arithmetic. One double path covers every pair of
// differences of int32 coordinates (components up to 2^32 - 1, products below 2^64, squares below
// 2^131: no overflow, no underflow), so there is no second, wider path and no pair outside it.
//
// Why the sector is then the literal bin (u = 2^-53, R = |F||B|, s = sin phi, k = cos phi):
//  1. Rounding of the test. |F.x B.y| + |F.y B.x| <= R (Cauchy-Schwarz) and |c| <= R give
//     |c' - c| <= (2 + u) u R, and the same for d'. Carried through the squares, the sums and the
//     multiplications by 3: |C/R^2 - s^2| <= 5.0001u, |S/R^2 - 1| <= 11.001u, and
//     |A'/R^2 - (3s^2 - k^2)| <= 27u, |Q'/R^2 - (s^2 - 3k^2)| <= 27u (27u < 2^-48).
//  2. What a passed test says of phi. C > m gives s^2 > 2^-32 (1 - 2^-17), so |s| > 2^-16.00001,
//     far above the 2.0001u error of c'/R: c' has the sign of c. Likewise d'. |A'| > m gives
//     |3s^2 - k^2| > 2^-32 - 2^-47.9 > 27u: A' has the sign of A; the same for Q'. So the signs
//     name the true sector. As distances: |sin phi| <= the distance from phi to {0, pi}, |cos phi|
//     to {pi/2, 3pi/2}; 3s^2 - k^2 = 1 - 2cos(2 phi) and s^2 - 3k^2 = -1 - 2cos(2 phi) change by at
//     most 4 per radian, so they bound 4 times the distance to their zeros. A passed angle lies
//     more than delta = 2^-34 (1 - 2^-15), about 5.8e-11 radians, from every edge of the twelve
//     sectors, 0/360 degrees included.
//  3. What the literal arithmetic does there. An atan2 within 1 ulp errs by at most 2^-51 on
//     results of magnitude below 4 (glibc's, with or without FMA, is within 0.52 ulp). The
//     difference d then lies within 3 * 2^-51 of thetaB - thetaF; since phi is more than delta
//     from 0 and from 2 pi, d has the sign of thetaB - thetaF and the + 2 pi step is taken exactly
//     when phi = thetaB - thetaF + 2 pi. The constant 6.283185307179586 is 2 pi less
//     gamma < 2.5e-16; its sum rounds by at most 2^-51; so the value divided lies within
//     4.56 * 2^-51 of phi. The division and the product by 12 each round once (relative u), and
//     t <= 1. Altogether 12.0 * t lies within 16 * 2^-51 = 2^-47 of 6 phi / pi, while 6 phi / pi
//     lies more than 6 delta / pi > 1.9 * 2^-34 from every integer 0 to 12. Truncation therefore
//     gives floor(6 phi / pi), the sector, and never 12: no fold is involved.
// The margin is about 2^13 times the error it must cover, so it would hold for an atan2 several
// thousand ulps off. What defers: a neighbour equal to the point (c = d = 0; the literal bin is
// then the other neighbour's own direction), collinear neighbours (c = 0: angles of exactly 0,
// F = B included, and exactly 180 degrees), perpendicular ones (d = 0: 90 and 270 degrees, where
// rounding decides between two bins), angles within 2^-16 radians of 0, 90, 180 and 270 degrees
// and within about 2^-34 of the other edges, among them every angle just short of a full turn
// whose literal bin is 12 folded into 0 where the geometry says sector 11.
//
// The table of directions. Nearly every deferred angle of a traced contour is one of collinear
// neighbours a few pixels away, so the literal arithmetic reads its two atan2 values from a table
// where every component of F and B lies within +-64: entry (dy + 64) * 129 + dx + 64 holds
// std::atan2(dy, dx), computed at run time in this process by the very function the literal
// arithmetic calls (its arguments read through volatile, so that no compiler folds the call into
// a constant of its own rounding), in the same rounding mode. The arguments are the same doubles:
// the differences are exact integers, and a zero difference is +0.0 in both, x - x being +0.0 in
// round to nearest (the table is made from +0.0; atan2 tells +0.0 from -0.0). atan2 is a function
// of its arguments (one implementation per process, whichever the C library chose for the
// processor), so each value read is bit for bit the one the call would return, and the
// rest of the literal arithmetic (the difference, the + 2 pi step, the division, the product by
// 12, the truncation, the fold) runs the same operations in the same order on the same values,
// each rounded once; a vector unit rounds each of them as the scalar one does, a blend that takes
// d or d + 2 pi by the sign of d is the branch, and its conversion truncates toward zero as the
// scalar one does. A place in the table is formed from the integer components, exactly (in
// doubles, all below 2^15). The bin is therefore the literal one, for every pair in the table's
// reach; a pair with a component of magnitude 65 or more goes to atan2 itself.
#pragma once

#include <cstdint>

namespace salient {

// What classifyTurningSector returns for an angle it leaves to literalTurningBin.
inline constexpr std::int32_t kDeferredSector = -1;

// The sector (0 to 11) of the angle from `forward` to `backward`, each given as its x and y
// difference from the point, or kDeferredSector (see above). Preconditions: every component is an
// integer of magnitude at most 2^32 - 1.
[[nodiscard]] std::int32_t classifyTurningSector(double forwardX, double forwardY, double backwardX,
                                                 double backwardY) noexcept;

// The literal bin (0 to 11) of the same angle: two atan2 calls, the difference, + 2 pi when
// negative, / 2 pi, x 12, truncation, 12 folded into 0.
[[nodiscard]] std::int32_t literalTurningBin(double forwardX, double forwardY, double backwardX,
                                             double backwardY) noexcept;

// The largest component magnitude the table of directions takes, and the table's row length.
inline constexpr std::int32_t kTabledDifference = 64;
inline constexpr std::int32_t kTableSide = 2 * kTabledDifference + 1;

// The table of directions: kTableSide * kTableSide doubles, std::atan2(dy, dx) at
// (dy + 64) * kTableSide + dx + 64 for integers |dx|, |dy| <= 64 (see above). Made on the first
// call, safely from several threads; it lives as long as the process.
[[nodiscard]] const double* turningDirectionTable() noexcept;

// The literal bin, its two atan2 values from the table when every component lies within +-64 and
// by literalTurningBin otherwise: the same value as literalTurningBin in every case.
[[nodiscard]] std::int32_t deferredTurningBin(double forwardX, double forwardY, double backwardX,
                                              double backwardY) noexcept;

// The bin of the literal arithmetic, by the classifier where it decides and the literal
// arithmetic (deferredTurningBin) where it defers.
[[nodiscard]] inline std::int32_t turningBin(double forwardX, double forwardY, double backwardX,
                                             double backwardY) noexcept {
    const std::int32_t sector = classifyTurningSector(forwardX, forwardY, backwardX, backwardY);
    return sector != kDeferredSector ? sector
                                     : deferredTurningBin(forwardX, forwardY, backwardX, backwardY);
}

}  // namespace salient
