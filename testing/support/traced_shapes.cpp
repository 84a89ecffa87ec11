// A star-shaped blob of random low harmonics, walked by angle and joined with 8-connected steps.
#include "support/traced_shapes.hpp"

#include <cmath>
#include <cstdlib>
#include <random>

namespace salient::testing {
namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void appendEightConnectedSteps(Contour& path, salient::Point target) {
    if (path.empty()) {
        path.push_back(target);
        return;
    }
    while (path.back() != target) {
        salient::Point next = path.back();
        next.x += (target.x > next.x) - (target.x < next.x);
        next.y += (target.y > next.y) - (target.y < next.y);
        path.push_back(next);
    }
}

Contour walkBlob(const BlobWalk& walk) {
    std::mt19937 random(walk.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double amplitude[4];
    double phase[4];
    for (int h = 0; h < 4; ++h) {
        amplitude[h] = walk.wobble * unit(random) / (h + 1);
        phase[h] = kTwoPi * unit(random);
    }
    // The edge draws come after the harmonics', so a smooth and a ragged walk of one seed share
    // their harmonics.
    std::normal_distribution<double> slowStep(0.0, 0.15);
    std::normal_distribution<double> fastStep(0.0, 0.3);
    double slow = 0.0;
    double fast = 0.0;
    Contour loop;
    loop.reserve(static_cast<std::size_t>(kTwoPi * walk.radius * 1.2));
    for (long i = 0; i < walk.samples; ++i) {
        const double angle = kTwoPi * static_cast<double>(i) / static_cast<double>(walk.samples);
        double r = 1.0;
        for (int h = 0; h < 4; ++h) r += amplitude[h] * std::sin((h + 2) * angle + phase[h]);
        if (walk.raggedEdge) {
            slow = 0.995 * slow + slowStep(random);
            fast = 0.9 * fast + fastStep(random);
        }
        const double rho = walk.radius * r + slow + fast;
        appendEightConnectedSteps(
            loop,
            salient::Point(static_cast<int>(std::lround(walk.centre + rho * std::cos(angle))),
                           static_cast<int>(std::lround(walk.centre + rho * std::sin(angle)))));
    }
    appendEightConnectedSteps(loop, loop.front());
    loop.pop_back();  // the walk ends where it began
    return loop;
}

Contour traceShape(const TracedShape& shape) {
    // The perimeter of a circle of radius r traced 8-connected is about 2 pi r / 1.1 pixels; eight
    // samples a pixel keep consecutive samples close.
    BlobWalk walk;
    walk.radius = shape.approxPoints * 1.1 / kTwoPi;
    walk.samples = static_cast<long>(shape.approxPoints) * 8;
    walk.wobble = shape.wobble;
    walk.centre = 1000.0;
    walk.seed = shape.seed;
    const Contour loop = walkBlob(walk);

    const auto n = loop.size();
    const auto start = static_cast<std::size_t>(shape.startFraction * static_cast<double>(n)) % n;
    Contour contour;
    contour.reserve(n + n / 2 + 1);
    for (std::size_t k = 0; k < n; ++k) {
        contour.push_back(loop[(start + k) % n]);
        if (shape.repeatEvery > 0 && k % static_cast<std::size_t>(shape.repeatEvery) == 0) {
            contour.push_back(contour.back());
        }
    }
    if (shape.closeLoop) contour.push_back(contour.front());
    return contour;
}

}  // namespace salient::testing
