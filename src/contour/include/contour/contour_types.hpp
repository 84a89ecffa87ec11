// The in-memory forms shared by every part of the system: a point, a contour and the indices of
// its salient points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <vector>

namespace salient {

// An integer image point: x the column, y the row. Two signed 32-bit integers, x then y, with no
// padding: the layout of OpenCV's cv::Point, so an array of either can be viewed as the other.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    // Constructors rather than aggregate initialisation, so emplace_back(x, y) builds everywhere.
    constexpr Point() = default;
    constexpr Point(std::int32_t xValue, std::int32_t yValue) : x(xValue), y(yValue) {}

    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    constexpr Point& operator+=(Point other) { return *this = *this + other; }
};
static_assert(sizeof(Point) == 8 && alignof(Point) == 4 && std::is_standard_layout_v<Point> &&
              std::is_trivially_copyable_v<Point>);
static_assert(offsetof(Point, x) == 0 && offsetof(Point, y) == 4);

// Writes "(x, y)".
std::ostream& operator<<(std::ostream& out, const Point& point);

// An ordered list of integer image points, taken as an open curve from its first point to its
// last unless a routine says otherwise. Points may repeat and need not be neighbouring pixels.
using Contour = std::vector<Point>;

// One contour index per vertex of an approximation, in the approximation's order.
using SalientIndices = std::vector<std::int32_t>;

}  // namespace salient
