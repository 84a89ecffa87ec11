// The test contour, 200 integer points on a circle.
#include "programs/test_sequence.hpp"

#include <cmath>

namespace salient {
namespace {

constexpr int kCentreX = 100;
constexpr int kCentreY = 100;
constexpr double kRadius = 50.0;
constexpr double kPi = 3.141592653589793;

}  // namespace

Contour makeTestSequence() {
    Contour contour;
    contour.reserve(kTestSequencePointCount);
    for (int i = 0; i < kTestSequencePointCount; ++i) {
        const double angle = ((static_cast<double>(i) / kTestSequencePointCount) * 2) * kPi;
        // The casts truncate toward zero, as the file's points are defined: -1.57 becomes -1.
        contour.emplace_back(kCentreX + static_cast<int>(std::cos(angle) * kRadius),
                             kCentreY + static_cast<int>(std::sin(angle) * kRadius));
    }
    return contour;
}

}  // namespace salient
