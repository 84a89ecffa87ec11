// The descriptor file's layout, defined here once: the header numRegions, valuesPerPoint; then per
// region label, pointCount and, when pointCount > 0, pointCount x valuesPerPoint doubles (point 0
// first), keyCount and keyCount int32 key indices; all little-endian (binary_io). valuesPerPoint
// names the layout: DescriptorLayout. The reader and the writer are descriptor_file_reader.hpp and
// descriptor_file_writer.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "io/status.hpp"

namespace salient {

// The two layouts, each stored as its valuesPerPoint.
enum class DescriptorLayout : std::int32_t {
    kTwelveValue = kNumBins,        // each point's beam descriptor
    kThirteenValue = kNumBins + 1,  // the beam descriptor, then the point's contrast
};
inline constexpr DescriptorLayout kTwelveValueLayout = DescriptorLayout::kTwelveValue;
inline constexpr DescriptorLayout kThirteenValueLayout = DescriptorLayout::kThirteenValue;

// The valuesPerPoint field of `layout`.
[[nodiscard]] constexpr std::int32_t valuesPerPoint(DescriptorLayout layout) noexcept {
    return static_cast<std::int32_t>(layout);
}
// The beam descriptor's values come first in every layout; the thirteen-value layout adds the
// contrast after them.
[[nodiscard]] constexpr bool hasContrast(DescriptorLayout layout) noexcept {
    return layout == kThirteenValueLayout;
}

// The layout a stored valuesPerPoint names, or none.
[[nodiscard]] std::optional<DescriptorLayout> descriptorLayoutOf(std::int32_t valuesPerPoint);
// "valuesPerPoint is V, where 12 or 13 is expected": the words of both the reader and the writer
// for a valuesPerPoint that names no layout.
[[nodiscard]] std::string unknownLayoutText(std::int32_t valuesPerPoint);

struct DescriptorHeader {
    std::int32_t numRegions = 0;      // as stored; zero or less means no record follows
    std::int32_t valuesPerPoint = 0;  // as stored; the reader hands on only a DescriptorLayout's
};

// One region's record as read, the only one a reader need hold at a time.
struct DescriptorRecord {
    std::int32_t label = 0;
    std::int32_t pointCount = 0;           // as stored; zero or less has no values and no keys
    std::vector<double> values;            // pointCount x valuesPerPoint, point 0 first
    std::vector<std::int32_t> keyIndices;  // as stored, each in 0 to pointCount - 1
};

// One record as writeDescriptorFile takes it: views of the caller's memory.
struct DescriptorRecordView {
    std::int32_t label = 0;
    std::int32_t pointCount = 0;                 // 0 or less: no values and no keys
    std::span<const double> values{};            // pointCount x valuesPerPoint, point 0 first
    std::span<const std::int32_t> keyIndices{};  // each in 0 to pointCount - 1
};

// Ok when every key index lies in 0 to pointCount - 1, else "key index k is I, outside 0 to P-1"
// for the first that does not: the rule the reader and the writer share.
[[nodiscard]] Status checkKeyIndices(std::span<const std::int32_t> keyIndices,
                                     std::int32_t pointCount);

}  // namespace salient
