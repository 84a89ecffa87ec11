// The most pixels an image may have, which both image readers check from the image's header before
// any pixel is decoded (a small file can announce an image of gigabytes), and their one message.
// The programs' limit is the build's CONTRAST_MAX_PIXELS (src/images/CMakeLists.txt), which each
// hands to its reader.
#pragma once

#include <cstdint>
#include <string>

#include "io/status.hpp"

namespace salient {

// Whether a `width` x `height` image has more than `maxPixels` pixels; without overflow for any
// sides.
[[nodiscard]] inline bool exceedsPixelLimit(std::uint64_t width, std::uint64_t height,
                                            std::uint64_t maxPixels) noexcept {
    // Each side at most the limit, so the product cannot overflow before it is compared.
    return width > maxPixels || height > maxPixels || width * height > maxPixels;
}

// kBadData: "Image <path> is W x H pixels, more than the <maxPixels> this build allows
// (CONTRAST_MAX_PIXELS)".
[[nodiscard]] inline Status pixelLimitExceeded(const std::string& path, std::uint64_t width,
                                               std::uint64_t height, std::uint64_t maxPixels) {
    return Status::error(StatusKind::kBadData, "Image " + path + " is " + std::to_string(width) +
                                                   " x " + std::to_string(height) +
                                                   " pixels, more than the " +
                                                   std::to_string(maxPixels) +
                                                   " this build allows (CONTRAST_MAX_PIXELS)");
}

}  // namespace salient
