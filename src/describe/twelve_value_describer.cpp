// The twelve-value layout's describer: each region's beam descriptors and key indices as what
// follows its label and pointCount.
#include "describe/twelve_value_describer.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/key_points.hpp"

namespace salient {

TwelveValueDescriber::TwelveValueDescriber(DescriptorPool& pool,
                                           std::function<void(std::int32_t)> fewPoints)
    : pool_(pool), fewPoints_(std::move(fewPoints)) {}

void TwelveValueDescriber::fillRecord(const Contour& contour, DescriptorRecordFill& record,
                                      const PointsWritten& written) {
    const auto pointCount = static_cast<std::int32_t>(contour.size());
    const DescribedKeyPoints keys = describeKeyPoints(contour);
    if (pointCount < kKeyPointSampleCount && fewPoints_) fewPoints_(pointCount);

    // Each block of rows goes straight to the writer's buffer as the pool hands it over, in the
    // order of the points: the record needs no array of N x 12 doubles.
    if (record.ok()) {
        (void)pool_.describe(contour, [&](std::int32_t firstPoint, std::span<const double> rows) {
            record.writeValues(rows);
            written(firstPoint + static_cast<std::int32_t>(rows.size() / kNumBins));
            return record.ok();
        });
    }
    record.writeKeyIndices(keys.keyIndices);
}

void TwelveValueDescriber::encodeValuesApart(const Contour& /*contour*/, std::int32_t /*first*/,
                                             std::span<const double> rows,
                                             unsigned char* out) const {
    encodeDoubles(rows, out);
}

std::vector<std::int32_t> TwelveValueDescriber::keyIndicesApart(const Contour& contour) const {
    return describeKeyPoints(contour).keyIndices;
}

void TwelveValueDescriber::beforeRecordApart(std::int32_t pointCount) {
    if (pointCount < kKeyPointSampleCount && fewPoints_) fewPoints_(pointCount);
}

}  // namespace salient
