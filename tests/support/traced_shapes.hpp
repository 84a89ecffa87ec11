// Contours as segmentation gives them: the boundary of a blob traced pixel by pixel (8-connected),
// closed or open, starting anywhere round the shape, optionally with repeated points.
#pragma once

#include <cstdint>
#include <string>

#include "contour/contour_types.hpp"

namespace salient::testing {

struct TracedShape {
    int approxPoints = 2000;     // about how many boundary pixels to trace
    double wobble = 0.15;        // relative amplitude of the radius' low harmonics
    std::uint32_t seed = 1;      // chooses the harmonics
    double startFraction = 0.0;  // where round the shape the contour starts, 0 to 1
    bool closeLoop = false;      // repeat the first point at the end
    int repeatEvery = 0;         // when positive, every that many points is written twice
};

[[nodiscard]] Contour traceShape(const TracedShape& shape);

// "%d\n" with the count, then "%d %d " per point: the written form of a contour text file.
[[nodiscard]] std::string contourText(const Contour& contour);

}  // namespace salient::testing
