// libFuzzer target: regions-from-labels run in-process on arbitrary bytes as its label image,
// within a pixel limit small enough that no header can ask for much memory. A run ends either with
// 0, nothing printed and a region file of positive labels in ascending order, each with a border
// of points in the image, or with -1, one line and no region file. The same bytes are then a small
// label array (its pixel type, size, row padding and minimum of points first) whose regions must
// be those of cv::findContours on each label's own mask, or the refusal of its first label out of
// range.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "describe/binary_io.hpp"
#include "describe/region_file.hpp"
#include "fuzz_bytes.hpp"
#include "fuzz_files.hpp"
#include "fuzz_label_arrays.hpp"
#include "labels/label_reference.hpp"
#include "labels/label_regions.hpp"
#include "programs/regions_from_labels_run.hpp"

#ifndef SALIENT_LABELS_MAX_PIXELS
#error "the build defines the fuzzed run's pixel limit"
#endif

namespace {

constexpr std::uint64_t kMaxPixels = SALIENT_LABELS_MAX_PIXELS;

// The region file a successful run wrote reads back whole: labels from 1 up, never falling, each
// region a non-empty border of points with coordinates within the pixel limit.
bool readsBack(const std::string& path) {
    salient::BinaryReader file(path);
    if (!file.isOpen()) return false;
    const salient::Result<std::int32_t> count = salient::readRegionCount(file);
    if (!count.ok() || count.value() < 0) return false;
    std::int32_t lastLabel = 1;
    for (std::int32_t i = 0; i < count.value(); ++i) {
        const salient::Result<salient::RegionRecord> region =
            salient::readRegion(file, i, count.value());
        if (!region.ok() || region.value().label < lastLabel) return false;
        if (region.value().contour.empty()) return false;
        for (const auto& point : region.value().contour) {
            if (point.x < 0 || point.y < 0 || static_cast<std::uint64_t>(point.x) >= kMaxPixels ||
                static_cast<std::uint64_t>(point.y) >= kMaxPixels) {
                return false;
            }
        }
        lastLabel = region.value().label;
    }
    return file.remaining() == 0;
}

using salient::fuzzing::ArrayType;
using salient::fuzzing::kArrayTypes;

// A pixel of `type` from one byte: a few small labels and the background most of the time, so that
// pieces touch, nest and repeat; now and then a label at the ends of the type's range.
double pixelValue(std::uint8_t byte, const ArrayType& type) {
    if (byte < 240) return byte % 6;
    const double most = salient::fuzzing::largestLabel(type);
    switch (byte % 4) {
        case 0:
            return most;
        case 1:
            return most - 1;
        case 2:
            return type.type == CV_8U || type.type == CV_16U ? 7 : -1.0;  // negative: refused
        default:
            return type.unsignedInt32 ? -1.0 : 200;  // an unsigned one of 2^32 - 1: refused
    }
}

// The bytes as a label array of at most 32 x 32, traced and compared with the reference.
void compareWithReference(const std::uint8_t* data, std::size_t size) {
    salient::fuzzing::Bytes bytes(data, size);
    if (!bytes.has(5)) return;
    const ArrayType& type = kArrayTypes[bytes.take(1) % 6];
    const int rows = 1 + static_cast<int>(bytes.take(1) % 32);
    const int cols = 1 + static_cast<int>(bytes.take(1) % 32);
    const int padding = static_cast<int>(bytes.take(1) % 4);
    const auto minPoints = static_cast<std::int32_t>(bytes.take(1) % 8);
    // Rows wider than the image, their extra pixels a label that must not be read.
    cv::Mat wide(rows, cols + padding, type.type, cv::Scalar(1));
    cv::Mat labels = wide.colRange(0, cols);
    std::vector<std::pair<cv::Point, double>> refused;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const double value =
                pixelValue(bytes.has(1) ? static_cast<std::uint8_t>(bytes.take(1)) : 0, type);
            if (value < 0) refused.emplace_back(cv::Point(x, y), value);
            cv::Mat(1, 1, CV_64F, cv::Scalar(value))
                .convertTo(labels(cv::Rect(x, y, 1, 1)), type.type);
        }
    }
    const salient::LabelImageView view{.data = labels.data,
                                       .rows = rows,
                                       .cols = cols,
                                       .rowBytes = labels.step[0],
                                       .pixel = type.pixel};
    const salient::Result<salient::LabelRegions> traced =
        salient::regionsFromLabels(view, salient::LabelTracing{minPoints});
    if (!refused.empty()) {
        const auto [at, value] = refused.front();
        if (!salient::fuzzing::refusesPixel(traced.status(), at, value, type)) std::abort();
        return;
    }
    if (!traced.ok()) std::abort();
    std::vector<salient::testing::ReferenceRegion> expected;
    std::uint64_t leftOut = 0;
    for (salient::testing::ReferenceRegion& region :
         salient::testing::referenceLabelRegions(labels)) {
        if (static_cast<std::int64_t>(region.contour.size()) < minPoints) {
            ++leftOut;
        } else {
            expected.push_back(std::move(region));
        }
    }
    const std::vector<salient::testing::ReferenceRegion> got =
        salient::testing::listedRegions(traced.value());
    if (traced.value().leftOut != leftOut || got.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].label != expected[i].label || got[i].contour != expected[i].contour)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = salient::fuzzing::workDir();
    const std::string in = dir + "/labels";
    const std::string out = dir + "/out.region";
    salient::fuzzing::writeWholeFile(in,
                                     std::string_view(reinterpret_cast<const char*>(data), size));
    if (std::remove(out.c_str()) != 0 && errno != ENOENT) std::abort();

    const char* args[] = {"regions-from-labels", in.c_str(), out.c_str()};
    std::ostringstream console;
    const int status = salient::runRegionsFromLabels(args, kMaxPixels, console);
    const std::string text = console.str();
    struct stat info {};
    const bool written = ::stat(out.c_str(), &info) == 0;
    if (status == 0) {
        if (!text.empty() || !written || !readsBack(out)) std::abort();
    } else if (status == -1) {
        if (written || text.empty() || text.find('\n') != text.size() - 1) std::abort();
    } else {
        std::abort();
    }
    compareWithReference(data, size);
    return 0;
}
