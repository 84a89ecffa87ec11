// Blob boundaries are the tests' blob walk (testing/support/traced_shapes) over a radius of random
// low harmonics with a ragged edge; the spiral is joined with the same 8-connected steps.
#include "bench_contours.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "support/traced_shapes.hpp"

namespace salient::bench {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Moves the points so that the smallest x and y are `margin`, as in an image with a border.
void shiftIntoImage(Contour& contour, int margin) {
    int minX = INT_MAX;
    int minY = INT_MAX;
    for (const salient::Point& p : contour) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
    }
    for (salient::Point& p : contour) p += salient::Point(margin - minX, margin - minY);
}

// One walk round the blob at the given mean radius, with a ragged edge; the repeated start is
// dropped.
Contour traceBlobLoop(double radius, std::uint32_t seed) {
    testing::BlobWalk walk;
    walk.radius = radius;
    // Samples about a third of a pixel apart along the boundary keep consecutive pixels adjacent.
    walk.samples = static_cast<long>(3.0 * kTwoPi * radius * 1.3);
    walk.wobble = 0.15;
    walk.raggedEdge = true;
    walk.seed = seed;
    return testing::walkBlob(walk);
}

}  // namespace

Contour tracedBlob(std::size_t points, std::uint32_t seed) {
    if (points < 16) throw std::invalid_argument("a traced blob needs at least 16 points");
    // An 8-connected circle of radius r has about 2 pi r / 1.1 pixels; the ragged edge adds more,
    // so the radius is corrected until one walk round holds a little more than asked for.
    double radius = static_cast<double>(points) * 1.1 / kTwoPi;
    Contour loop = traceBlobLoop(radius, seed);
    for (int attempt = 0; loop.size() < points + points / 50 && attempt < 8; ++attempt) {
        radius *= 1.03 * static_cast<double>(points) / static_cast<double>(loop.size());
        loop = traceBlobLoop(radius, seed);
    }
    if (loop.size() < points) throw std::runtime_error("blob trace came out too short");
    // Start part-way round and stop short of the start: an open curve, as a cut boundary gives.
    const std::size_t start = loop.size() * 3 / 8;
    Contour contour;
    contour.reserve(points);
    for (std::size_t k = 0; k < points; ++k) contour.push_back(loop[(start + k) % loop.size()]);
    shiftIntoImage(contour, 20);
    return contour;
}

Contour digitalSpiral(std::size_t points) {
    constexpr double kPixelsPerTurn = 4.0;
    Contour spiral;
    spiral.reserve(points + 2);
    double angle = kTwoPi;
    while (spiral.size() < points) {
        const double r = kPixelsPerTurn * angle / kTwoPi;
        testing::appendEightConnectedSteps(
            spiral, salient::Point(static_cast<int>(std::lround(r * std::cos(angle))),
                                   static_cast<int>(std::lround(r * std::sin(angle)))));
        angle += 0.4 / r;
    }
    spiral.resize(points);
    shiftIntoImage(spiral, 20);
    return spiral;
}

std::vector<std::string> benchContourNames() {
    return {"blob-1000", "blob-100000", "blob-1000000", "blob-5000000", "spiral-1000000"};
}

Contour makeBenchContour(const std::string& name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) throw std::invalid_argument("no such bench contour: " + name);
    const std::string kind = name.substr(0, dash);
    const auto points = static_cast<std::size_t>(std::stoul(name.substr(dash + 1)));
    if (kind == "blob") return tracedBlob(points, static_cast<std::uint32_t>(7 + points % 1009));
    if (kind == "spiral") return digitalSpiral(points);
    throw std::invalid_argument("no such bench contour: " + name);
}

}  // namespace salient::bench
