// What the two label tracers (regions and polygons) share: the pixel types a label image may hold,
// the text for a pixel that is not a label, and the eight neighbours in the border follower's
// order. Internal to the labels library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "io/status.hpp"
#include "labels/label_regions.hpp"

namespace salient::label_pixels {

// The first pixel, in row order, whose value is no label.
inline Status badPixel(int x, int y, std::int64_t value) {
    return Status::error(StatusKind::kBadData,
                         "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                             std::to_string(value) +
                             ", and a label is 0 (the background) or from 1 to 2147483647");
}

// Whether a pixel's nonzero `value` is no label: a negative one, or an unsigned 32-bit one above
// 2^31 - 1 (labels are held as int32).
template <typename Pixel>
[[nodiscard]] constexpr bool isNoLabel(Pixel value) noexcept {
    if constexpr (std::is_signed_v<Pixel>) {
        return value < 0;
    } else if constexpr (sizeof(Pixel) == 4) {
        return value > 2147483647U;
    } else {
        return false;
    }
}

// The label a pixel holds, once isNoLabel has said it holds one (or 0, the background).
template <typename Pixel>
[[nodiscard]] constexpr std::int32_t labelOf(Pixel value) noexcept {
    return static_cast<std::int32_t>(static_cast<std::make_unsigned_t<Pixel>>(value));
}

// The eight neighbours in the border follower's order: right, then on counter-clockwise (y grows
// down).
inline constexpr std::array<int, 8> kDx = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr std::array<int, 8> kDy = {0, -1, -1, -1, 0, 1, 1, 1};

// visit(Pixel{}) for the C++ type of `pixel`, and what it returns.
template <typename Visit>
decltype(auto) withPixelType(LabelPixel pixel, Visit&& visit) {
    switch (pixel) {
        case LabelPixel::kUint8:
            return std::forward<Visit>(visit)(std::uint8_t{});
        case LabelPixel::kInt8:
            return std::forward<Visit>(visit)(std::int8_t{});
        case LabelPixel::kUint16:
            return std::forward<Visit>(visit)(std::uint16_t{});
        case LabelPixel::kInt16:
            return std::forward<Visit>(visit)(std::int16_t{});
        case LabelPixel::kUint32:
            return std::forward<Visit>(visit)(std::uint32_t{});
        case LabelPixel::kInt32:
            break;
    }
    return std::forward<Visit>(visit)(std::int32_t{});
}

}  // namespace salient::label_pixels
