// Files of the contrast run's tests: a tiny image whose gradient magnitudes are known, region
// files, and the thirteen-value descriptor file read back or built from hand-known values.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "contour/contour_types.hpp"
#include "support/region_bytes.hpp"  // the region records and int32 / double fields they hold

namespace salient::testing {

// 4 columns x 3 rows of grey 10, 50, 90, 90 in every row. With replicated borders the columns see
// dx = 160, 320, 160, 0 and dy = 0, so "gradientMag.png" holds the columns 127, 255, 127, 0
// (127.5 truncated) and the console shows "min_mag: 0.00, max_mag: 56.57" (80 / sqrt(2)).
[[nodiscard]] cv::Mat contrastTestImage();
inline constexpr const char* kContrastTestGradientLine = "min_mag: 0.00, max_mag: 56.57\n";
// The magnitude pixel of contrastTestImage() at column x, row y.
[[nodiscard]] int contrastTestMagnitude(int x, int y);
// Writes `image` (grey, 8-bit) as a PNG file; throws when it cannot.
void writePng(const std::string& path, const cv::Mat& image);
// The bytes of a grey PNG file that announces `width` x `height` pixels and holds none: its
// signature, header and an empty data chunk, each chunk with its CRC, about 60 bytes in all.
[[nodiscard]] std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height);

// A thirteen-value descriptor file read back. `error` is empty when the bytes held exactly what
// their counts announce.
struct DescriptorRecord {
    std::int32_t label = 0;
    std::int32_t pointCount = 0;
    std::vector<double> values;  // pointCount x 13
    std::vector<std::int32_t> keyIndices;
};
struct DescriptorFile {
    std::int32_t numRegions = 0;
    std::int32_t valuesPerPoint = 0;
    std::vector<DescriptorRecord> records;
    std::string error;
};
[[nodiscard]] DescriptorFile parseDescriptorFile(const std::string& bytes);

}  // namespace salient::testing
