// Region-file bytes built by hand for tests, with the byte order written out here rather than
// taken from the code under test. A region file: int32 numRegions, then per region int32 label,
// int32 pointCount, pointCount x (int32 x, int32 y), int32 secondPointCount and that many pairs;
// all little-endian.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "contour/contour_types.hpp"

namespace salient::testing {

// The low 32 bits of `value` (of each value, in order), little-endian: out-of-range values
// wrap as a cast to int32 would.
[[nodiscard]] std::string int32Bytes(std::int64_t value);
[[nodiscard]] std::string int32Bytes(std::initializer_list<std::int64_t> values);
// The IEEE-754 bits of `value`, little-endian (the descriptor files' double).
[[nodiscard]] std::string doubleBytes(double value);

// One region record: label, pointCount, the points, secondPointCount, and that many pairs
// (700 + i for the i-th value).
[[nodiscard]] std::string regionRecord(std::int32_t label, const Contour& contour,
                                       std::int32_t secondCount = 0);
// A record whose pointCount (zero or less) is followed by no point.
[[nodiscard]] std::string emptyRegionRecord(std::int32_t label, std::int32_t pointCount,
                                            std::int32_t secondCount = 0);

}  // namespace salient::testing
