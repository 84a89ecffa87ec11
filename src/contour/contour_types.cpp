// Printing of points, for messages and test failures.
#include "contour/contour_types.hpp"

#include <ostream>

namespace salient {

std::ostream& operator<<(std::ostream& out, const Point& point) {
    return out << '(' << point.x << ", " << point.y << ')';
}

}  // namespace salient
