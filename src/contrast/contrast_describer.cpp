// The thirteen-value layout's describer: each point's twelve beam descriptor values and its
// contrast, then the region's uniform sample indices.
#include "contrast/contrast_describer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/key_points.hpp"

namespace salient {
namespace {

// N / 25 uniform samples, but 5 when that is 5 or less.
std::int32_t contrastSampleCount(std::int32_t pointCount) {
    const std::int32_t count = pointCount / 25;
    return count <= 5 ? 5 : count;
}

// The index of the first point of `contour` that lies outside `image`, or -1.
std::int64_t firstPointOutside(const Contour& contour, const cv::Mat& image) {
    for (std::size_t j = 0; j < contour.size(); ++j) {
        const Point p = contour[j];
        if (p.x < 0 || p.y < 0 || p.x >= image.cols || p.y >= image.rows) {
            return static_cast<std::int64_t>(j);
        }
    }
    return -1;
}

// Each region's points must all lie inside `magnitude`; each region of N > 0 points gives per
// point its 12 descriptor values and its contrast (the magnitude pixel at row y, column x, over
// 255), then keyCount and the uniform sample indices.
class ContrastDescriber final : public RegionDescriber {
public:
    ContrastDescriber(DescriptorPool& pool, const cv::Mat& magnitude, const std::string& regionPath,
                      const std::string& imagePath)
        : pool_(pool), magnitude_(magnitude), regionPath_(regionPath), imagePath_(imagePath) {}

    // Checked before anything of the region is written, so the file keeps whole records only.
    Status checkRegion(const RegionRecord& region, std::int32_t regionIndex,
                       std::int32_t numRegions) override {
        const std::int64_t j = firstPointOutside(region.contour, magnitude_);
        if (j < 0) return Status();
        const Point p = region.contour[static_cast<std::size_t>(j)];
        return Status::error(StatusKind::kBadData,
                             "Region file " + regionPath_ + ", region " +
                                 std::to_string(std::int64_t{regionIndex} + 1) + " of " +
                                 std::to_string(numRegions) + ": its point at index " +
                                 std::to_string(j) + ", (" + std::to_string(p.x) + ", " +
                                 std::to_string(p.y) + "), lies outside the image " + imagePath_ +
                                 " of " + std::to_string(magnitude_.cols) + " x " +
                                 std::to_string(magnitude_.rows) + " pixels");
    }

    void fillRecord(const Contour& contour, DescriptorRecordFill& record,
                    const PointsWritten& written) override {
        const auto pointCount = static_cast<std::int32_t>(contour.size());
        Contour samples;
        std::vector<std::int32_t> sampleIndices;
        sampleContourUniform(contour, contrastSampleCount(pointCount), samples, sampleIndices);

        // Each point's values go straight to the writer's buffer as the pool hands its block
        // over, in the order of the points: the record needs no array of N x 13 doubles.
        if (record.ok()) {
            (void)pool_.describe(contour, [&](std::int32_t firstPoint,
                                              std::span<const double> rows) {
                const auto count = static_cast<std::int32_t>(rows.size() / kNumBins);
                std::array<double, valuesPerPoint(kThirteenValueLayout)> values{};
                for (std::int32_t k = 0; k < count; ++k) {
                    const auto row = rows.subspan(static_cast<std::size_t>(k) * kNumBins, kNumBins);
                    std::copy(row.begin(), row.end(), values.begin());
                    const Point p =
                        contour[static_cast<std::size_t>(firstPoint) + static_cast<std::size_t>(k)];
                    values[kNumBins] = magnitude_.ptr<std::uint8_t>(p.y)[p.x] / 255.0;
                    record.writeValues(values);
                }
                written(firstPoint + count);
                return record.ok();
            });
        }
        record.writeKeyIndices(sampleIndices);
    }

    [[nodiscard]] std::int32_t threadsApart() const noexcept override { return pool_.threads(); }
    [[nodiscard]] DescriptorKernel kernelApart() const noexcept override { return pool_.kernel(); }

    void encodeValuesApart(const Contour& contour, std::int32_t first, std::span<const double> rows,
                           unsigned char* out) const override {
        const std::size_t count = rows.size() / kNumBins;
        constexpr std::size_t kValues = valuesPerPoint(kThirteenValueLayout);
        for (std::size_t k = 0; k < count; ++k) {
            unsigned char* point = out + k * kValues * kDoubleBytes;
            encodeDoubles(rows.subspan(k * kNumBins, kNumBins), point);
            const Point p = contour[static_cast<std::size_t>(first) + k];
            encodeDouble(magnitude_.ptr<std::uint8_t>(p.y)[p.x] / 255.0,
                         point + kNumBins * kDoubleBytes);
        }
    }

    [[nodiscard]] std::vector<std::int32_t> keyIndicesApart(const Contour& contour) const override {
        Contour samples;
        std::vector<std::int32_t> sampleIndices;
        sampleContourUniform(contour,
                             contrastSampleCount(static_cast<std::int32_t>(contour.size())),
                             samples, sampleIndices);
        return sampleIndices;
    }

private:
    DescriptorPool& pool_;
    const cv::Mat& magnitude_;  // CV_8UC1
    const std::string& regionPath_;
    const std::string& imagePath_;
};

}  // namespace

std::unique_ptr<RegionDescriber> makeContrastDescriber(DescriptorPool& pool,
                                                       const cv::Mat& magnitude,
                                                       const std::string& regionPath,
                                                       const std::string& imagePath) {
    return std::make_unique<ContrastDescriber>(pool, magnitude, regionPath, imagePath);
}

}  // namespace salient
