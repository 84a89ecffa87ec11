// Whole descriptor arrays on every path the processor runs and over several threads, and blocks of
// rows from the tables, compared byte for byte with the literal loop on traced, random, extreme,
// collinear, tiny and very long contours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/descriptor_pool.hpp"
#include "support/traced_shapes.hpp"

namespace salient {

// Paths print as their names in failures (found by argument lookup, so beside the type).
void PrintTo(DescriptorKernel path, std::ostream* os) { *os << kernelName(path); }

namespace {

constexpr DescriptorKernel kEveryPath[] = {DescriptorKernel::kAuto, DescriptorKernel::kLiteral,
                                           DescriptorKernel::kPortable, DescriptorKernel::kAvx2,
                                           DescriptorKernel::kAvx512};
constexpr std::int32_t kThreadCounts[] = {1, 2, 3, 7};
constexpr std::size_t kLongContour = 8000;
constexpr auto kRow = static_cast<std::size_t>(kNumBins);
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The literal loop's values; a long contour's on four threads of the literal path, whose bytes
// the shorter rows hold to the one-thread loop's.
std::vector<double> literalValues(const Contour& contour) {
    std::vector<double> values(contour.size() * kRow);
    if (contour.size() > kLongContour) {
        if (!computeBeamDescriptors(contour, values, 4, DescriptorKernel::kLiteral)) {
            ADD_FAILURE() << "the pool stopped with no interruption check installed";
        }
    } else {
        computeBeamDescriptors(contour, values, DescriptorKernel::kLiteral);
    }
    return values;
}

// Empty when `actual` holds the bytes of `expected`, else the first row that differs, in hex.
std::string firstDifference(std::span<const double> expected, std::span<const double> actual,
                            std::size_t firstRow = 0) {
    if (expected.size() != actual.size()) return "sizes differ";
    if (expected.empty() ||
        std::memcmp(expected.data(), actual.data(), expected.size_bytes()) == 0) {
        return "";
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (std::memcmp(&expected[k], &actual[k], sizeof(double)) != 0) {
            std::ostringstream out;
            out << std::hexfloat << "row " << firstRow + k / kRow << ", bin " << k % kRow
                << ": literal " << expected[k] << ", got " << actual[k];
            return out.str();
        }
    }
    return "";
}

// ---- Contours
// ------------------------------------------------------------------------------------

Contour randomContour(std::uint32_t seed, std::size_t n, std::int32_t low, std::int32_t high) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> coordinate(low, high);
    Contour contour;
    for (std::size_t k = 0; k < n; ++k)
        contour.emplace_back(coordinate(random), coordinate(random));
    return contour;
}

Contour randomWalk(std::uint32_t seed, std::size_t n, std::int32_t step) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> move(-step, step);
    Contour contour{{0, 0}};
    while (contour.size() < n)
        contour.push_back(contour.back() + Point(move(random), move(random)));
    return contour;
}

// Coordinates within 3 of the int32 limits, so that neighbours differ by up to 2^32 - 1.
Contour nearTheLimits(std::uint32_t seed, std::size_t n) {
    std::mt19937 random(seed);
    const auto coordinate = [&] {
        const auto by = static_cast<std::int32_t>(random() % 4);
        return (random() & 1) != 0 ? kMin + by : kMax - by;
    };
    Contour contour;
    for (std::size_t k = 0; k < n; ++k) contour.emplace_back(coordinate(), coordinate());
    return contour;
}

// A point P with neighbours P + f and P + b, both inside the int32 range: P is placed as low as
// the differences allow.
struct Hard {
    std::int64_t fx, fy, bx, by;
};

Contour hardAngles(const std::vector<Hard>& angles, std::uint32_t seed) {
    std::mt19937 random(seed);
    Contour contour;
    const auto place = [](std::int64_t u, std::int64_t v) {
        return std::int64_t{kMin} - std::min({u, v, std::int64_t{0}});
    };
    for (const Hard& a : angles) {
        const std::int64_t px = place(a.fx, a.bx);
        const std::int64_t py = place(a.fy, a.by);
        const auto at = [&](std::int64_t dx, std::int64_t dy) {
            return Point(static_cast<std::int32_t>(px + dx), static_cast<std::int32_t>(py + dy));
        };
        contour.push_back(at(a.bx, a.by));
        contour.push_back(at(0, 0));
        contour.push_back(at(a.fx, a.fy));
        // A random point between triples, so that the larger offsets see other angles.
        contour.emplace_back(static_cast<std::int32_t>(random()),
                             static_cast<std::int32_t>(random()));
    }
    return contour;
}

// F - P = (N, 1), B - P = (N + 1, 1) with N near 2^32, turned by quarters: a full turn folded into
// bin 0 where the geometry says sector 11; and the integer angles closest to 30 and 60 degrees
// (from x^2 - 3y^2 = 1 and -2), at offset 1 of the point between them.
std::vector<Hard> hardAngleList() {
    constexpr std::int64_t kLimit = (std::int64_t{1} << 32) - 1;
    std::vector<Hard> list;
    for (const std::int64_t n : {kLimit - 1, kLimit - 2, kLimit - 1000, std::int64_t{1} << 31}) {
        list.push_back({n, 1, n + 1, 1});
        list.push_back({-1, n, -1, n + 1});
        list.push_back({-n, -1, -(n + 1), -1});
        list.push_back({1, -n, 1, -(n + 1)});
    }
    for (const std::int64_t norm : {1, -2}) {
        std::int64_t x = norm == 1 ? 2 : 1;
        std::int64_t y = 1;
        while (x <= kLimit) {
            list.push_back({1, 0, x, y});
            list.push_back({0, 1, -y, x});
            list.push_back({1, 0, y, x});
            list.push_back({x, y, 1, 0});
            list.push_back({-1, 0, -x, -y});
            const std::int64_t next = 2 * x + 3 * y;
            y = x + 2 * y;
            x = next;
        }
    }
    return list;
}

// A contour of n = 9,600 points (windowCount 4,800, h = 2,400) in which point 0's bin 3 holds only
// offset i = 4,765 (i - h = 2,365), whose weight is subnormal, not zero. Forward neighbours F lie
// on a parabola; each backward neighbour is its F times 8 + i as complex numbers (7.1 degrees on,
// bin 0), except at that offset, where it is F times -3 + 10i (106.7 degrees on, bin 3). The
// parabola keeps the other points' angles off the axes, where they would all be deferred.
Contour subnormalWeightAlone() {
    constexpr std::int32_t n = 9600;
    constexpr std::int32_t lonely = 2400 + 2365;
    Contour contour(static_cast<std::size_t>(n), Point(0, -5));
    contour[0] = {0, 0};
    for (std::int32_t i = 1; i < n / 2; ++i) {
        const Point f(i, i * i / 64);
        const Point turn = i == lonely ? Point(-3, 10) : Point(8, 1);
        contour[static_cast<std::size_t>(i)] = f;
        contour[static_cast<std::size_t>(n - i)] = {f.x * turn.x - f.y * turn.y,
                                                    f.x * turn.y + f.y * turn.x};
    }
    return contour;
}

// Straight runs, so that neighbours are exactly collinear over many offsets and the table of
// directions is read up to its edge and past it. Out-and-back lines along steps in every octant:
// k u for k = 0 .. 70 and back, every angle exactly 0 or 180 degrees (70 steps of (1, 0) cross
// |d| = 64, 65; steps like (2, 1) leave the table in x first). An octagon of 90 unit steps a side.
// Polygons whose edges run through every lattice point between random vertices: collinear runs
// in arbitrary directions, groups of four in which some lanes defer and others change bin.
Contour outAndBack(Point step, std::int32_t length) {
    Contour contour;
    for (std::int32_t k = 0; k <= length; ++k) contour.emplace_back(k * step.x, k * step.y);
    for (std::int32_t k = length - 1; k >= 1; --k) contour.emplace_back(k * step.x, k * step.y);
    return contour;
}

Contour latticePolygon(std::uint32_t seed, std::size_t vertices, std::int32_t radius) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> coordinate(-radius, radius);
    std::vector<Point> corners;
    for (std::size_t k = 0; k < vertices; ++k)
        corners.emplace_back(coordinate(random), coordinate(random));
    Contour contour;
    for (std::size_t k = 0; k < vertices; ++k) {
        const Point from = corners[k];
        const Point to = corners[(k + 1) % vertices];
        const std::int32_t g = std::max(1, std::gcd(to.x - from.x, to.y - from.y));
        const Point step((to.x - from.x) / g, (to.y - from.y) / g);
        for (std::int32_t t = 0; t < g; ++t)
            contour.push_back(from + Point(t * step.x, t * step.y));
    }
    return contour;
}

std::vector<Contour> collinearRuns() {
    std::vector<Contour> contours;
    const Point steps[] = {{1, 0}, {1, 1}, {2, 1}, {1, 2}, {3, -1}, {-1, 4}, {5, 3}};
    for (const Point step : steps) {
        Point turnedStep = step;
        for (int quarters = 0; quarters < 4; ++quarters) {
            contours.push_back(outAndBack(turnedStep, 70));
            turnedStep = {-turnedStep.y, turnedStep.x};
        }
    }
    Contour octagon;
    const Point sides[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    Point at(0, 0);
    for (const Point side : sides) {
        for (int k = 0; k < 90; ++k) {
            octagon.push_back(at);
            at += side;
        }
    }
    contours.push_back(octagon);
    contours.push_back(latticePolygon(61, 7, 40));
    contours.push_back(latticePolygon(62, 12, 70));
    contours.push_back(latticePolygon(63, 30, 300));
    return contours;
}

struct ContourRow {
    const char* name;
    std::vector<Contour> (*make)();
};

const ContourRow kContourRows[] = {
    {"Traced",
     [] {
         using testing::TracedShape;
         return std::vector<Contour>{
             testing::traceShape(TracedShape{.approxPoints = 200, .seed = 1}),
             testing::traceShape(TracedShape{.approxPoints = 900,
                                             .wobble = 0.3,
                                             .seed = 2,
                                             .startFraction = 0.37,
                                             .closeLoop = true}),
             testing::traceShape(TracedShape{.approxPoints = 2000,
                                             .wobble = 0.1,
                                             .seed = 3,
                                             .startFraction = 0.5,
                                             .repeatEvery = 7}),
             testing::walkBlob(testing::BlobWalk{.radius = 300.0,
                                                 .samples = 6000,
                                                 .wobble = 0.2,
                                                 .raggedEdge = true,
                                                 .centre = 2.1e9,
                                                 .seed = 4}),
         };
     }},
    {"Random",
     [] {
         return std::vector<Contour>{randomContour(11, 10, -1000, 1000),
                                     randomContour(12, 57, -3, 3),
                                     randomContour(13, 300, -1000, 1000),
                                     randomContour(14, 1001, -50, 50),
                                     randomWalk(15, 777, 2),
                                     randomWalk(16, 1500, 40)};
     }},
    {"NearTheInt32Limits",
     [] {
         return std::vector<Contour>{nearTheLimits(21, 17), nearTheLimits(22, 97),
                                     nearTheLimits(23, 640), randomContour(24, 211, kMin, kMax)};
     }},
    {"HardAngles",
     [] {
         const std::vector<Hard> list = hardAngleList();
         return std::vector<Contour>{
             hardAngles(list, 31),
             hardAngles(std::vector<Hard>(list.begin(), list.begin() + 4), 32),
             hardAngles({list[0]}, 33)};
     }},
    {"OneToNinePoints",
     [] {
         std::vector<Contour> contours;
         for (std::uint32_t n = 1; n <= 9; ++n) {
             contours.push_back(randomContour(40 + n, n, -5, 5));
             contours.push_back(randomContour(50 + n, n, kMin, kMax));
             contours.push_back(Contour(n, Point(7, -7)));
         }
         return contours;
     }},
    {"CollinearRuns", collinearRuns},
    {"SubnormalWeightAloneInABin", [] { return std::vector<Contour>{subnormalWeightAlone()}; }},
};

void PrintTo(const ContourRow& row, std::ostream* os) { *os << row.name; }

class DescriptorPaths : public ::testing::TestWithParam<ContourRow> {};

// Consecutive blocks of 1 to 11 rows from `start`, so that most begin off a multiple of 4 and 8,
// then the whole contour, its last row and a block of 5 from row 1.
std::vector<std::pair<std::int32_t, std::int32_t>> blocks(std::int32_t n) {
    std::vector<std::pair<std::int32_t, std::int32_t>> list;
    std::int32_t first = n > 1 ? 1 : 0;
    for (std::int32_t count = 1; first < n; count = count % 11 + 1) {
        const std::int32_t taken = std::min(count, n - first);
        list.emplace_back(first, taken);
        first += taken;
    }
    list.emplace_back(0, n);
    list.emplace_back(n - 1, 1);
    if (n > 6) list.emplace_back(1, 5);
    return list;
}

TEST_P(DescriptorPaths, EveryPathThreadCountAndBlockGivesTheLiteralBytes) {
    const std::vector<Contour> contours = GetParam().make();
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const Contour& contour = contours[c];
        SCOPED_TRACE("contour " + std::to_string(c) + " of " + std::to_string(contour.size()) +
                     " points");
        const std::vector<double> expected = literalValues(contour);
        const auto n = static_cast<std::int32_t>(contour.size());
        for (const DescriptorKernel path : kEveryPath) {
            if (!isKernelSupported(path))
                continue;  // named by DescriptorPaths.ProcessorRunsEveryPath
            // On a long contour the literal path would take the reference's time again for every
            // thread count and block; the shorter rows run it.
            if (path == DescriptorKernel::kLiteral && contour.size() > kLongContour) continue;
            SCOPED_TRACE(std::string("path ") + kernelName(path));
            std::vector<double> values(expected.size(), -1.0);
            computeBeamDescriptors(contour, values, path);
            EXPECT_EQ("", firstDifference(expected, values));
            for (const std::int32_t threads : kThreadCounts) {
                std::vector<double> threaded(expected.size(), -1.0);
                EXPECT_TRUE(computeBeamDescriptors(contour, threaded, threads, path));
                EXPECT_EQ("", firstDifference(expected, threaded)) << threads << " threads";
            }
            const BeamDescriptorTables tables(contour, path);
            EXPECT_EQ(n, tables.pointCount());
            EXPECT_EQ(resolveKernel(path), tables.kernel());
            for (const auto& [first, count] : blocks(n)) {
                std::vector<double> rows(static_cast<std::size_t>(count) * kRow, -1.0);
                tables.describeRows(first, count, rows);
                const std::span<const double> literal(
                    expected.data() + static_cast<std::size_t>(first) * kRow, rows.size());
                EXPECT_EQ("", firstDifference(literal, rows, static_cast<std::size_t>(first)))
                    << "rows " << first << " to " << first + count - 1;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contours, DescriptorPaths, ::testing::ValuesIn(kContourRows),
                         [](const auto& row) { return std::string(row.param.name); });

// The contour above is what it is meant to be: point 0's bin 3 is offset 4,765's subnormal weight
// over the sum, and the tables take every offset up to it and none of weight exactly 0.
TEST(DescriptorPaths, SubnormalWeightAloneInABinIsKept) {
    const Contour contour = subnormalWeightAlone();
    std::vector<double> row(kRow);
    computeBeamDescriptor(contour, 0, descriptorWindowCount(9600), row);
    EXPECT_GT(row[3], 0.0);
    EXPECT_LT(row[3], std::numeric_limits<double>::min());
    for (std::size_t b = 1; b < kRow; ++b) {
        if (b != 3) {
            EXPECT_EQ(0.0, row[b]) << "bin " << b;
        }
    }
    for (const DescriptorKernel path : kEveryPath) {
        if (!isKernelSupported(path) || path == DescriptorKernel::kLiteral) continue;
        const BeamDescriptorTables tables(contour, path);
        EXPECT_EQ(2400 + 2365, tables.offsetsPerPoint()) << kernelName(path);
    }
}

// What the programs run by default: the widest kernel the processor takes, AVX-512 over AVX2.
TEST(DescriptorPaths, AutoTakesTheWidestKernel) {
    const bool avx512 = isKernelSupported(DescriptorKernel::kAvx512);
    const bool avx2 = isKernelSupported(DescriptorKernel::kAvx2);
    EXPECT_TRUE(avx2 || !avx512) << "AVX-512 taken without AVX2";
    EXPECT_EQ(avx512 ? DescriptorKernel::kAvx512
                     : (avx2 ? DescriptorKernel::kAvx2 : DescriptorKernel::kPortable),
              resolveKernel(DescriptorKernel::kAuto));
}

TEST(DescriptorPaths, ProcessorRunsEveryPath) {
    EXPECT_TRUE(isKernelSupported(DescriptorKernel::kAuto));
    EXPECT_TRUE(isKernelSupported(DescriptorKernel::kLiteral));
    EXPECT_TRUE(isKernelSupported(DescriptorKernel::kPortable));
    std::string missing;
    for (const DescriptorKernel path : kEveryPath) {
        const DescriptorKernel resolved = resolveKernel(path);
        EXPECT_NE(resolved, DescriptorKernel::kAuto) << kernelName(path);
        EXPECT_TRUE(isKernelSupported(resolved)) << kernelName(path);
        if (isKernelSupported(path)) {
            if (path != DescriptorKernel::kAuto) {
                EXPECT_EQ(resolved, path);
            }
        } else {
            EXPECT_EQ(resolved, DescriptorKernel::kPortable) << kernelName(path);
            missing += std::string(missing.empty() ? "" : ", ") + kernelName(path);
        }
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "this processor does not run " << missing
                     << ": the tables compare only the paths it runs";
    }
}

}  // namespace
}  // namespace salient
