// The contrast-augmented description run: the gradient magnitude first, then the shared region
// loop, with each region's thirteen values per point and its uniform sample indices.
#include "describe/contrast_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/description_files.hpp"
#include "describe/description_options.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/descriptor_pool.hpp"
#include "describe/gradient_images.hpp"
#include "describe/key_points.hpp"
#include "describe/opencv_runtime.hpp"
#include "programs/progress_line.hpp"
#include "describe/region_file.hpp"
#include "describe/region_loop.hpp"
#include "io/file_reader.hpp"
#include "io/file_writer.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

namespace salient {
namespace {

constexpr const char* kImageName = "img2";
constexpr const char* kImageExtension = "png";
constexpr const char* kGradientImagePath = "gradientMag.png";

// libpng reports a corrupt file on the error stream itself, beside the empty image that imdecode
// hands back; the run reports that on its console instead, so for the length of the read the
// error stream points at /dev/null. No other thread runs while an image is read (the descriptor
// threads start with the first large region), so nothing else is silenced.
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
// checks every write and the close. A write that fails leaves the file empty rather than a cut
// image that a viewer might still open.
Status writeWholeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    Result<FileWriter> created = FileWriter::create(path);
    if (!created.ok()) {
        return Status::error(StatusKind::kCannotWrite,
                             std::string("Cannot open file ") + path + " for writing");
    }
    FileWriter file = std::move(created).value();
    file.reserve(bytes.size());
    file.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return file.closeKeeping(0);
}

// What the run holds or is about to take at each moment, so that a failed allocation is reported
// as the one line that names the file and what could not be held. Its lines are streamed piece by
// piece: building them in a string could fail for the same reason.
class MemoryUse {
public:
    MemoryUse(const std::string& imagePath, const std::string& regionPath)
        : imagePath_(imagePath), regionPath_(regionPath) {}

    void imageBytes(std::uint64_t bytes) { imageBytes_ = bytes; }
    void imageDecoding() { decoding_ = true; }
    void imageSize(int cols, int rows) { imageSize_ = cv::Size(cols, rows); }
    // From here on the run holds its image's magnitude and opens the region file; the region
    // loop names the region that could not be held itself (RegionOutOfMemory).
    void regionsOpening() { opening_ = true; }

    void print(std::ostream& console) const {
        console << "Not enough memory ";
        if (opening_) {
            console << "to open the region file " << regionPath_;
        } else if (imageSize_) {
            console << "for the " << imageSize_->width << " x " << imageSize_->height << " image "
                    << imagePath_;
        } else if (decoding_) {
            console << "to decode image " << imagePath_;
        } else if (imageBytes_) {
            console << "to read the " << *imageBytes_ << " bytes of image " << imagePath_;
        } else {
            console << "to read image " << imagePath_;
        }
        console << '\n';
    }

private:
    const std::string& imagePath_;
    const std::string& regionPath_;
    std::optional<std::uint64_t> imageBytes_;
    bool decoding_ = false;
    std::optional<cv::Size> imageSize_;
    bool opening_ = false;
};

// Thrown by the decoding allocator below at an image of too many pixels; never leaves this file.
struct ImageOverLimit {};

// For the length of one decode, OpenCV's default allocator: refuses any matrix of more than
// `maxPixels` elements before its memory is taken, so a small file whose header announces a huge
// image is refused before a pixel is decoded, whatever its format (every decoder asks for the image
// it fills in one allocation). It keeps the size it refused and the size it could not get memory
// for, since a decoder may swallow the exception itself and hand back an empty image.
class DecodeAllocator final : public cv::MatAllocator {
public:
    explicit DecodeAllocator(std::uint64_t maxPixels)
        : maxPixels_(maxPixels), standard_(cv::Mat::getStdAllocator()) {
        previous_ = cv::Mat::getDefaultAllocator();
        cv::Mat::setDefaultAllocator(this);
    }
    ~DecodeAllocator() override { cv::Mat::setDefaultAllocator(previous_); }
    DecodeAllocator(const DecodeAllocator&) = delete;
    DecodeAllocator& operator=(const DecodeAllocator&) = delete;

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usageFlags) const override {
        // The product of the extents, compared without ever overflowing.
        bool over = false;
        std::uint64_t pixels = 1;
        for (int i = 0; i < dims && !over; ++i) {
            const auto extent = static_cast<std::uint64_t>(sizes[i]);
            over = extent != 0 && pixels > maxPixels_ / extent;
            pixels *= extent;
        }
        const cv::Size size = dims >= 2 ? cv::Size(sizes[1], sizes[0]) : cv::Size(sizes[0], 1);
        if (over) {
            refused_ = size;
            throw ImageOverLimit();
        }
        try {
            return standard_->allocate(dims, sizes, type, data, step, flags, usageFlags);
        } catch (const cv::Exception& error) {
            if (error.code == cv::Error::StsNoMem) outOfMemory_ = size;
            throw;
        } catch (const std::bad_alloc&) {
            outOfMemory_ = size;
            throw;
        }
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag accessFlags,
                  cv::UMatUsageFlags usageFlags) const override {
        return standard_->allocate(data, accessFlags, usageFlags);
    }
    // A matrix this allocator handed out belongs to the standard allocator, which frees it.
    void deallocate(cv::UMatData* data) const override { standard_->deallocate(data); }

    [[nodiscard]] const std::optional<cv::Size>& refused() const { return refused_; }
    [[nodiscard]] const std::optional<cv::Size>& outOfMemory() const { return outOfMemory_; }

private:
    std::uint64_t maxPixels_;
    cv::MatAllocator* standard_;
    cv::MatAllocator* previous_ = nullptr;
    mutable std::optional<cv::Size> refused_;
    mutable std::optional<cv::Size> outOfMemory_;
};

Status cannotOpen(const std::string& path) {
    return Status::error(StatusKind::kCannotRead, "Cannot open file " + path + " for reading");
}
Status notAnImage(const std::string& path) {
    return Status::error(StatusKind::kBadData, "Cannot read file " + path + " as an image");
}

// OpenCV counts a buffer's bytes in an int: a larger image file is never read.
constexpr std::uint64_t kMaxImageFileBytes = INT32_MAX;

// The whole of the image file, read once. Only a regular file is opened: a FIFO would hand its
// writer's data to this open and leave nothing for any later one, or block for ever, and a device
// might never end. A directory, as before, does not open for reading.
Result<std::string> readImageFile(const std::string& path, MemoryUse& memory) {
    // Looked at before anything opens it: even an open that does not wait would release a FIFO's
    // writer into a pipe that is about to close.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return cannotOpen(path);
    if (!S_ISREG(info.st_mode)) return notAnImage(path);
    // The reader looks again at what it opened, without waiting: the name may reach another file
    // by now.
    FileReader file(path, FileReader::Accept::kRegularOnly);
    if (!file.isOpen()) return file.refusedNotRegular() ? notAnImage(path) : cannotOpen(path);
    memory.imageBytes(file.remaining().value_or(0));
    std::optional<std::string> bytes = file.readAll(kMaxImageFileBytes);
    if (!bytes) return notAnImage(path);  // a failed read, or a file too large to decode
    return std::move(*bytes);
}

// "Image F is W x H pixels, more than the N this build allows (CONTRAST_MAX_PIXELS)", or, when
// OpenCV refused the header's size before the run saw it, the same without the size.
Status overLimit(const std::string& path, const std::optional<cv::Size>& size,
                 std::uint64_t maxPixels) {
    const std::string limit = std::to_string(maxPixels);
    if (!size) {
        return Status::error(StatusKind::kBadData,
                             "Image " + path + " is larger than this build allows: more than " +
                                 limit +
                                 " pixels (CONTRAST_MAX_PIXELS) or more than 1048576 in a row or "
                                 "column");
    }
    return Status::error(StatusKind::kBadData,
                         "Image " + path + " is " + std::to_string(size->width) + " x " +
                             std::to_string(size->height) + " pixels, more than the " + limit +
                             " this build allows (CONTRAST_MAX_PIXELS)");
}

// The colour image held in `bytes`, decoded with its pixel count checked first.
Result<cv::Mat> decodeColourImage(const std::string& bytes, const std::string& path,
                                  std::uint64_t maxPixels, MemoryUse& memory) {
    // OpenCV asserts on an empty buffer rather than failing to decode it.
    if (bytes.empty()) return notAnImage(path);
    memory.imageDecoding();
    cv::Mat colour;
    bool overOpenCvLimit = false;
    bool noMemory = false;
    std::optional<cv::Size> refused;
    std::optional<cv::Size> outOfMemory;
    {
        const DecodeAllocator allocator(maxPixels);
        const ErrorStreamSilenced quiet;
        try {
            // A header over the bytes, which the decoder only reads.
            const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1,
                                 const_cast<char*>(bytes.data()));
            colour = cv::imdecode(buffer, cv::IMREAD_COLOR);
        } catch (const ImageOverLimit&) {
        } catch (const std::bad_alloc&) {
            noMemory = true;
        } catch (const cv::Exception& error) {
            // OpenCV's own bounds (its environment's OPENCV_IO_MAX_IMAGE_* as the process
            // started, 2^20 per side and 2^30 pixels by default) are checked before the
            // allocation this run sees.
            if (error.func == "validateInputImageSize") {
                overOpenCvLimit = true;
            } else if (error.code == cv::Error::StsNoMem) {
                noMemory = true;
            } else {
                throw;
            }
        }
        refused = allocator.refused();
        outOfMemory = allocator.outOfMemory();
    }
    if (refused || overOpenCvLimit) return overLimit(path, refused, maxPixels);
    // A decoder may have caught the failed allocation of the image itself and handed back an
    // empty image.
    if (outOfMemory) memory.imageSize(outOfMemory->width, outOfMemory->height);
    if (outOfMemory || noMemory) throw std::bad_alloc();
    if (colour.empty()) return notAnImage(path);
    memory.imageSize(colour.cols, colour.rows);
    return colour;
}

// N / 25 uniform samples, but 5 when that is 5 or less.
std::int32_t contrastSampleCount(std::int32_t pointCount) {
    const std::int32_t count = pointCount / 25;
    return count <= 5 ? 5 : count;
}

// The normalised gradient magnitude image (CV_8UC1, the source's size) of the colour image at
// `imagePath`, with "gradientMag.png" written from it; or the line that says why not.
Result<cv::Mat> gradientMagnitudeOf(const std::string& imagePath, std::uint64_t maxPixels,
                                    MemoryUse& memory, std::ostream& console) {
    cv::Mat grey;
    {
        cv::Mat colour;
        {
            Result<std::string> bytes = readImageFile(imagePath, memory);
            if (!bytes.ok()) return bytes.status();
            Result<cv::Mat> decoded =
                decodeColourImage(bytes.value(), imagePath, maxPixels, memory);
            if (!decoded.ok()) return decoded.status();
            colour = std::move(decoded).value();
        }
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    }
    // The run reads nothing but the magnitude, so no orientation is computed.
    cv::Mat magnitude;
    const Result<MagnitudeExtremes> extremes =
        computeGradientMagnitude(grey, magnitude, [&](const MagnitudeExtremes& found) {
            // Formatted in place: a string could fail to be allocated.
            char line[96];
            std::snprintf(line, sizeof line, "min_mag: %.2f, max_mag: %.2f\n", found.minMagnitude,
                          found.maxMagnitude);
            console << line;
        });
    if (!extremes.ok()) return extremes.status();
    grey.release();
    std::vector<std::uint8_t> encoded;
    if (!cv::imencode(".png", magnitude, encoded)) {
        return Status::error(StatusKind::kCannotWrite,
                             std::string("Cannot write file ") + kGradientImagePath);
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
                    const Point p = contour[static_cast<std::size_t>(firstPoint + k)];
                    values[kNumBins] = magnitude_.ptr<std::uint8_t>(p.y)[p.x] / 255.0;
                    record.writeValues(values);
                }
                written(firstPoint + count);
                return record.ok();
            });
        }
        record.writeKeyIndices(sampleIndices);
    }

private:
    DescriptorPool& pool_;
    const cv::Mat& magnitude_;  // CV_8UC1
    const std::string& regionPath_;
    const std::string& imagePath_;
};

}  // namespace

Result<ContrastDirectories> contrastDirectoriesFrom(std::span<const char* const> args,
                                                    const ContrastDirectories& configured) {
    if (args.size() <= 1) return configured;
    if (args.size() != 4) return Status::error(StatusKind::kUsage, kContrastUsageLine);
    const std::array<const char*, 3> names = {"imageDirectory", "regionDirectory",
                                              "descriptorDirectory"};
    std::array<std::string, 3> given;
    for (std::size_t i = 0; i < given.size(); ++i) {
        given[i] = args[i + 1];
        if (given[i].empty()) {
            return Status::error(StatusKind::kUsage, std::string("Empty argument for ") + names[i] +
                                                         ": give . for the current directory");
        }
        if (given[i].back() != '/') given[i] += '/';
    }
    return ContrastDirectories{std::move(given[0]), std::move(given[1]), std::move(given[2])};
}

int runContrastDescription(const ContrastDirectories& directories, std::uint64_t maxImagePixels,
                           std::istream& input, std::ostream& console, DescriptionOptions options,
                           ProgressTerminal terminal) {
    configureOpenCvRuntime();
    ProgressLine progress(console, terminal);
    std::ostream& shown = progress.console();
    const auto waitAndFail = [&] {
        progress.clear();
        shown.flush();
        (void)input.get();
        return -1;
    };
    const auto fail = [&](const std::string& line) {
        shown << line << '\n';
        return waitAndFail();
    };
    const std::string imagePath = directories.imageDirectory + kImageName + "." + kImageExtension;
    const std::string regionPath = directories.regionDirectory + kImageName + ".region";
    const std::string descriptorPath = directories.descriptorDirectory + kImageName + ".beam_desc";
    MemoryUse memory(imagePath, regionPath);
    // A failed allocation anywhere in the run (the image's bytes, its pixels, the gradient images,
    // a region's points, the writer's buffer) ends it as any other error does, with the one line
    // that says what could not be held.
    try {
        const Result<cv::Mat> magnitude = [&]() -> Result<cv::Mat> {
            try {
                return gradientMagnitudeOf(imagePath, maxImagePixels, memory, shown);
            } catch (const cv::Exception& error) {
                if (error.code == cv::Error::StsNoMem) throw std::bad_alloc();
                return Status::error(StatusKind::kBadData, "Cannot make the gradient images of " +
                                                               imagePath + ": " + error.err);
            }
        }();
        if (!magnitude.ok()) return fail(magnitude.message());

        memory.regionsOpening();
        Result<DescriptionFiles> files =
            openDescriptionFiles(regionPath, descriptorPath, kThirteenValueLayout);
        if (!files.ok()) return fail(files.message());
        shown << "numRegions: " << files.value().numRegions << '\n';
        DescriptorPool pool(threadsOrAvailableCores(options.threads), options.path);
        ContrastDescriber describer(pool, magnitude.value(), regionPath, imagePath);
        const Status described = describeEachRegion(files.value(), describer, progress.reporter());
        if (!described.ok()) return fail(described.message());
        progress.clear();
        return 0;
    } catch (const RegionOutOfMemory& shortage) {
        // The loop has closed the descriptor file with its whole records.
        const std::int64_t region = std::int64_t{shortage.regionIndex()} + 1;
        if (shortage.pointCount() > 0) {
            shown << "Not enough memory for the " << shortage.pointCount() << " points of region "
                  << region << " of " << regionPath << '\n';
        } else {
            shown << "Not enough memory to read region " << region << " of " << regionPath << '\n';
        }
        return waitAndFail();
    } catch (const std::bad_alloc&) {
        memory.print(shown);
        return waitAndFail();
    }
}

int runDescribeRegionsWithContrast(std::span<const char* const> args,
                                   const ContrastDirectories& configured,
                                   std::uint64_t maxImagePixels, std::istream& input,
                                   std::ostream& console, DescriptorPath path,
                                   ProgressTerminal terminal) {
    const auto refuse = [&](const std::string& line) {
        console << line << '\n';
        console.flush();
        (void)input.get();
        return -1;
    };
    const Result<ThreadsArguments> taken = takeThreadsOption(args);
    if (!taken.ok()) return refuse(taken.message());
    const Result<ContrastDirectories> directories =
        contrastDirectoriesFrom(taken.value().rest, configured);
    if (!directories.ok()) return refuse(directories.message());
    return runContrastDescription(directories.value(), maxImagePixels, input, console,
                                  {.threads = taken.value().threads, .path = path}, terminal);
}

int describeRegionsWithContrast(int argc, char** argv, const ContrastDirectories& configured,
                                std::uint64_t maxImagePixels) {
    return runDescribeRegionsWithContrast(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), configured,
        maxImagePixels, std::cin, std::cout, DescriptorPath::kAuto, standardErrorIfTerminal());
}

}  // namespace salient
