// The descriptor layouts by their stored valuesPerPoint, and the key index rule.
#include "describe/descriptor_format.hpp"

namespace salient {

// Maps a stored valuesPerPoint back to its layout and checks key indices against a point count.
// The lookup compares against the two known layouts, and unknownLayoutText names the same two, so
// a new layout has to be added in both.
std::optional<DescriptorLayout> descriptorLayoutOf(std::int32_t valuesPerPoint) {
    for (const DescriptorLayout layout : {kTwelveValueLayout, kThirteenValueLayout}) {
        if (valuesPerPoint == salient::valuesPerPoint(layout)) return layout;
    }
    return std::nullopt;
}

std::string unknownLayoutText(std::int32_t valuesPerPoint) {
    return "valuesPerPoint is " + std::to_string(valuesPerPoint) + ", where " +
           std::to_string(salient::valuesPerPoint(kTwelveValueLayout)) + " or " +
           std::to_string(salient::valuesPerPoint(kThirteenValueLayout)) + " is expected";
}

// Reports the first index out of range; an empty list passes, and order and duplicates are not
// looked at. With pointCount 5, index 4 passes and 5 is refused.
Status checkKeyIndices(std::span<const std::int32_t> keyIndices, std::int32_t pointCount) {
    for (std::size_t k = 0; k < keyIndices.size(); ++k) {
        const std::int32_t index = keyIndices[k];
        if (index < 0 || index >= pointCount) {
            return Status::error(StatusKind::kBadData,
                                 "key index " + std::to_string(k) + " is " + std::to_string(index) +
                                     ", outside 0 to " + std::to_string(pointCount - 1));
        }
    }
    return Status();
}

}  // namespace salient
