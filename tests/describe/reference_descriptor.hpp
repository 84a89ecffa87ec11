// The beam descriptor transcribed plainly from its formulas, with remainders for the neighbours
// and 32-bit differences (the test contours are small), to check the library against.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "contour/contour_types.hpp"

namespace salient::testing {

inline std::vector<double> referenceDescriptor(const Contour& c, int index, int windowCount,
                                               int numBins) {
    constexpr double kTwoPi = 6.283185307179586;
    const int n = static_cast<int>(c.size());
    std::vector<double> histogram(static_cast<std::size_t>(numBins), 0.0);
    double sum = 0.0;
    const int h = windowCount / 2;
    const salient::Point p = c[static_cast<std::size_t>(index)];
    for (int i = 1; i < windowCount; ++i) {
        const salient::Point f = c[static_cast<std::size_t>((index + i) % n)];
        const salient::Point b = c[static_cast<std::size_t>((index - i + n) % n)];
        const double thetaF =
            std::atan2(static_cast<double>(f.y - p.y), static_cast<double>(f.x - p.x));
        const double thetaB =
            std::atan2(static_cast<double>(b.y - p.y), static_cast<double>(b.x - p.x));
        double d = thetaB - thetaF;
        if (d < 0) d += kTwoPi;
        const double t = d / kTwoPi;
        int bin = static_cast<int>(static_cast<double>(numBins) * t);
        if (bin == numBins) bin = 0;  // a full turn is direction 0
        const double w = 1.0 / (1.0 + std::exp(0.3 * static_cast<double>(i - h)));
        histogram[static_cast<std::size_t>(bin)] += w;
        sum += w;
    }
    if (sum > 0) {
        for (double& v : histogram) v /= sum;
    }
    return histogram;
}

}  // namespace salient::testing
