// The contour text writer: the count line, then each point's two values, through the one decimal
// formatting of the io library.
#include "contour/contour_text_writer.hpp"

#include <cstdint>

namespace salient {
namespace {
// At most 11 characters and a separator per number.
constexpr std::size_t kLongestNumber = 12;
}  // namespace

std::string formatContourText(std::span<const Point> points) {
    std::string text;
    text.reserve(kLongestNumber * (1 + 2 * points.size()));
    appendNumber(text, static_cast<std::int32_t>(points.size()), '\n');
    for (const Point& point : points) {
        appendNumber(text, point.x, ' ');
        appendNumber(text, point.y, ' ');
    }
    return text;
}

void appendContourText(FileWriter& out, std::span<const Point> points) {
    out.appendNumber(static_cast<std::int32_t>(points.size()), '\n');
    for (const Point& point : points) {
        out.appendNumber(point.x, ' ');
        out.appendNumber(point.y, ' ');
    }
}

}  // namespace salient
