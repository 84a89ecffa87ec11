// The sector classifier against the literal bin: every small pair of differences, random pairs
// over the whole span, the span's corners, the integer angles closest to each 30-degree edge, the
// full turn that folds into bin 0, and exact axes; and the table of directions against atan2 and,
// across its edge, against the literal bin. Each group prints how many pairs the classifier
// decided and how many it left to the literal arithmetic.
#include "describe/turning_sector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "describe/beam_descriptor.hpp"

namespace salient {
namespace {

// The largest component a difference of two int32 coordinates can have.
constexpr std::int64_t kLimit = (std::int64_t{1} << 32) - 1;
constexpr std::int32_t kUnknownSector = -2;

struct Difference {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

std::string show(Difference v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}

// The product of two differences read as complex numbers: the angle of `a` turned by that of `b`.
Difference times(Difference a, Difference b) {
    return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}

// `v` turned by `quarters` times 90 degrees in the positive sense.
Difference turned(Difference v, int quarters) {
    for (int k = 0; k < (quarters & 3); ++k) v = {-v.y, v.x};
    return v;
}

bool fits(Difference v) {
    return v.x >= -kLimit && v.x <= kLimit && v.y >= -kLimit && v.y <= kLimit;
}

// Decided and deferred pairs, and the first pair that broke a rule.
struct Tally {
    std::int64_t decided = 0;
    std::int64_t deferred = 0;
    std::int64_t failures = 0;
    std::string firstFailure;

    void fail(Difference f, Difference b, const std::string& why) {
        if (failures++ == 0) {
            firstFailure = "F - P = " + show(f) + ", B - P = " + show(b) + ": " + why;
        }
    }

    void print(const std::string& what) const {
        std::cout << "[ sectors  ] " << what << ": " << decided << " decided, " << deferred
                  << " deferred\n";
    }
};

#define EXPECT_NO_FAILURE(tally) EXPECT_EQ(0, (tally).failures) << "first: " << (tally).firstFailure

// The bin as computeBeamDescriptor forms it from turningAngle, on a three-point contour placed so
// that both neighbours' coordinates fit an int32; nothing where the two spans cannot both fit.
std::optional<std::int32_t> todaysBin(Difference f, Difference b) {
    const auto place = [](std::int64_t u, std::int64_t v) -> std::optional<std::int64_t> {
        const std::int64_t low = std::min({u, v, std::int64_t{0}});
        const std::int64_t high = std::max({u, v, std::int64_t{0}});
        if (high - low > kLimit) return std::nullopt;
        return std::int64_t{std::numeric_limits<std::int32_t>::min()} - low;
    };
    const std::optional<std::int64_t> px = place(f.x, b.x);
    const std::optional<std::int64_t> py = place(f.y, b.y);
    if (!px || !py) return std::nullopt;
    const auto at = [&](Difference d) {
        return Point(static_cast<std::int32_t>(*px + d.x), static_cast<std::int32_t>(*py + d.y));
    };
    const Contour contour{at(b), at({}), at(f)};
    const auto bin =
        static_cast<std::int32_t>(static_cast<double>(kNumBins) * turningAngle(contour, 1, 1));
    return bin >= kNumBins ? 0 : bin;
}

// The classifier, turningBin and the literal bin on one pair: a decided sector is the literal bin
// (and `trueSector`, where the caller knows the geometry), turningBin is always the literal bin,
// and with `againstToday` the literal bin is the one computeBeamDescriptor forms.
void checkPair(Tally& tally, Difference f, Difference b, std::int32_t trueSector = kUnknownSector,
               bool againstToday = false) {
    const auto fx = static_cast<double>(f.x);
    const auto fy = static_cast<double>(f.y);
    const auto bx = static_cast<double>(b.x);
    const auto by = static_cast<double>(b.y);
    const std::int32_t literal = literalTurningBin(fx, fy, bx, by);
    const std::int32_t sector = classifyTurningSector(fx, fy, bx, by);
    const std::int32_t bin = turningBin(fx, fy, bx, by);
    if (literal < 0 || literal >= kNumBins) {
        tally.fail(f, b, "literal bin " + std::to_string(literal));
    }
    if (sector == kDeferredSector) {
        ++tally.deferred;
    } else {
        ++tally.decided;
        if (sector != literal) {
            tally.fail(
                f, b,
                "sector " + std::to_string(sector) + ", literal bin " + std::to_string(literal));
        } else if (trueSector != kUnknownSector && sector != trueSector) {
            tally.fail(f, b,
                       "sector " + std::to_string(sector) + ", the angle lies in sector " +
                           std::to_string(trueSector));
        }
    }
    if (bin != literal) {
        tally.fail(
            f, b, "turningBin " + std::to_string(bin) + ", literal bin " + std::to_string(literal));
    }
    if (againstToday) {
        const std::optional<std::int32_t> today = todaysBin(f, b);
        if (today && *today != literal) {
            tally.fail(f, b,
                       "literal bin " + std::to_string(literal) + ", turningAngle's bin " +
                           std::to_string(*today));
        }
    }
}

// ---- Every pair of differences with |dx|, |dy| <= 64 -------------------------------------------

constexpr std::int64_t kSmall = 64;
constexpr int kShards = 8;

class TurningSectorSmallPairs : public ::testing::TestWithParam<int> {};

// Shard s takes the forward x differences [-64 + 129 s / 8, -64 + 129 (s + 1) / 8).
TEST_P(TurningSectorSmallPairs, DecidedSectorsAndTurningBinsAreTheLiteralBins) {
    const int shard = GetParam();
    const std::int64_t span = 2 * kSmall + 1;
    const std::int64_t fromX = -kSmall + span * shard / kShards;
    const std::int64_t toX = -kSmall + span * (shard + 1) / kShards;
    Tally tally;
    for (std::int64_t fx = fromX; fx < toX; ++fx) {
        for (std::int64_t fy = -kSmall; fy <= kSmall; ++fy) {
            for (std::int64_t bx = -kSmall; bx <= kSmall; ++bx) {
                for (std::int64_t by = -kSmall; by <= kSmall; ++by) {
                    checkPair(tally, {fx, fy}, {bx, by});
                }
            }
        }
    }
    EXPECT_NO_FAILURE(tally);
    EXPECT_EQ(tally.decided + tally.deferred, (toX - fromX) * span * span * span);
    tally.print("|dx|, |dy| <= 64, forward x " + std::to_string(fromX) + " to " +
                std::to_string(toX - 1));
}

INSTANTIATE_TEST_SUITE_P(Shards, TurningSectorSmallPairs, ::testing::Range(0, kShards),
                         [](const auto& row) { return "Shard" + std::to_string(row.param); });

// ---- The whole span
// ------------------------------------------------------------------------------

// A component of magnitude below 2^bits, bits drawn evenly from 0 to 32 (so small and large
// differences come equally often), with a random sign.
std::int64_t randomComponent(std::mt19937_64& random) {
    const auto bits = static_cast<int>(random() % 33);
    const std::int64_t bound = bits == 32 ? kLimit : (std::int64_t{1} << bits) - 1;
    const auto magnitude =
        static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(bound + 1));
    return (random() & 1) != 0 ? -magnitude : magnitude;
}

std::int64_t uniformComponent(std::mt19937_64& random) {
    return std::uniform_int_distribution<std::int64_t>(-kLimit, kLimit)(random);
}

TEST(TurningSector, RandomPairsAcrossTheWholeSpan) {
    constexpr std::uint64_t kSeed = 0x5ec7019;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937_64 random(kSeed);
    Tally uniform;
    Tally mixed;
    Tally nearAxes;
    for (int k = 0; k < 400'000; ++k) {
        checkPair(uniform, {uniformComponent(random), uniformComponent(random)},
                  {uniformComponent(random), uniformComponent(random)}, kUnknownSector, true);
        checkPair(mixed, {randomComponent(random), randomComponent(random)},
                  {randomComponent(random), randomComponent(random)}, kUnknownSector, true);
        // Near 0, 90, 180 and 270 degrees: the forward difference turned by quarters, scaled, and
        // moved by a little.
        const Difference f{randomComponent(random) / 2, randomComponent(random) / 2};
        const Difference nudge{randomComponent(random) % 1024, randomComponent(random) % 1024};
        const Difference b = turned(f, static_cast<int>(random() % 4));
        const Difference near{b.x + nudge.x, b.y + nudge.y};
        if (fits(near)) checkPair(nearAxes, f, near, kUnknownSector, true);
    }
    EXPECT_NO_FAILURE(uniform);
    EXPECT_NO_FAILURE(mixed);
    EXPECT_NO_FAILURE(nearAxes);
    uniform.print("random pairs, components uniform over +-(2^32 - 1)");
    mixed.print("random pairs, component magnitudes 2^0 to 2^32");
    nearAxes.print("random pairs near 0, 90, 180 and 270 degrees");
}

// Every pair whose components come from the edges of the span and a few small values.
TEST(TurningSector, ComponentsAtTheLimitsOfTheSpan) {
    const std::int64_t values[] = {0,
                                   1,
                                   -1,
                                   2,
                                   -2,
                                   (std::int64_t{1} << 31) - 1,
                                   -(std::int64_t{1} << 31),
                                   kLimit - 1,
                                   -(kLimit - 1),
                                   kLimit,
                                   -kLimit};
    Tally tally;
    for (const std::int64_t fx : values) {
        for (const std::int64_t fy : values) {
            for (const std::int64_t bx : values) {
                for (const std::int64_t by : values)
                    checkPair(tally, {fx, fy}, {bx, by}, kUnknownSector, true);
            }
        }
    }
    EXPECT_NO_FAILURE(tally);
    tally.print("components from 0, +-1, +-2, 2^31 - 1, -2^31, +-(2^32 - 2), +-(2^32 - 1)");
}

// ---- The integer angles closest to 30 and 60 degrees -------------------------------------------

// The solutions of x^2 - 3y^2 = `norm` (1 or -2) from the smallest positive one, while x stays
// within the span: (x, y) lies just below 30 degrees for norm 1 and just above for -2, since
// y / x = sqrt((x^2 - norm) / 3) / x.
std::vector<Difference> pellSolutions(std::int64_t norm) {
    std::vector<Difference> solutions;
    Difference s = norm == 1 ? Difference{2, 1} : Difference{1, 1};
    while (s.x <= kLimit) {
        EXPECT_EQ(norm, s.x * s.x - 3 * s.y * s.y) << show(s);
        solutions.push_back(s);
        s = {2 * s.x + 3 * s.y, s.x + 2 * s.y};
    }
    return solutions;
}

// Forward differences F for a multiplier m such that F * m fits the span: along the axes up to
// the largest that fits, and random ones whose components are bounded by kLimit / (|m.x| + |m.y|).
std::vector<Difference> multiplicands(Difference m, std::mt19937_64& random) {
    std::vector<Difference> result;
    const std::int64_t alongAxis = kLimit / std::max(m.x, m.y);
    const std::int64_t bound = kLimit / (m.x + m.y);
    for (const std::int64_t a : {std::int64_t{1}, alongAxis}) {
        for (int quarters = 0; quarters < 4; ++quarters) result.push_back(turned({a, 0}, quarters));
    }
    for (int k = 0; k < 64; ++k) {
        const std::int64_t a = std::uniform_int_distribution<std::int64_t>(1, alongAxis)(random);
        result.push_back(turned({a, 0}, static_cast<int>(random() % 4)));
        if (bound >= 1) {
            std::uniform_int_distribution<std::int64_t> component(-bound, bound);
            const Difference f{component(random), component(random)};
            if (f.x != 0 || f.y != 0) result.push_back(f);
            result.push_back({bound * (k % 2 == 0 ? 1 : -1), bound * (k % 4 < 2 ? 1 : -1)});
        }
    }
    return result;
}

TEST(TurningSector, IntegerAnglesClosestToThirtyAndSixtyDegrees) {
    constexpr std::uint64_t kSeed = 0x3060;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937_64 random(kSeed);
    struct Family {
        const char* name;
        std::int64_t norm;
        bool swapped;         // (y, x): near 60 degrees instead of 30
        std::int32_t sector;  // the sector of the angle before it is turned by quarters
    };
    const Family families[] = {
        {"x^2 - 3y^2 = 1, just below 30 degrees", 1, false, 0},
        {"x^2 - 3y^2 = -2, just above 30 degrees", -2, false, 1},
        {"x^2 - 3y^2 = 1 swapped, just above 60 degrees", 1, true, 2},
        {"x^2 - 3y^2 = -2 swapped, just below 60 degrees", -2, true, 1},
    };
    Tally all;
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        Tally tally;
        const std::vector<Difference> solutions = pellSolutions(family.norm);
        EXPECT_GE(solutions.size(), 16U);
        for (const Difference& solution : solutions) {
            const Difference base = family.swapped ? Difference{solution.y, solution.x} : solution;
            for (int quarters = 0; quarters < 4; ++quarters) {
                const Difference m = turned(base, quarters);
                const std::int32_t sector = family.sector + 3 * quarters;
                for (const Difference& f : multiplicands(base, random)) {
                    const Difference b = times(f, m);
                    ASSERT_TRUE(fits(b)) << show(f) << " * " << show(m);
                    checkPair(tally, f, b, sector, true);
                    // From B back to F: the angle is a full turn less, in sector 11 - sector.
                    checkPair(tally, b, f, kNumBins - 1 - sector, true);
                }
            }
        }
        EXPECT_NO_FAILURE(tally);
        EXPECT_GT(tally.decided, 0);
        EXPECT_GT(tally.deferred, 0);
        tally.print(family.name);
        all.decided += tally.decided;
        all.deferred += tally.deferred;
    }
    all.print("every angle next to 30, 60, 120, ... 330 degrees");
}

// ---- The full turn, exact axes and zero differences -------------------------------------------

// F - P = (N, 1), B - P = (N + 1, 1): B lies a hair clockwise of F, so the angle is just short of a
// full turn (sector 11), but with N near 2^32 the literal difference is so small a negative number
// that adding 2 pi rounds to 2 pi exactly: bin 12, folded into 0. The classifier must defer.
TEST(TurningSector, FullTurnFoldedIntoBinZeroIsDeferred) {
    for (int quarters = 0; quarters < 4; ++quarters) {
        SCOPED_TRACE("turned by " + std::to_string(90 * quarters) + " degrees");
        const std::int64_t n = kLimit - 1;
        const Difference f = turned({n, 1}, quarters);
        const Difference b = turned({n + 1, 1}, quarters);
        const auto fx = static_cast<double>(f.x);
        const auto fy = static_cast<double>(f.y);
        const auto bx = static_cast<double>(b.x);
        const auto by = static_cast<double>(b.y);
        EXPECT_EQ(0, literalTurningBin(fx, fy, bx, by));
        EXPECT_EQ(kDeferredSector, classifyTurningSector(fx, fy, bx, by));
        EXPECT_EQ(0, turningBin(fx, fy, bx, by));
    }
    // The same shape at every scale: wherever the classifier decides, it says sector 11.
    Tally tally;
    for (int bits = 1; bits <= 32; ++bits) {
        for (std::int64_t step = 0; step < 64; ++step) {
            const std::int64_t n = std::max<std::int64_t>(
                1, std::min(kLimit - 1, (std::int64_t{1} << bits) - 1 - step));
            for (int quarters = 0; quarters < 4; ++quarters) {
                checkPair(tally, turned({n, 1}, quarters), turned({n + 1, 1}, quarters),
                          kNumBins - 1, true);
            }
        }
    }
    EXPECT_NO_FAILURE(tally);
    EXPECT_GT(tally.decided, 0);
    tally.print("(N, 1) to (N + 1, 1), N from 1 to 2^32 - 2");
}

// Collinear and perpendicular neighbours, and a neighbour on the point, always defer; the hand rows
// pin the literal bin where the arithmetic is exact.
TEST(TurningSector, ExactAxesAndZeroDifferencesDefer) {
    struct Row {
        Difference f;
        Difference b;
        std::int32_t bin;
    };
    const Row rows[] = {
        {{1, 0}, {1, 0}, 0},           {{1, 0}, {7, 0}, 0},  {{1, 0}, {0, 1}, 3},
        {{1, 0}, {-1, 0}, 6},          {{1, 0}, {0, -1}, 9}, {{0, 0}, {0, 0}, 0},
        {{0, 0}, {0, 1}, 3},           {{0, 1}, {0, 0}, 9},  {{0, 0}, {-5, 0}, 6},
        {{kLimit, 0}, {0, kLimit}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.f) + " to " + show(row.b));
        const auto fx = static_cast<double>(row.f.x);
        const auto fy = static_cast<double>(row.f.y);
        const auto bx = static_cast<double>(row.b.x);
        const auto by = static_cast<double>(row.b.y);
        EXPECT_EQ(row.bin, literalTurningBin(fx, fy, bx, by));
        EXPECT_EQ(kDeferredSector, classifyTurningSector(fx, fy, bx, by));
        EXPECT_EQ(row.bin, turningBin(fx, fy, bx, by));
    }

    constexpr std::uint64_t kSeed = 0x90;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937_64 random(kSeed);
    Tally tally;
    for (int k = 0; k < 20'000; ++k) {
        Difference f{randomComponent(random), randomComponent(random)};
        if (f.x == 0 && f.y == 0) f = {1, 0};
        const std::int64_t largest = std::max(f.x < 0 ? -f.x : f.x, f.y < 0 ? -f.y : f.y);
        const std::int64_t scale =
            std::uniform_int_distribution<std::int64_t>(1, kLimit / largest)(random);
        for (int quarters = 0; quarters < 4; ++quarters) {
            const Difference b = turned(times(f, {scale, 0}), quarters);
            for (const auto& [from, to] :
                 {std::pair{f, b}, std::pair{b, f}, std::pair{f, Difference{}},
                  std::pair{Difference{}, b}}) {
                const std::int64_t before = tally.decided;
                checkPair(tally, from, to, kUnknownSector, true);
                if (tally.decided != before) tally.fail(from, to, "decided, not deferred");
            }
        }
    }
    EXPECT_NO_FAILURE(tally);
    EXPECT_EQ(0, tally.decided);
    tally.print("exactly 0, 90, 180 and 270 degrees, and zero differences");
}

// ---- The table of directions ---------------------------------------------------------------

// Each entry is, byte for byte, what std::atan2 returns at run time for its place's arguments.
TEST(TurningDirectionTable, EveryEntryIsTheLibrarysAtan2) {
    const double* table = turningDirectionTable();
    EXPECT_EQ(table, turningDirectionTable());
    std::int64_t differences = 0;
    std::string first;
    for (std::int32_t dy = -kTabledDifference; dy <= kTabledDifference; ++dy) {
        for (std::int32_t dx = -kTabledDifference; dx <= kTabledDifference; ++dx) {
            const volatile double y = dy;
            const volatile double x = dx;
            const double expected = std::atan2(y, x);
            const double entry = table[static_cast<std::size_t>(dy + kTabledDifference) *
                                           static_cast<std::size_t>(kTableSide) +
                                       static_cast<std::size_t>(dx + kTabledDifference)];
            if (std::memcmp(&expected, &entry, sizeof entry) != 0 && differences++ == 0) {
                first = "atan2(" + std::to_string(dy) + ", " + std::to_string(dx) + ")";
            }
        }
    }
    EXPECT_EQ(0, differences) << "first: " << first;
}

// deferredTurningBin against the literal bin where the table's reach ends: components of 63 to
// 66 and far beyond, in pairs whose F or B alone crosses the edge, collinear neighbours in every
// direction at every scale around it, and random pairs mixing both sides. (Every pair within
// +-64 is held to the literal bin by TurningSectorSmallPairs, through turningBin.)
TEST(TurningDirectionTable, DeferredBinsAcrossTheTablesEdge) {
    const auto check = [](Tally& tally, Difference f, Difference b) {
        const auto fx = static_cast<double>(f.x);
        const auto fy = static_cast<double>(f.y);
        const auto bx = static_cast<double>(b.x);
        const auto by = static_cast<double>(b.y);
        const std::int32_t literal = literalTurningBin(fx, fy, bx, by);
        const std::int32_t deferred = deferredTurningBin(fx, fy, bx, by);
        ++(classifyTurningSector(fx, fy, bx, by) == kDeferredSector ? tally.deferred
                                                                    : tally.decided);
        if (deferred != literal) {
            tally.fail(f, b,
                       "deferredTurningBin " + std::to_string(deferred) + ", literal bin " +
                           std::to_string(literal));
        }
    };
    const std::int64_t values[] = {0,   1,  -1,  63,   -63,   64,     -64,    65,
                                   -65, 66, -66, 1000, -1000, kLimit, -kLimit};
    Tally edges;
    for (const std::int64_t fx : values) {
        for (const std::int64_t fy : values) {
            for (const std::int64_t bx : values) {
                for (const std::int64_t by : values) check(edges, {fx, fy}, {bx, by});
            }
        }
    }
    EXPECT_NO_FAILURE(edges);
    edges.print("components from 0, +-1, +-63 to +-66, +-1000, +-(2^32 - 1)");

    // Every primitive direction u with |u.x|, |u.y| <= 8, F = a u and B = b u for a, b from -70
    // to 70: exactly 0 and 180 degrees and a neighbour on the point, on both sides of the edge.
    Tally collinear;
    for (std::int64_t ux = -8; ux <= 8; ++ux) {
        for (std::int64_t uy = -8; uy <= 8; ++uy) {
            if (std::gcd(ux, uy) != 1) continue;
            for (std::int64_t a = -70; a <= 70; ++a) {
                for (std::int64_t b = -70; b <= 70; ++b) {
                    check(collinear, {a * ux, a * uy}, {b * ux, b * uy});
                }
            }
        }
    }
    EXPECT_NO_FAILURE(collinear);
    EXPECT_EQ(0, collinear.decided);
    collinear.print("collinear neighbours a u and b u, |u| <= 8, |a|, |b| <= 70");

    constexpr std::uint64_t kSeed = 0x6465;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937_64 random(kSeed);
    std::uniform_int_distribution<std::int64_t> near(-68, 68);
    Tally mixed;
    for (int k = 0; k < 200'000; ++k) {
        check(mixed, {near(random), near(random)}, {near(random), near(random)});
    }
    EXPECT_NO_FAILURE(mixed);
    mixed.print("random pairs with components within +-68");
}

}  // namespace
}  // namespace salient
