// The contrast-augmented description run: the gradient magnitude first, then the shared region
// loop, with each region's thirteen values per point and its uniform sample indices.
#include "describe/contrast_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/description_files.hpp"
#include "describe/gradient_images.hpp"
#include "describe/key_points.hpp"
#include "describe/opencv_runtime.hpp"
#include "describe/region_file.hpp"
#include "describe/region_loop.hpp"
#include "io/file_writer.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

namespace salient {
namespace {

constexpr const char* kImageName = "img2";
constexpr const char* kImageExtension = "png";
constexpr const char* kGradientImagePath = "gradientMag.png";
constexpr std::size_t kValuesPerPoint = kNumBins + 1;

// libpng reports a corrupt file on the error stream itself, beside the empty image that imread
// hands back; the run reports that on its console instead, so for the length of the read the
// error stream points at /dev/null. The process is single-threaded, so nothing else is silenced.
class ErrorStreamSilenced {
public:
    ErrorStreamSilenced() {
        std::fflush(stderr);
        saved_.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
        const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (saved_.valid() && null.valid()) (void)::dup2(null.get(), STDERR_FILENO);
    }
    ~ErrorStreamSilenced() {
        if (!saved_.valid()) return;
        std::fflush(stderr);
        (void)::dup2(saved_.get(), STDERR_FILENO);
    }
    ErrorStreamSilenced(const ErrorStreamSilenced&) = delete;
    ErrorStreamSilenced& operator=(const ErrorStreamSilenced&) = delete;

private:
    UniqueFd saved_;
};

// Writes `bytes` as the whole of the file at `path` (created, or emptied first, as fopen's "w"
// opens) and closes it; or the line that says why not. imwrite's result does not show a write that
// failed on a full disk, so the image is encoded in memory and written through FileWriter, which
// checks every write and the close.
Status writeWholeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    Result<FileWriter> created = FileWriter::create(path);
    if (!created.ok()) {
        return Status::error(std::string("Cannot open file ") + path + " for writing");
    }
    FileWriter file = std::move(created).value();
    file.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return file.close();
}

// N / 25 uniform samples, but 5 when that is 5 or less.
std::int32_t contrastSampleCount(std::int32_t pointCount) {
    const std::int32_t count = pointCount / 25;
    return count <= 5 ? 5 : count;
}

// The normalised gradient magnitude image (CV_8UC1, the source's size) of the colour image at
// `imagePath`, with "gradientMag.png" written from it; or the line that says why not.
Result<cv::Mat> gradientMagnitudeOf(const std::string& imagePath, std::ostream& console) {
    {
        // imread does not tell a missing file from one that is not an image.
        const BinaryReader probe(imagePath);
        if (!probe.isOpen()) return Status::error("Cannot open file " + imagePath + " for reading");
    }
    cv::Mat grey;
    {
        cv::Mat colour;
        {
            const ErrorStreamSilenced quiet;
            colour = cv::imread(imagePath, cv::IMREAD_COLOR);
        }
        if (colour.empty()) return Status::error("Cannot read file " + imagePath + " as an image");
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    }
    // The run reads nothing but the magnitude, so no orientation is computed.
    cv::Mat magnitude;
    const Result<MagnitudeExtremes> extremes = computeGradientMagnitude(grey, magnitude, console);
    if (!extremes.ok()) return extremes.status();
    grey.release();
    std::vector<std::uint8_t> encoded;
    if (!cv::imencode(".png", magnitude, encoded)) {
        return Status::error(std::string("Cannot write file ") + kGradientImagePath);
    }
    if (Status written = writeWholeFile(kGradientImagePath, encoded); !written.ok()) return written;
    return magnitude;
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
    ContrastDescriber(const cv::Mat& magnitude, const std::string& regionPath,
                      const std::string& imagePath)
        : magnitude_(magnitude), regionPath_(regionPath), imagePath_(imagePath) {}

    // Checked before anything of the region is written, so the file keeps whole records only.
    Status checkRegion(const RegionRecord& region, std::int32_t regionIndex,
                       std::int32_t numRegions) override {
        const std::int64_t j = firstPointOutside(region.contour, magnitude_);
        if (j < 0) return Status();
        const Point p = region.contour[static_cast<std::size_t>(j)];
        return Status::error("Region file " + regionPath_ + ", region " +
                             std::to_string(std::int64_t{regionIndex} + 1) + " of " +
                             std::to_string(numRegions) + ": its point at index " +
                             std::to_string(j) + ", (" + std::to_string(p.x) + ", " +
                             std::to_string(p.y) + "), lies outside the image " + imagePath_ +
                             " of " + std::to_string(magnitude_.cols) + " x " +
                             std::to_string(magnitude_.rows) + " pixels");
    }

    void writeRegion(const Contour& contour, BinaryWriter& out) override {
        const auto pointCount = static_cast<std::int32_t>(contour.size());
        Contour samples;
        std::vector<std::int32_t> sampleIndices;
        sampleContourUniform(contour, contrastSampleCount(pointCount), samples, sampleIndices);

        // Each point's values go straight to the writer's buffer: the record needs no array of
        // N x 13 doubles, only the contour itself.
        const std::int32_t windowCount = descriptorWindowCount(pointCount);
        std::array<double, kValuesPerPoint> values{};
        for (std::int32_t j = 0; j < pointCount && out.ok(); ++j) {
            computeBeamDescriptor(contour, j, windowCount,
                                  std::span<double>(values.data(), kNumBins));
            const Point p = contour[static_cast<std::size_t>(j)];
            values[kNumBins] = magnitude_.ptr<std::uint8_t>(p.y)[p.x] / 255.0;
            out.writeDoubles(values);
        }
        out.writeInt32(static_cast<std::int32_t>(sampleIndices.size()));
        out.writeInt32s(sampleIndices);
    }

private:
    const cv::Mat& magnitude_;  // CV_8UC1
    const std::string& regionPath_;
    const std::string& imagePath_;
};

}  // namespace

int runDescribeRegionsWithContrast(const ContrastDirectories& directories, std::istream& input,
                                   std::ostream& console) {
    configureOpenCvRuntime();
    const auto fail = [&](const std::string& line) {
        console << line << '\n';
        console.flush();
        (void)input.get();
        return -1;
    };
    const std::string imagePath = directories.imageDirectory + kImageName + "." + kImageExtension;
    const Result<cv::Mat> magnitude = [&]() -> Result<cv::Mat> {
        try {
            return gradientMagnitudeOf(imagePath, console);
        } catch (const cv::Exception& error) {
            return Status::error("Cannot make the gradient images of " + imagePath + ": " +
                                 error.err);
        }
    }();
    if (!magnitude.ok()) return fail(magnitude.message());

    const std::string regionPath = directories.regionDirectory + kImageName + ".region";
    const std::string descriptorPath = directories.descriptorDirectory + kImageName + ".beam_desc";
    Result<DescriptionFiles> files = openDescriptionFiles(
        regionPath, descriptorPath, static_cast<std::int32_t>(kValuesPerPoint), console);
    if (!files.ok()) return fail(files.message());
    ContrastDescriber describer(magnitude.value(), regionPath, imagePath);
    if (const Status described = describeEachRegion(files.value(), describer); !described.ok()) {
        return fail(described.message());
    }
    return 0;
}

int describeRegionsWithContrast(const ContrastDirectories& directories) {
    return runDescribeRegionsWithContrast(directories, std::cin, std::cout);
}

}  // namespace salient
