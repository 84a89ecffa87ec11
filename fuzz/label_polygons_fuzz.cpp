// libFuzzer target: the bytes as a small label array (its pixel type, size, row padding, then the
// connectivity, geometry and minimum area), traced into polygons. Either the refusal of its first
// label out of range, or polygons that are exact: in the corners geometry rings along the pixel
// sides, each vertex once, exteriors positive and holes negative, areas equal to the pixel counts,
// the pieces those of cv::connectedComponents and the labelled pixels tiled; in the centres
// geometry the borders of cv::findContours (RETR_CCOMP) on each label's own mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_bytes.hpp"
#include "fuzz_label_arrays.hpp"
#include "labels/label_polygons.hpp"
#include "labels/polygon_reference.hpp"

namespace {

using salient::fuzzing::ArrayType;
using salient::fuzzing::kArrayTypes;

// A pixel from one byte: a few small labels and the background most of the time, so that pieces
// touch, nest and meet at corners; now and then the type's largest label or one refused.
double pixelValue(std::uint8_t byte, const ArrayType& type) {
    if (byte < 248) return byte % 4;
    const double most = salient::fuzzing::largestLabel(type);
    if (byte < 254) return most;
    return type.unsignedInt32 || type.type == CV_8S || type.type == CV_16S || type.type == CV_32S
               ? -1.0  // negative, or an unsigned one of 2^32 - 1: refused
               : 7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    salient::fuzzing::Bytes bytes(data, size);
    if (!bytes.has(5)) return 0;
    const ArrayType& type = kArrayTypes[bytes.take(1) % 6];
    const int rows = 1 + static_cast<int>(bytes.take(1) % 32);
    const int cols = 1 + static_cast<int>(bytes.take(1) % 32);
    const int padding = static_cast<int>(bytes.take(1) % 4);
    const std::uint32_t options = bytes.take(1);
    salient::PolygonTracing tracing;
    tracing.connectivity = (options & 1U) != 0 ? 4 : 8;
    tracing.geometry = (options & 2U) != 0 && tracing.connectivity == 8
                           ? salient::PolygonGeometry::kCentres
                           : salient::PolygonGeometry::kCorners;
    tracing.minArea = (options >> 2) % 6;
    // Rows wider than the image, their extra pixels a label that must not be read.
    cv::Mat wide(rows, cols + padding, type.type, cv::Scalar(1));
    cv::Mat labels = wide.colRange(0, cols);
    cv::Mat reference(rows, cols, CV_32S);
    std::vector<std::pair<cv::Point, double>> refused;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const double value =
                pixelValue(bytes.has(1) ? static_cast<std::uint8_t>(bytes.take(1)) : 0, type);
            if (value < 0) refused.emplace_back(cv::Point(x, y), value);
            cv::Mat(1, 1, CV_64F, cv::Scalar(value))
                .convertTo(labels(cv::Rect(x, y, 1, 1)), type.type);
            reference.at<std::int32_t>(y, x) = static_cast<std::int32_t>(value);
        }
    }
    const salient::LabelImageView view{.data = labels.data,
                                       .rows = rows,
                                       .cols = cols,
                                       .rowBytes = labels.step[0],
                                       .pixel = type.pixel};
    const salient::Result<salient::LabelPolygons> traced =
        salient::polygonsFromLabels(view, tracing);
    if (!refused.empty()) {
        const auto [at, value] = refused.front();
        if (!salient::fuzzing::refusesPixel(traced.status(), at, value, type)) std::abort();
        return 0;
    }
    if (!traced.ok()) std::abort();
    const salient::LabelPolygons& polygons = traced.value();
    if (tracing.geometry == salient::PolygonGeometry::kCorners) {
        if (!salient::testing::cornersFault(reference, polygons, tracing.connectivity,
                                            tracing.minArea)
                 .empty()) {
            std::abort();
        }
        return 0;
    }
    const std::vector<salient::testing::ReferencePolygon> centres =
        salient::testing::referenceCentres(reference);
    const std::vector<salient::testing::ReferencePiece> pieces =
        salient::testing::referencePieces(reference, 8);
    if (centres.size() != pieces.size()) std::abort();
    std::vector<salient::testing::ReferencePolygon> expected;
    std::uint64_t leftOut = 0;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        if (static_cast<std::uint64_t>(cv::countNonZero(pieces[i].pixels)) < tracing.minArea) {
            ++leftOut;
        } else {
            expected.push_back(centres[i]);
        }
    }
    if (polygons.leftOut != leftOut || salient::testing::listedPolygons(polygons) != expected) {
        std::abort();
    }
    return 0;
}
