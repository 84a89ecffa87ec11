// Differential tests of the Douglas-Peucker approximation: every path the processor runs, against
// cv::approxPolyDP of the installed OpenCV and against each other, over a table of contour
// families crossed with precisions and open/closed; pinned vertex lists for a few small rows.
#include "contour/douglas_peucker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <mutex>
#include <opencv2/core.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/opencv_reference.hpp"
#include "support/traced_shapes.hpp"

namespace salient {

// Paths print as their names in failures (found by argument lookup, so beside the type).
void PrintTo(ApproximationKernel path, std::ostream* os) { *os << kernelName(path); }

namespace {

constexpr ApproximationKernel kEveryPath[] = {
    ApproximationKernel::kAuto, ApproximationKernel::kPortable, ApproximationKernel::kAvx2Wide,
    ApproximationKernel::kAvx2Narrow};

// The largest float whose double is below 1e30: the largest precision the tool's float accepts.
double largestFloatBelow1e30() {
    float f = 1e30f;
    while (static_cast<double>(f) >= 1e30) f = std::nextafter(f, 0.0f);
    return static_cast<double>(f);
}

// The precisions every family is approximated at: 0, the smallest float above 0, two everyday
// ones, one larger than any contour here, and the largest float below 1e30, each widened.
const std::vector<double>& tablePrecisions() {
    static const std::vector<double> precisions{
        0.0, static_cast<double>(std::numeric_limits<float>::denorm_min()),
        0.5, 2.5,
        1e6, largestFloatBelow1e30()};
    return precisions;
}

// Where OpenCV's two rules part: (100, 1) lies 1 from the line through (0, 0) and (10, 0), which
// the classic rule measures, but 90 beyond the end of that segment, which the later rule measures.
bool installedOpenCvMeasuresToTheLine() {
    static const bool line = testing::referenceApproxPolyDP({{0, 0}, {100, 1}, {10, 0}}, 2.5,
                                                            false) == Contour{{0, 0}, {10, 0}};
    return line;
}

std::string installedRuleDiffersMessage() {
    return std::string("the installed OpenCV ") + CV_VERSION +
           " keeps other vertices than the classic OpenCV 4.6 rule (distance to the line): its "
           "cv::approxPolyDP is no reference here, so this row compared the paths with each other "
           "and the pinned rows hold the reference";
}

// Vertex lists printed as their size and the first difference, not tens of thousands of points.
::testing::AssertionResult sameVertices(const Contour& actual, const Contour& expected) {
    std::size_t k = 0;
    while (k < actual.size() && k < expected.size() && actual[k] == expected[k]) ++k;
    if (k == actual.size() && k == expected.size()) return ::testing::AssertionSuccess();
    std::ostringstream at;
    at << actual.size() << " vertices where " << expected.size() << " were expected; first "
       << "difference at vertex " << k << ": ";
    if (k < actual.size())
        at << actual[k];
    else
        at << "none";
    at << " against ";
    if (k < expected.size())
        at << expected[k];
    else
        at << "none";
    return ::testing::AssertionFailure() << at.str();
}

::testing::AssertionResult samePositions(const std::vector<std::int32_t>& actual,
                                         const std::vector<std::int32_t>& expected) {
    std::size_t k = 0;
    while (k < actual.size() && k < expected.size() && actual[k] == expected[k]) ++k;
    if (k == actual.size() && k == expected.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.size() << " positions where " << expected.size()
           << " were expected; first difference at vertex " << k << ": "
           << (k < actual.size() ? std::to_string(actual[k]) : "none") << " against "
           << (k < expected.size() ? std::to_string(expected[k]) : "none");
}

// What any answer must satisfy: each position names the contour point its vertex is, and an open
// curve's positions rise from 0 (to its last point, when its ends differ).
::testing::AssertionResult positionsMapBack(const Contour& contour, const Approximation& result,
                                            bool closed) {
    if (result.positions.size() != result.vertices.size()) {
        return ::testing::AssertionFailure() << result.positions.size() << " positions for "
                                             << result.vertices.size() << " vertices";
    }
    const auto n = static_cast<std::int64_t>(contour.size());
    for (std::size_t k = 0; k < result.positions.size(); ++k) {
        const std::int32_t at = result.positions[k];
        if (at < 0 || at >= n) {
            return ::testing::AssertionFailure()
                   << "vertex " << k << " has position " << at << " outside the " << n << " points";
        }
        if (contour[static_cast<std::size_t>(at)] != result.vertices[k]) {
            return ::testing::AssertionFailure()
                   << "vertex " << k << " is " << result.vertices[k] << " but position " << at
                   << " holds " << contour[static_cast<std::size_t>(at)];
        }
        if (!closed && k > 0 && at <= result.positions[k - 1]) {
            return ::testing::AssertionFailure() << "open curve: position " << at << " of vertex "
                                                 << k << " after " << result.positions[k - 1];
        }
    }
    if (!closed && !result.positions.empty()) {
        if (result.positions.front() != 0) {
            return ::testing::AssertionFailure()
                   << "open curve starts at position " << result.positions.front();
        }
        if (contour.front() != contour.back() && result.positions.back() != n - 1) {
            return ::testing::AssertionFailure() << "open curve with distinct ends stops at "
                                                 << result.positions.back() << " of " << n;
        }
    }
    return ::testing::AssertionSuccess();
}

// Ends the process, naming the call, when an approximation has not returned within kCallBudget
// (every call here takes milliseconds): a split that never ends would otherwise hang the test
// while its slice stack grows without bound.
class CallWatchdog {
public:
    static constexpr std::chrono::seconds kCallBudget{2};

    static CallWatchdog& instance() {
        static CallWatchdog* const watchdog =
            new CallWatchdog;  // never destroyed: its thread runs on
        return *watchdog;
    }

    void arm(std::string call) {
        const std::lock_guard lock(mutex_);
        call_ = std::move(call);
        deadline_ = std::chrono::steady_clock::now() + kCallBudget;
        armed_ = true;
    }

    void disarm() {
        const std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    CallWatchdog() {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::lock_guard lock(mutex_);
                if (armed_ && std::chrono::steady_clock::now() > deadline_) {
                    std::fprintf(stderr, "approximatePolyline has not returned after %lld s: %s\n",
                                 static_cast<long long>(kCallBudget.count()), call_.c_str());
                    std::fflush(stderr);
                    std::_Exit(EXIT_FAILURE);
                }
            }
        }).detach();
    }

    std::mutex mutex_;
    std::string call_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
};

// approximatePolyline under the watchdog; `workspace` may be null (the overload without one).
ApproximationStatus guardedApproximatePolyline(const Contour& contour, double precision,
                                               const ApproximationOptions& options,
                                               Approximation& out,
                                               ApproximationWorkspace* workspace) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream call;
    call << (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "")
         << ", " << contour.size() << " points, precision " << std::setprecision(17) << precision
         << (options.closed ? ", closed" : ", open") << ", path " << kernelName(options.kernel);
    CallWatchdog::instance().arm(call.str());
    const ApproximationStatus status =
        workspace != nullptr ? approximatePolyline(contour, precision, options, out, *workspace)
                             : approximatePolyline(contour, precision, options, out);
    CallWatchdog::instance().disarm();
    return status;
}

Approximation approximate(const Contour& contour, double precision, bool closed,
                          ApproximationKernel path) {
    Approximation result;
    EXPECT_EQ(guardedApproximatePolyline(contour, precision, {.closed = closed, .kernel = path},
                                         result, nullptr),
              ApproximationStatus::kOk);
    return result;
}

// Every path the processor runs gives the portable path's vertices and positions, the portable
// path's positions map back, and, given `expected`, every path's vertices are those.
void expectEveryPathAgrees(const Contour& contour, double precision, bool closed,
                           const Contour* expected) {
    const Approximation portable =
        approximate(contour, precision, closed, ApproximationKernel::kPortable);
    EXPECT_TRUE(positionsMapBack(contour, portable, closed)) << "portable path";
    for (const ApproximationKernel path : kEveryPath) {
        if (!isKernelSupported(path)) continue;  // named by DouglasPeuckerPaths
        SCOPED_TRACE(std::string("path ") + kernelName(path));
        const Approximation result = approximate(contour, precision, closed, path);
        if (expected != nullptr) {
            EXPECT_TRUE(sameVertices(result.vertices, *expected));
        }
        if (path == ApproximationKernel::kPortable) continue;
        EXPECT_TRUE(sameVertices(result.vertices, portable.vertices)) << "against portable";
        EXPECT_TRUE(samePositions(result.positions, portable.positions)) << "against portable";
    }
}

// ---- Contour families ------------------------------------------------------------------------

Contour blob(std::uint32_t seed, int points, double startFraction, bool closeLoop = false,
             int repeatEvery = 0, double wobble = 0.15) {
    testing::TracedShape shape;
    shape.seed = seed;
    shape.approxPoints = points;
    shape.startFraction = startFraction;
    shape.closeLoop = closeLoop;
    shape.repeatEvery = repeatEvery;
    shape.wobble = wobble;
    return testing::traceShape(shape);
}

// Walks 8-connected pixel steps from the contour's last point to `target`.
void stepTo(Contour& contour, Point target) {
    while (contour.back() != target) {
        Point next = contour.back();
        next.x += (target.x > next.x) - (target.x < next.x);
        next.y += (target.y > next.y) - (target.y < next.y);
        contour.push_back(next);
    }
}

// A spiral r = growth * angle / (2 pi) about `centre`, sampled every `spacing` along the curve
// and rounded; with spacing 1 the samples are joined by pixel steps (a digital spiral).
Contour spiral(double turns, double growth, double spacing, Point centre) {
    Contour contour{centre};
    double angle = 0.0;
    const double end = turns * 6.283185307179586;
    while (angle < end) {
        const double r = growth * angle / 6.283185307179586;
        angle += spacing / std::max(r, 1.0);
        const double rNext = growth * angle / 6.283185307179586;
        const Point p{centre.x + static_cast<std::int32_t>(std::lround(rNext * std::cos(angle))),
                      centre.y + static_cast<std::int32_t>(std::lround(rNext * std::sin(angle)))};
        if (spacing <= 1.0) {
            stepTo(contour, p);
        } else if (p != contour.back()) {
            contour.push_back(p);
        }
    }
    return contour;
}

// Steps drawn uniformly from [-maxStep, maxStep] on each axis, zero steps (repeats) included.
Contour randomWalk(std::uint32_t seed, int points, int maxStep) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-maxStep, maxStep);
    Contour contour{{0, 0}};
    while (static_cast<int>(contour.size()) < points) {
        contour.push_back(contour.back() + Point{step(random), step(random)});
    }
    return contour;
}

// A pixel line from `from` to `to` and back, so every point but the far end repeats.
Contour outAndBack(Point from, Point to) {
    Contour contour{from};
    stepTo(contour, to);
    stepTo(contour, from);
    return contour;
}

Contour eachRepeated(const Contour& contour, int times) {
    Contour out;
    for (const Point p : contour) out.insert(out.end(), static_cast<std::size_t>(times), p);
    return out;
}

// Random points in [minX, maxX] x [minY, maxY], the four corners among them so that the spread
// along each axis is exactly maxX - minX and maxY - minY.
Contour boxed(std::uint32_t seed, int points, std::int32_t minX, std::int32_t maxX,
              std::int32_t minY, std::int32_t maxY) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> x(minX, maxX);
    std::uniform_int_distribution<std::int32_t> y(minY, maxY);
    Contour contour;
    for (int i = 0; i < points; ++i) contour.push_back({x(random), y(random)});
    const std::size_t n = contour.size();
    contour[n / 5] = {minX, minY};
    contour[2 * n / 5] = {maxX, minY};
    contour[3 * n / 5] = {maxX, maxY};
    contour[4 * n / 5] = {minX, maxY};
    return contour;
}

// Points along the line from `from` to `to` (in 64-bit arithmetic, rounded), each moved by up to
// `jitter` on each axis but kept inside the int32 range: nearly collinear triples with coordinate
// differences as large as the ends allow.
Contour nearlyStraight(std::uint32_t seed, int points, Point from, Point to, int jitter) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> offset(-jitter, jitter);
    Contour contour;
    for (int i = 0; i < points; ++i) {
        const double t = static_cast<double>(i) / (points - 1);
        const auto along = [&](std::int32_t a, std::int32_t b) {
            const double v =
                static_cast<double>(a) + t * (static_cast<double>(b) - a) + offset(random);
            return static_cast<std::int32_t>(std::clamp(
                std::round(v), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        };
        contour.push_back({along(from.x, to.x), along(from.y, to.y)});
    }
    contour.front() = from;
    contour.back() = to;
    return contour;
}

// Points on the diagonal at random multiples of `spacing`, each moved by up to 3 on each axis:
// neighbouring vertices are nearly collinear and far apart, so the clean-up's 32-bit inner
// products (p - a).(b - p) wrap.
Contour wrappingInnerProducts(std::uint32_t seed, int points, std::int32_t spacing, int steps) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> multiple(0, steps);
    std::uniform_int_distribution<int> offset(-3, 3);
    Contour contour;
    for (int i = 0; i < points; ++i) {
        const std::int32_t s = multiple(random) * spacing;
        contour.push_back({s + offset(random), s + offset(random)});
    }
    return contour;
}

// x advances by `stepX` per point and y walks by up to 8: a spread of (points - 1) * stepX along
// x, reached in small steps.
Contour smallStepsAcross(std::uint32_t seed, int points, int stepX) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> dy(-8, 8);
    Contour contour{{0, 0}};
    for (int i = 1; i < points; ++i) {
        contour.push_back({i * stepX, contour.back().y + dy(random)});
    }
    return contour;
}

// Points near the line from (0, 0) to (32768, 1243): a direction whose x difference is one past
// what 16 bits hold, where a wrapped direction picks another split and, at precision 2.5, keeps
// other vertices.
Contour directionJustPastTheNarrowLimit() {
    return {{0, 0},        {1365, 49},    {2730, 108},   {4096, 154},   {5461, 203},
            {6826, 253},   {8192, 305},   {9557, 369},   {10922, 420},  {12288, 460},
            {13653, 524},  {15018, 570},  {16384, 625},  {17749, 671},  {19114, 723},
            {20480, 782},  {21845, 825},  {23210, 881},  {24576, 931},  {25941, 986},
            {27306, 1037}, {28672, 1085}, {30037, 1138}, {31402, 1193}, {32768, 1243}};
}

struct Family {
    std::string name;
    std::function<Contour()> make;  // made in the test, not at registration
};

void PrintTo(const Family& row, std::ostream* os) { *os << row.name; }

std::vector<Family> families() {
    return {
        // Pixel-traced blobs: several seeds, start points and sizes.
        {"BlobSeed1N1500", [] { return blob(1, 1500, 0.0); }},
        {"BlobSeed3N40Start50", [] { return blob(3, 40, 0.5); }},
        {"BlobSeed7N1500Start37FirstEqualsLast", [] { return blob(7, 1500, 0.37, true); }},
        {"BlobSeed42N20000Start81", [] { return blob(42, 20000, 0.81); }},
        {"BlobSeed5N20000Start25FirstEqualsLastWobbly",
         [] { return blob(5, 20000, 0.25, true, 0, 0.4); }},
        {"BlobSeed11N5000Start60RepeatEvery3", [] { return blob(11, 5000, 0.6, false, 3); }},
        // Digital spirals, and a sampled one whose spread passes the narrow limit in short steps.
        {"DigitalSpiralFiveTurns",
         [] {
             return spiral(5.0, 20.0, 1.0, {-40, 17});
         }},
        {"DigitalSpiralTwentyFiveTurns",
         [] {
             return spiral(25.0, 8.0, 1.0, {0, 0});
         }},
        {"SampledSpiralSpread40000",
         [] {
             return spiral(4.0, 5000.0, 97.0, {100, -100});
         }},
        // Random walks.
        {"RandomWalkSeed1UnitSteps", [] { return randomWalk(1, 3000, 1); }},
        {"RandomWalkSeed2Steps50", [] { return randomWalk(2, 3000, 50); }},
        {"RandomWalkSeed3Steps20000", [] { return randomWalk(3, 500, 20000); }},
        // Points that repeat.
        {"OutAndBackDiagonal",
         [] {
             return outAndBack({0, 0}, {37, 11});
         }},
        {"OutAndBackAlongAnAxis",
         [] {
             return outAndBack({5, 5}, {5, 60});
         }},
        {"OutAndBackLong",
         [] {
             return outAndBack({-300, 20}, {700, 353});
         }},
        {"EachPointThrice", [] { return eachRepeated(blob(13, 300, 0.2), 3); }},
        {"EachPointFourTimesSpiral", [] { return eachRepeated(spiral(3.0, 10.0, 1.0, {}), 4); }},
        {"AllPointsEqual",
         [] {
             return Contour(100, Point{5, -3});
         }},
        // Tiny contours.
        {"OnePoint",
         [] {
             return Contour{{7, 8}};
         }},
        {"TwoPoints",
         [] {
             return Contour{{0, 0}, {5, 3}};
         }},
        {"TwoEqualPoints",
         [] {
             return Contour{{4, 4}, {4, 4}};
         }},
        {"ThreePoints",
         [] {
             return Contour{{0, 0}, {4, 3}, {8, 0}};
         }},
        {"ThreeCollinearPoints",
         [] {
             return Contour{{0, 0}, {4, 4}, {8, 8}};
         }},
        {"ThreePointsFirstEqualsLast",
         [] {
             return Contour{{0, 0}, {5, 5}, {0, 0}};
         }},
        {"FourPointsSplitFromTheLastPosition",
         [] {
             return Contour{{1, 1}, {3, 0}, {0, 1}, {2, 2}};
         }},
        {"SquareFirstEqualsLast",
         [] {
             return Contour{{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}};
         }},
        // At the spread limit (2147483647 along an axis), where differences just fit 32 bits.
        {"SpreadLimitNegativeX", [] { return boxed(21, 300, INT32_MIN, -1, -50, 50); }},
        {"SpreadLimitPositiveY", [] { return boxed(22, 300, -50, 50, 0, INT32_MAX); }},
        {"SpreadLimitBothAxes", [] { return boxed(23, 300, INT32_MIN, -1, 0, INT32_MAX); }},
        {"SpreadLimitNearlyStraight",
         [] {
             return nearlyStraight(24, 400, {INT32_MIN, 0}, {-1, INT32_MAX}, 3);
         }},
        // Big nearly collinear vertices, where the clean-up's inner products wrap.
        {"WrappingInnerProductsFewPoints", [] { return wrappingInnerProducts(31, 12, 60000, 4); }},
        {"WrappingInnerProductsManyPoints",
         [] { return wrappingInnerProducts(32, 3000, 70001, 12); }},
        {"WrappingInnerProductsWidelySpaced",
         [] { return wrappingInnerProducts(33, 200, 1000003, 40); }},
        // Either side of the narrow search's limit.
        {"NarrowLimitSpread32767", [] { return boxed(41, 500, 0, 32767, 0, 32767); }},
        {"NarrowLimitSpread32768", [] { return boxed(42, 500, 0, 32768, 0, 32768); }},
        {"NarrowLimitCentredSpread32767",
         [] { return boxed(43, 500, -16384, 16383, -16384, 16383); }},
        {"NarrowLimitCentredSpread32768",
         [] { return boxed(44, 500, -16384, 16384, -16383, 16384); }},
        {"NarrowLimitSpread32768AlongXOnly", [] { return boxed(45, 500, 0, 32768, 0, 100); }},
        {"NarrowLimitNearlyStraight32767",
         [] {
             return nearlyStraight(46, 2000, {0, 0}, {32767, 32767}, 2);
         }},
        {"NarrowLimitSmallStepsSpread32768", [] { return smallStepsAcross(47, 2049, 16); }},
        {"NarrowLimitDirection32768", [] { return directionJustPastTheNarrowLimit(); }},
        {"EvenStepsOf1000", [] { return smallStepsAcross(48, 400, 1000); }},
        // Beyond the spread limit: 32-bit differences wrap, in OpenCV as here.
        {"BeyondSpreadLimitRandom",
         [] { return boxed(51, 300, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX); }},
        {"BeyondSpreadLimitNearlyStraight",
         [] {
             return nearlyStraight(52, 400, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, 3);
         }},
        {"BeyondSpreadLimitTwoClusters",
         [] {
             Contour contour = blob(53, 200, 0.0);
             for (Point& p : contour) p.x += INT32_MIN + 10000;
             Contour far = blob(54, 200, 0.5);
             for (Point& p : far) p.x += INT32_MAX - 10000;
             contour.insert(contour.end(), far.begin(), far.end());
             return contour;
         }},
    };
}

class DouglasPeuckerFamilies : public ::testing::TestWithParam<Family> {};

TEST_P(DouglasPeuckerFamilies, EveryPathGivesTheVerticesOfOpenCv) {
    const Contour contour = GetParam().make();
    const bool compareWithOpenCv = installedOpenCvMeasuresToTheLine();
    for (const bool closed : {false, true}) {
        for (const double precision : tablePrecisions()) {
            std::ostringstream row;
            row << GetParam().name << " (" << contour.size() << " points), precision "
                << std::setprecision(17) << precision << ", " << (closed ? "closed" : "open");
            SCOPED_TRACE(row.str());
            if (compareWithOpenCv) {
                const Contour expected = testing::referenceApproxPolyDP(contour, precision, closed);
                expectEveryPathAgrees(contour, precision, closed, &expected);
            } else {
                expectEveryPathAgrees(contour, precision, closed, nullptr);
            }
        }
    }
    if (!compareWithOpenCv) GTEST_SKIP() << installedRuleDiffersMessage();
}

INSTANTIATE_TEST_SUITE_P(Table, DouglasPeuckerFamilies, ::testing::ValuesIn(families()),
                         [](const auto& row) { return row.param.name; });

// ---- Many small contours --------------------------------------------------------------------

// A shape of every size from 1 to 64 points, the sizes segmentation leaves by the thousand, where
// every search is a few blocks of lanes or fewer and ties between lanes are common.
struct SmallShape {
    std::string name;
    std::function<Contour(int points, std::uint32_t seed)> make;
};

void PrintTo(const SmallShape& row, std::ostream* os) { *os << row.name; }

// Random points in a square of `side` pixels from (originX, originY): in a small square most
// distances repeat, and many points do.
Contour randomInSquare(int points, std::uint32_t seed, std::int64_t originX, std::int64_t originY,
                       std::int64_t side) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> offset(0, side - 1);
    Contour contour;
    for (int i = 0; i < points; ++i) {
        const std::int64_t x = originX + offset(random);
        contour.push_back(
            {static_cast<std::int32_t>(x), static_cast<std::int32_t>(originY + offset(random))});
    }
    return contour;
}

std::vector<SmallShape> smallShapes() {
    return {
        {"TracedBlobs",
         [](int points, std::uint32_t seed) {
             Contour contour = blob(seed, std::max(points, 8), (seed % 7) / 7.0);
             contour.resize(std::min(contour.size(), static_cast<std::size_t>(points)));
             return contour;
         }},
        {"TracedBlobsFirstEqualsLast",
         [](int points, std::uint32_t seed) {
             Contour contour = blob(seed, std::max(points, 8), 0.3);
             contour.resize(std::min(contour.size(), static_cast<std::size_t>(points)));
             contour.back() = contour.front();
             return contour;
         }},
        {"RandomInA4PixelSquare",
         [](int points, std::uint32_t seed) { return randomInSquare(points, seed, -2, 7, 4); }},
        {"RandomInA40PixelSquare",
         [](int points, std::uint32_t seed) { return randomInSquare(points, seed, 100, -50, 40); }},
        {"RandomWalkUnitSteps",
         [](int points, std::uint32_t seed) { return randomWalk(seed, points, 1); }},
        {"Collinear",
         [](int points, std::uint32_t) {
             Contour contour;
             for (int i = 0; i < points; ++i) contour.push_back({3 * i - 20, i + 4});
             return contour;
         }},
        {"CollinearOutAndBack",
         [](int points, std::uint32_t) {
             Contour contour;
             for (int i = 0; i < points; ++i) {
                 const int along = i <= points / 2 ? i : points - i;
                 contour.push_back({along, 2 * along});
             }
             return contour;
         }},
        {"EachPointTwice",
         [](int points, std::uint32_t seed) {
             Contour contour = eachRepeated(blob(seed, std::max(points / 2, 8), 0.6), 2);
             contour.resize(std::min(contour.size(), static_cast<std::size_t>(points)));
             return contour;
         }},
        {"AllEqual",
         [](int points, std::uint32_t) {
             return Contour(static_cast<std::size_t>(points), Point{-4, 9});
         }},
        // Spreads at and past the narrow search's reach, and past the 32-bit differences.
        {"RandomSpread32767",
         [](int points, std::uint32_t seed) {
             return randomInSquare(points, seed, -16384, -16384, 32768);
         }},
        {"RandomSpread32768",
         [](int points, std::uint32_t seed) {
             return randomInSquare(points, seed, -16384, -16384, 32769);
         }},
        {"RandomBeyondSpreadLimit",
         [](int points, std::uint32_t seed) {
             return randomInSquare(points, seed, INT32_MIN, INT32_MIN, std::int64_t{1} << 32);
         }},
    };
}

class DouglasPeuckerSmallContours : public ::testing::TestWithParam<SmallShape> {};

TEST_P(DouglasPeuckerSmallContours, EveryPathGivesTheVerticesOfOpenCv) {
    const bool compareWithOpenCv = installedOpenCvMeasuresToTheLine();
    for (int points = 1; points <= 64; ++points) {
        const Contour contour = GetParam().make(points, static_cast<std::uint32_t>(points));
        for (const bool closed : {false, true}) {
            for (const double precision : {0.0, 0.5, 1.0, 2.5, 1e6}) {
                std::ostringstream row;
                row << GetParam().name << " (" << contour.size() << " points, seed " << points
                    << "), precision " << precision << ", " << (closed ? "closed" : "open");
                SCOPED_TRACE(row.str());
                if (compareWithOpenCv) {
                    const Contour expected =
                        testing::referenceApproxPolyDP(contour, precision, closed);
                    expectEveryPathAgrees(contour, precision, closed, &expected);
                } else {
                    expectEveryPathAgrees(contour, precision, closed, nullptr);
                }
            }
        }
    }
    if (!compareWithOpenCv) GTEST_SKIP() << installedRuleDiffersMessage();
}

INSTANTIATE_TEST_SUITE_P(Table, DouglasPeuckerSmallContours, ::testing::ValuesIn(smallShapes()),
                         [](const auto& row) { return row.param.name; });

// ---- Pinned rows -----------------------------------------------------------------------------

// Vertices of the classic rule (OpenCV 4.6's cv::approxPolyDP), written out so that they hold
// whichever OpenCV is installed.
struct PinnedCase {
    const char* name;
    Contour contour;
    double precision;
    bool closed;
    Contour expected;
};

void PrintTo(const PinnedCase& row, std::ostream* os) { *os << row.name; }

// A circle of radius 5 traced 8-connected, starting at (5, 0).
const Contour kPixelCircle{{5, 0},   {5, 1},   {5, 2},   {4, 2},   {4, 3},   {4, 4},   {3, 4},
                           {2, 4},   {2, 5},   {1, 5},   {0, 5},   {-1, 5},  {-2, 5},  {-2, 4},
                           {-3, 4},  {-4, 4},  {-4, 3},  {-4, 2},  {-5, 2},  {-5, 1},  {-5, 0},
                           {-5, -1}, {-5, -2}, {-4, -2}, {-4, -3}, {-4, -4}, {-3, -4}, {-2, -4},
                           {-2, -5}, {-1, -5}, {0, -5},  {1, -5},  {2, -5},  {2, -4},  {3, -4},
                           {4, -4},  {4, -3},  {4, -2},  {5, -2},  {5, -1}};

std::vector<PinnedCase> pinnedCases() {
    return {
        {"BeyondTheSegmentEndOpen", {{0, 0}, {100, 1}, {10, 0}}, 2.5, false, {{0, 0}, {10, 0}}},
        {"BeyondTheSegmentEndClosed",
         {{0, 0}, {10, 0}, {100, 1}, {50, -1}},
         2.5,
         true,
         {{0, 0}, {100, 1}}},
        {"PixelCircleOpen", kPixelCircle, 0.5, false, {{5, 0},   {4, 4},   {2, 4},   {2, 5},
                                                       {-2, 5},  {-2, 4},  {-4, 4},  {-4, 2},
                                                       {-5, 2},  {-5, -2}, {-4, -2}, {-4, -4},
                                                       {-2, -4}, {-2, -5}, {2, -5},  {2, -4},
                                                       {4, -4},  {4, -2},  {5, -2},  {5, -1}}},
        {"PixelCircleClosed", kPixelCircle, 2.5, true, {{4, -4}, {4, 4}, {-4, 4}, {-4, -4}}},
        {"PixelCircleClosedPrecisionZero",
         kPixelCircle,
         0.0,
         true,
         {{4, -4},  {4, -2},  {5, -2},  {5, 2},   {4, 2},  {4, 4},  {2, 4},
          {2, 5},   {-2, 5},  {-2, 4},  {-4, 4},  {-4, 2}, {-5, 2}, {-5, -2},
          {-4, -2}, {-4, -4}, {-2, -4}, {-2, -5}, {2, -5}, {2, -4}}},
        // The clean-up's inner product wraps to a negative value here; exact ones would keep
        // (72386, 72388) and (-1, 1) out or in differently.
        {"WrappedInnerProductOpen",
         {{144775, 144777}, {72386, 72388}, {-1, 1}, {289547, 289549}, {144773, 144771}},
         0.5,
         false,
         {{144775, 144777}, {289547, 289549}, {144773, 144771}}},
        {"WrappedInnerProductClosed",
         {{172796, 172798}, {-2, 0}, {345590, 345593}, {0, 1}},
         0.5,
         true,
         {{345590, 345593}, {172796, 172798}, {-2, 0}}},
        {"SpreadLimitClosed",
         {{INT32_MIN, 0}, {-1, 5}, {-1073741824, 1000000}, {INT32_MIN + 7, 3}, {-5, -2}},
         2.5,
         true,
         {{INT32_MIN, 0}, {-1, 5}, {-1073741824, 1000000}, {INT32_MIN + 7, 3}, {-5, -2}}},
        {"BeyondTheSpreadLimitOpen",
         {{INT32_MIN, 0}, {INT32_MAX, 1}, {0, 3}, {INT32_MAX - 2, -4}},
         2.5,
         false,
         {{INT32_MIN, 0}, {0, 3}, {INT32_MAX - 2, -4}}},
        {"NarrowLimitClosed",
         {{0, 0}, {32767, 1}, {32767, 32767}, {1, 32766}, {16000, 16001}},
         2.5,
         true,
         {{0, 0}, {32767, 1}, {32767, 32767}, {1, 32766}, {16000, 16001}}},
        {"OutAndBackOpen",
         {{0, 0},
          {1, 0},
          {2, 1},
          {3, 1},
          {4, 1},
          {5, 2},
          {6, 2},
          {5, 2},
          {4, 1},
          {3, 1},
          {2, 1},
          {1, 0},
          {0, 0}},
         0.5,
         false,
         {{0, 0}, {6, 2}}},
        {"EachPointTwiceOpen",
         {{0, 0}, {0, 0}, {3, 1}, {3, 1}, {6, 0}, {6, 0}, {4, 4}, {4, 4}},
         0.5,
         false,
         {{0, 0}, {3, 1}, {6, 0}, {4, 4}}},
        {"FirstEqualsLastOpen",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         0.5,
         false,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"AllPointsEqualClosed", Contour(5, Point{2, -3}), 0.0, true, {{2, -3}}},
        // Closed: the slice from the last position (3) round to position 1 holds position 0 only.
        {"ClosedSliceFromTheLastPosition",
         {{1, 1}, {3, 0}, {0, 1}, {2, 2}},
         0.0,
         true,
         {{0, 1}, {2, 2}, {1, 1}, {3, 0}}},
    };
}

class DouglasPeuckerPinned : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(DouglasPeuckerPinned, EveryPathGivesThePinnedVertices) {
    const PinnedCase& row = GetParam();
    expectEveryPathAgrees(row.contour, row.precision, row.closed, &row.expected);
    // Where the installed OpenCV has the classic rule, it confirms the pinned vertices.
    if (installedOpenCvMeasuresToTheLine()) {
        EXPECT_TRUE(sameVertices(
            testing::referenceApproxPolyDP(row.contour, row.precision, row.closed), row.expected))
            << "cv::approxPolyDP " << CV_VERSION;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DouglasPeuckerPinned, ::testing::ValuesIn(pinnedCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- What the precision holds ----------------------------------------------------------------

// The distance of `p` from the line through `a` and `b`.
double distanceFromLine(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::fabs((p.y - a.y) * dx - (p.x - a.x) * dy) / std::hypot(dx, dy);
}

// A traced stroke down and back at precision 0.5 keeps positions 0 1 5 6 11. Point 10 lies beyond
// 0.5 of the chord 6-11, so the splits did not end there: they end at 0 1 5 6 7 11, every point
// within 0.5 of the chord of the split that ended its span, and the clean-up drops vertex 7, which
// lies within 0.5 / sqrt 2 of the line through 6 and 11.
TEST(DouglasPeuckerPrecision, CleanUpCanLeaveAPointBeyondThePrecisionOfItsNewChord) {
    const Contour stroke{{102, 133}, {102, 134}, {101, 135}, {100, 136}, {100, 137}, {99, 138},
                         {99, 139},  {100, 138}, {100, 137}, {101, 136}, {102, 135}, {102, 134}};
    constexpr double kPrecision = 0.5;
    for (const ApproximationKernel path : kEveryPath) {
        if (!isKernelSupported(path)) continue;
        SCOPED_TRACE(kernelName(path));
        Approximation result;
        ASSERT_EQ(ApproximationStatus::kOk,
                  approximatePolyline(stroke, kPrecision, {.kernel = path}, result));
        EXPECT_TRUE(samePositions(result.positions, {0, 1, 5, 6, 11}));
    }
    if (installedOpenCvMeasuresToTheLine()) {
        EXPECT_TRUE(sameVertices(testing::referenceApproxPolyDP(stroke, kPrecision, false),
                                 {stroke[0], stroke[1], stroke[5], stroke[6], stroke[11]}))
            << "cv::approxPolyDP " << CV_VERSION;
    }

    const auto at = [&](int position) { return stroke[static_cast<std::size_t>(position)]; };
    const std::vector<int> splitEnds{0, 1, 5, 6, 7, 11};
    for (std::size_t k = 0; k + 1 < splitEnds.size(); ++k) {
        for (int i = splitEnds[k] + 1; i < splitEnds[k + 1]; ++i) {
            EXPECT_LE(distanceFromLine(at(i), at(splitEnds[k]), at(splitEnds[k + 1])), kPrecision)
                << "point " << i << " of the split " << splitEnds[k] << "-" << splitEnds[k + 1];
        }
    }
    EXPECT_LE(distanceFromLine(at(7), at(6), at(11)), kPrecision / std::sqrt(2.0));
    EXPECT_NEAR(0.4472, distanceFromLine(at(10), at(7), at(11)), 5e-5);
    EXPECT_NEAR(0.5145, distanceFromLine(at(10), at(6), at(11)), 5e-5);
    EXPECT_GT(distanceFromLine(at(10), at(6), at(11)), kPrecision);
}

// ---- Reference rule, paths, reuse and bad precision ------------------------------------------

TEST(DouglasPeuckerReferenceRule, InstalledOpenCvMeasuresToTheLine) {
    if (!installedOpenCvMeasuresToTheLine()) GTEST_SKIP() << installedRuleDiffersMessage();
}

TEST(DouglasPeuckerPaths, ProcessorRunsEveryPath) {
    EXPECT_TRUE(isKernelSupported(ApproximationKernel::kAuto));
    EXPECT_TRUE(isKernelSupported(ApproximationKernel::kPortable));
    std::string missing;
    for (const ApproximationKernel path : kEveryPath) {
        const ApproximationKernel resolved = resolveKernel(path);
        EXPECT_NE(resolved, ApproximationKernel::kAuto) << kernelName(path);
        EXPECT_TRUE(isKernelSupported(resolved)) << kernelName(path);
        if (isKernelSupported(path)) {
            if (path != ApproximationKernel::kAuto) {
                EXPECT_EQ(resolved, path);
            }
        } else {
            EXPECT_EQ(resolved, ApproximationKernel::kPortable) << kernelName(path);
            missing += std::string(missing.empty() ? "" : ", ") + kernelName(path);
        }
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "this processor does not run " << missing
                     << ": the tables compare only the paths it runs";
    }
}

TEST(DouglasPeucker, ReusedWorkspaceAndResultGiveWhatFreshOnesGive) {
    // Large before small before large, so leftovers of a longer run would show.
    const std::vector<Contour> contours{blob(61, 20000, 0.3),     Contour{{0, 0}, {4, 3}, {8, 0}},
                                        Contour(50, Point{1, 1}), spiral(5.0, 20.0, 1.0, {}),
                                        Contour{{9, 9}},          Contour{},
                                        randomWalk(62, 2000, 3),  blob(63, 1500, 0.9, true)};
    for (const ApproximationKernel path : kEveryPath) {
        if (!isKernelSupported(path)) continue;
        ApproximationWorkspace workspace;
        Approximation reused;
        for (std::size_t c = 0; c < contours.size(); ++c) {
            for (const bool closed : {false, true}) {
                for (const double precision : {0.0, 2.5}) {
                    SCOPED_TRACE(std::string("path ") + kernelName(path) + ", contour " +
                                 std::to_string(c) + ", precision " + std::to_string(precision) +
                                 (closed ? ", closed" : ", open"));
                    const ApproximationOptions options{.closed = closed, .kernel = path};
                    ASSERT_EQ(guardedApproximatePolyline(contours[c], precision, options, reused,
                                                         &workspace),
                              ApproximationStatus::kOk);
                    Approximation fresh;
                    ASSERT_EQ(
                        guardedApproximatePolyline(contours[c], precision, options, fresh, nullptr),
                        ApproximationStatus::kOk);
                    EXPECT_TRUE(sameVertices(reused.vertices, fresh.vertices));
                    EXPECT_TRUE(samePositions(reused.positions, fresh.positions));
                }
            }
        }
    }
}

// Each point of a small contour in turn moves out to the widest spread the approximation computes
// exactly (2147483647) and one beyond it, along x and along y: wherever the outlying point lies (in
// a vector block or in the tail a scalar loop takes), the spread check finds it, on every path, and
// refuses the contour only when asked to.
TEST(DouglasPeucker, RefusesAWideSpreadOnlyWhenAsked) {
    constexpr int kPoints = 21;
    for (const bool alongX : {true, false}) {
        for (int moved = 0; moved < kPoints; ++moved) {
            for (const std::int32_t beyond : {0, 1}) {
                // Every other coordinate is 0 or 1, each taken by several points.
                Contour contour;
                for (int i = 0; i < kPoints; ++i) contour.push_back({i % 2, (i / 2) % 2});
                std::int32_t& outlier = alongX ? contour[moved].x : contour[moved].y;
                outlier = 1 - INT32_MAX - beyond;
                const ApproximationStatus expected =
                    beyond ? ApproximationStatus::kSpreadTooWide : ApproximationStatus::kOk;
                SCOPED_TRACE(std::string(alongX ? "x" : "y") + " of point " +
                             std::to_string(moved) + (beyond ? ", beyond" : ", at the limit"));
                EXPECT_EQ(expected, spreadStatus(contour));
                for (const ApproximationKernel path : kEveryPath) {
                    if (!isKernelSupported(path)) continue;
                    for (const bool closed : {false, true}) {
                        SCOPED_TRACE(std::string("path ") + kernelName(path) +
                                     (closed ? ", closed" : ", open"));
                        Approximation wrapped;
                        ASSERT_EQ(ApproximationStatus::kOk,
                                  approximatePolyline(contour, 1.0,
                                                      {.closed = closed, .kernel = path}, wrapped));
                        Approximation out{{{1, 1}}, {0}};  // replaced, even on refusal
                        EXPECT_EQ(
                            expected,
                            approximatePolyline(
                                contour, 1.0,
                                {.closed = closed, .kernel = path, .refuseWideSpread = true}, out));
                        const Approximation& expectedOut = beyond ? Approximation{} : wrapped;
                        EXPECT_TRUE(sameVertices(out.vertices, expectedOut.vertices));
                        EXPECT_TRUE(samePositions(out.positions, expectedOut.positions));
                    }
                }
            }
        }
    }
    // A bad precision is told before the spread; no points have no spread.
    const Contour wide{{INT32_MIN, 0}, {INT32_MAX, 0}};
    Approximation out;
    EXPECT_EQ(ApproximationStatus::kBadPrecision,
              approximatePolyline(wide, -1.0, {.refuseWideSpread = true}, out));
    EXPECT_EQ(ApproximationStatus::kSpreadTooWide,
              approximatePolyline(wide, 1.0, {.refuseWideSpread = true}, out));
    EXPECT_EQ(ApproximationStatus::kOk, spreadStatus(Contour{}));
    EXPECT_EQ(ApproximationStatus::kOk,
              approximatePolyline(Contour{}, 1.0, {.refuseWideSpread = true}, out));
}

TEST(DouglasPeucker, PrecisionOutOfRangeGivesNoVertices) {
    const Contour contour{{0, 0}, {4, 3}, {8, 0}, {8, 8}};
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double precision : {std::nan(""), -1.0, -std::numeric_limits<double>::denorm_min(),
                                   1e30, infinity, -infinity}) {
        // OpenCV refuses these too, so the accepted range is the reference's.
        EXPECT_THROW(testing::referenceApproxPolyDP(contour, precision, false), cv::Exception)
            << precision;
        for (const ApproximationKernel path : kEveryPath) {
            for (const bool closed : {false, true}) {
                SCOPED_TRACE(std::string("path ") + kernelName(path) + ", precision " +
                             std::to_string(precision) + (closed ? ", closed" : ", open"));
                Approximation out{{{1, 1}, {2, 2}}, {0, 1}};  // replaced, even on refusal
                ApproximationWorkspace workspace;
                EXPECT_EQ(approximatePolyline(contour, precision,
                                              {.closed = closed, .kernel = path}, out, workspace),
                          ApproximationStatus::kBadPrecision);
                EXPECT_TRUE(out.vertices.empty());
                EXPECT_TRUE(out.positions.empty());
            }
        }
    }
    const double largestBelow = std::nextafter(1e30, 0.0);
    Approximation out;
    EXPECT_EQ(approximatePolyline(contour, largestBelow, {}, out), ApproximationStatus::kOk);
    EXPECT_TRUE(
        sameVertices(out.vertices, testing::referenceApproxPolyDP(contour, largestBelow, false)));
}

// ---- Threads ---------------------------------------------------------------------------------

// Contours beyond the size from which the approximation takes threads, chosen for what threads
// could get wrong: farthest points that tie across the units a search is cut into and across the
// slices that go to different threads, a closed start whose three passes tie, slices that wrap, a
// deep one-sided split (the spiral), many small slices (the sawtooth), and differences too wide for
// the narrow search.
std::vector<Family> largeFamilies() {
    return {
        {"TracedBlob", [] { return blob(71, 400000, 0.37); }},
        {"DigitalSpiral",
         [] {
             return spiral(80.0, 8.0, 1.0, {2000, 2000});
         }},
        {"RandomWalkWide", [] { return randomWalk(72, 200000, 40000); }},
        {"EqualBumpsAcrossUnits",
         [] {
             // On a line, plateaus of 7 either side every 4,096 points and points either side of
             // every multiple of 32,768: all of them tie for the farthest point of a slice.
             Contour contour;
             for (std::int32_t i = 0; i < 300000; ++i) {
                 const std::int32_t inUnit = i % 32768;
                 const bool bump = i % 4096 < 3 || inUnit == 0 || inUnit == 32767;
                 contour.emplace_back(i, bump ? ((i / 4096) % 2 == 0 ? 7 : -7) : 0);
             }
             return contour;
         }},
        {"TiesFromTheStart",
         [] {
             // Out to (600, 800) and back, 120 times: each pass of a closed start meets its
             // farthest point 120 times, across the units of its search.
             const Contour once = outAndBack({0, 0}, {600, 800});
             Contour contour;
             for (int turn = 0; turn < 120; ++turn) {
                 contour.insert(contour.end(), once.begin(), once.end() - 1);
             }
             return contour;
         }},
        {"Sawtooth",
         [] {
             Contour contour;
             for (std::int32_t k = 0; k < 200000; ++k) {
                 contour.emplace_back(k, static_cast<std::int32_t>(std::int64_t{k} * k % 1009));
             }
             return contour;
         }},
        {"EndsCoincide", [] { return blob(73, 200000, 0.5, true); }},
    };
}

class DouglasPeuckerThreads : public ::testing::TestWithParam<Family> {};

// Every thread count gives, on every path, the vertices and positions of one thread, and those
// are cv::approxPolyDP's vertices.
TEST_P(DouglasPeuckerThreads, EveryThreadCountGivesWhatOneThreadGives) {
    const Contour contour = GetParam().make();
    ASSERT_GE(contour.size(), kApproximationTeamPoints);
    const bool compareWithOpenCv = installedOpenCvMeasuresToTheLine();
    for (const bool closed : {false, true}) {
        for (const double precision : {0.0, 2.5}) {
            SCOPED_TRACE(std::string(closed ? "closed" : "open") + ", precision " +
                         std::to_string(precision));
            const Approximation portable =
                approximate(contour, precision, closed, ApproximationKernel::kPortable);
            if (compareWithOpenCv) {
                EXPECT_TRUE(sameVertices(
                    portable.vertices, testing::referenceApproxPolyDP(contour, precision, closed)));
            }
            for (const ApproximationKernel path : kEveryPath) {
                if (!isKernelSupported(path)) continue;
                for (const std::int32_t threads : {2, 3, 8, 15}) {
                    SCOPED_TRACE(std::string("path ") + kernelName(path) + ", " +
                                 std::to_string(threads) + " threads");
                    Approximation result;
                    ASSERT_EQ(guardedApproximatePolyline(
                                  contour, precision,
                                  {.closed = closed, .kernel = path, .threads = threads}, result,
                                  nullptr),
                              ApproximationStatus::kOk);
                    EXPECT_TRUE(sameVertices(result.vertices, portable.vertices));
                    EXPECT_TRUE(samePositions(result.positions, portable.positions));
                }
            }
        }
    }
    if (!compareWithOpenCv) GTEST_SKIP() << installedRuleDiffersMessage();
}

INSTANTIATE_TEST_SUITE_P(Table, DouglasPeuckerThreads, ::testing::ValuesIn(largeFamilies()),
                         [](const auto& row) { return row.param.name; });

// The spread check on threads finds two points 2^31 apart wherever they lie, as one thread does.
TEST(DouglasPeuckerThreads, SpreadCheckOnThreadsFindsOutliersAnywhere) {
    Contour contour(kApproximationTeamPoints + 1000, Point{0, 0});
    const std::size_t n = contour.size();
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{32768}, std::size_t{32769}, n / 2, n - 1}) {
        for (const bool alongX : {true, false}) {
            SCOPED_TRACE("outliers at " + std::to_string(at) + (alongX ? " along x" : " along y"));
            const std::size_t other = (at + n / 3) % n;
            const auto place = [&](std::size_t k, std::int32_t v) {
                contour[k] = alongX ? Point{v, 0} : Point{0, v};
            };
            place(at, INT32_MAX);
            for (const std::int32_t threads : {1, 2, 8}) {
                EXPECT_EQ(ApproximationStatus::kOk, spreadStatus(contour, threads));
            }
            place(other, -1);
            for (const std::int32_t threads : {1, 2, 8}) {
                EXPECT_EQ(ApproximationStatus::kSpreadTooWide, spreadStatus(contour, threads));
            }
            place(at, 0);
            place(other, 0);
        }
    }
}

}  // namespace
}  // namespace salient
