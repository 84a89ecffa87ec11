// Contours as segmentation gives them: the boundary of a blob traced pixel by pixel (8-connected),
// closed or open, starting anywhere round the shape, optionally with repeated points. The blob walk
// is shared with the benchmarks' contours (bench/contour/bench_contours.cpp).
#pragma once

#include <cstdint>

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

// One walk round a star-shaped blob about (centre, centre): `samples` points by angle on a radius
// of radius x (1 + four random low harmonics of relative amplitude `wobble`), joined with
// 8-connected steps and back to the start, the repeated start dropped. A ragged edge adds to the
// radius two smoothed random walks of about a pixel and a half. The seed chooses harmonics and
// edge, so the same walk always gives the same points.
struct BlobWalk {
    double radius = 100.0;
    long samples = 5000;
    double wobble = 0.15;
    bool raggedEdge = false;
    double centre = 0.0;
    std::uint32_t seed = 1;
};

[[nodiscard]] Contour walkBlob(const BlobWalk& walk);

// Appends the 8-connected steps from the last point of `path` to `target`, one pixel at a time,
// diagonal while both coordinates differ; an empty path gets `target` alone.
void appendEightConnectedSteps(Contour& path, salient::Point target);

[[nodiscard]] Contour traceShape(const TracedShape& shape);

}  // namespace salient::testing
