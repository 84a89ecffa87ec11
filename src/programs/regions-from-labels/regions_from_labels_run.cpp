// regions-from-labels: the label image is read and decoded whole, its regions traced, and only then
// is the output opened (and compared with the image it was read from), so a run that fails before
// its last region leaves no region file behind.
#include "programs/regions_from_labels_run.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "describe/image_file.hpp"
#include "describe/label_regions.hpp"
#include "describe/opencv_runtime.hpp"
#include "describe/region_file_writer.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"
#include "kit/program_entry.hpp"
#include "programs/image_shortage.hpp"

namespace salient {
namespace {

// How far the run had come: what its memory line names.
struct Progress {
    ImageReading reading;
    bool tracing = false;                // the image is decoded and its labels being traced
    std::optional<std::size_t> regions;  // the regions traced, once they are
};

// The one line of memory that ran out, streamed piece by piece (building it in a string could
// fail for the same reason).
void printShortage(std::ostream& console, const Progress& progress, const char* imagePath) {
    if (progress.regions) {
        console << "Not enough memory to write the " << *progress.regions << " regions of "
                << imagePath << '\n';
    } else if (progress.tracing) {
        console << "Not enough memory to trace the labels of " << imagePath << '\n';
    } else {
        printImageReadingShortage(console, progress.reading, imagePath);
    }
    console.flush();
}

// The label image at `path`, decoded as it is stored; `unsignedTiff` says whether it was a TIFF of
// unsigned 32-bit samples, which the decoder reads as signed ones.
Result<cv::Mat> readLabelImage(const std::string& path, std::uint64_t maxPixels,
                               ImageReading& reading, bool& unsignedTiff) {
    Result<std::string> bytes = readImageFile(path, reading);
    if (!bytes.ok()) return bytes.status();
    unsignedTiff = markUnsignedTiffSigned(bytes.value());
    try {
        return decodeImage(bytes.value(), path, maxPixels, cv::IMREAD_UNCHANGED, reading);
    } catch (const cv::Exception& error) {
        if (error.code == cv::Error::StsNoMem) throw std::bad_alloc();
        return Status::error(StatusKind::kBadData, "Cannot read file " + path + " as an image");
    }
}

// The words of a pixel type that holds no labels; none for the integer ones.
const char* floatingPointWords(int depth) {
    switch (depth) {
        case CV_16F:
            return "16-bit";
        case CV_32F:
            return "32-bit";
        case CV_64F:
            return "64-bit";
        default:
            return nullptr;
    }
}

// The decoded image as the tracing reads it, or the detail of why it holds no labels.
Result<LabelImageView> labelView(const cv::Mat& image, bool unsignedTiff) {
    if (image.channels() != 1) {
        return Status::error(StatusKind::kBadData,
                             "it has " + std::to_string(image.channels()) +
                                 " channels, and labels are one channel of 8-, 16- or 32-bit "
                                 "integers");
    }
    if (const char* bits = floatingPointWords(image.depth())) {
        return Status::error(StatusKind::kBadData,
                             std::string("its pixels are ") + bits +
                                 " floating-point numbers, and labels are 8-, 16- or 32-bit "
                                 "integers");
    }
    LabelImageView view{.data = image.data,
                        .rows = image.rows,
                        .cols = image.cols,
                        .rowBytes = image.step[0],
                        .pixel = LabelPixel::kUint8};
    switch (image.depth()) {
        case CV_8U:
            break;
        case CV_8S:
            view.pixel = LabelPixel::kInt8;
            break;
        case CV_16U:
            view.pixel = LabelPixel::kUint16;
            break;
        case CV_16S:
            view.pixel = LabelPixel::kInt16;
            break;
        default:
            view.pixel = unsignedTiff ? LabelPixel::kUint32 : LabelPixel::kInt32;
            break;
    }
    return view;
}

// The traced regions, written to `outputName` unless it is the image.
int writeRegions(const LabelRegions& regions, const char* outputName, const char* imagePath,
                 const std::optional<FileIdentity>& image, std::ostream& console) {
    constexpr std::size_t kMostInt32 = std::numeric_limits<std::int32_t>::max();
    if (regions.size() > kMostInt32) {
        return failAtOnce(console, "Bad label image " + std::string(imagePath) + ": its " +
                                       std::to_string(regions.size()) +
                                       " regions are more than a region file holds");
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (regions.contour(i).size() > kMostInt32) {
            return failAtOnce(console, "Bad label image " + std::string(imagePath) +
                                           ": a piece of label " +
                                           std::to_string(regions.labels[i]) + " has a border of " +
                                           std::to_string(regions.contour(i).size()) +
                                           " points, more than a region holds");
        }
    }
    std::vector<FileIdentity> inputs;
    if (image) inputs.push_back(*image);
    std::optional<std::size_t> matched;
    Result<RegionFileWriter> created = RegionFileWriter::createApartFrom(
        outputName, static_cast<std::int32_t>(regions.size()), inputs, matched);
    if (matched) {
        return failAtOnce(console, "Cannot write file " + std::string(outputName) +
                                       ": it is the input file " + imagePath);
    }
    if (!created.ok()) return failAtOnce(console, created.message());
    RegionFileWriter out = std::move(created).value();
    for (std::size_t i = 0; i < regions.size() && out.ok(); ++i) {
        out.writeRegion(regions.labels[i], regions.contour(i));
    }
    if (const Status closed = out.close(); !closed.ok())
        return failAtOnce(console, closed.message());
    return 0;
}

}  // namespace

int runRegionsFromLabels(std::span<const char* const> args, std::uint64_t maxPixels,
                         std::ostream& console) {
    if (args.size() != 3) return failAtOnce(console, kRegionsFromLabelsUsageLine);
    const char* imagePath = args[1];
    const char* outputName = args[2];
    configureOpenCvRuntime();
    Progress progress;
    return runReportingShortage(
        [&] {
            LabelRegions regions;
            {
                bool unsignedTiff = false;
                Result<cv::Mat> image =
                    readLabelImage(imagePath, maxPixels, progress.reading, unsignedTiff);
                if (!image.ok()) return failAtOnce(console, image.message());
                progress.tracing = true;
                Result<LabelRegions> traced = [&]() -> Result<LabelRegions> {
                    const Result<LabelImageView> view = labelView(image.value(), unsignedTiff);
                    if (!view.ok()) return view.status();
                    try {
                        return regionsFromLabels(view.value());
                    } catch (const cv::Exception& error) {
                        if (error.code == cv::Error::StsNoMem) throw std::bad_alloc();
                        return Status::error(StatusKind::kBadData, error.err);
                    }
                }();
                if (!traced.ok()) {
                    return failAtOnce(console, "Bad label image " + std::string(imagePath) + ": " +
                                                   traced.message());
                }
                regions = std::move(traced).value();
            }
            progress.regions = regions.size();
            return writeRegions(regions, outputName, imagePath, progress.reading.identity, console);
        },
        [&](const std::bad_alloc&) {
            printShortage(console, progress, imagePath);
            return -1;
        });
}

}  // namespace salient
