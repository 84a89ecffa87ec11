// A star-shaped blob of random low harmonics, walked by angle and joined with 8-connected steps.
#include "support/traced_shapes.hpp"

#include <cmath>
#include <cstdlib>
#include <random>

namespace salient::testing {

Contour traceShape(const TracedShape& shape) {
    std::mt19937 random(shape.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double amplitude[4];
    double phase[4];
    for (int h = 0; h < 4; ++h) {
        amplitude[h] = shape.wobble * unit(random) / (h + 1);
        phase[h] = 6.283185307179586 * unit(random);
    }
    // The perimeter of a circle of radius r traced 8-connected is about 2 pi r / 1.1 pixels.
    const double radius = shape.approxPoints * 1.1 / 6.283185307179586;
    const int steps = shape.approxPoints * 8;

    Contour loop;
    auto stepTo = [&loop](salient::Point target) {
        // Diagonal or straight steps, one pixel at a time, towards the target.
        while (loop.back() != target) {
            salient::Point next = loop.back();
            next.x += (target.x > next.x) - (target.x < next.x);
            next.y += (target.y > next.y) - (target.y < next.y);
            loop.push_back(next);
        }
    };
    for (int i = 0; i < steps; ++i) {
        const double angle = 6.283185307179586 * i / steps;
        double r = 1.0;
        for (int h = 0; h < 4; ++h) r += amplitude[h] * std::sin((h + 2) * angle + phase[h]);
        const salient::Point p(static_cast<int>(std::lround(1000 + radius * r * std::cos(angle))),
                          static_cast<int>(std::lround(1000 + radius * r * std::sin(angle))));
        if (loop.empty()) {
            loop.push_back(p);
        } else {
            stepTo(p);
        }
    }
    stepTo(loop.front());
    loop.pop_back();  // the walk ends where it began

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

std::string contourText(const Contour& contour) {
    std::string text = std::to_string(contour.size()) + "\n";
    for (const salient::Point& p : contour) {
        text += std::to_string(p.x);
        text += ' ';
        text += std::to_string(p.y);
        text += ' ';
    }
    return text;
}

}  // namespace salient::testing
