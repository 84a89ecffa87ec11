// The test contour: 200 integer points on a circle of radius 50 about (100, 100), which
// write-test-sequence writes as the contour text file "sequence_test.txt" ("200\n", then "x y "
// per point, no final line break).
#pragma once

#include "contour/contour_types.hpp"

namespace salient {

inline constexpr const char* kTestSequenceFileName = "sequence_test.txt";
inline constexpr int kTestSequencePointCount = 200;

// Point i of 200: a = ((i / 200.0) * 2) * pi in double precision, in that order;
// x = 100 + (int)(cos(a) * 50.0), y = 100 + (int)(sin(a) * 50.0), truncated toward zero.
[[nodiscard]] Contour makeTestSequence();

}  // namespace salient
