// Image files read whole and decoded from memory within a pixel limit.
#include "images/image_file.hpp"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <utility>

#include "decode_allocator.hpp"
#include "error_stream_silenced.hpp"
#include "images/pixel_limit.hpp"
#include "io/file_reader.hpp"

namespace salient {
namespace {

Status cannotOpen(const std::string& path) {
    return Status::error(StatusKind::kCannotRead, "Cannot open file " + path + " for reading");
}
Status notAnImage(const std::string& path) {
    return Status::error(StatusKind::kBadData, "Cannot read file " + path + " as an image");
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
    return pixelLimitExceeded(path, static_cast<std::uint64_t>(size->width),
                              static_cast<std::uint64_t>(size->height), maxPixels);
}

// The PNG reader refuses a row or column longer than this (its default user limit) in its own
// words, which reach nobody: the run names the size instead of calling the file no image.
constexpr std::uint32_t kPngMaxSide = 1000000;

// The width and height of a PNG's header, when `bytes` begin with one.
std::optional<cv::Size> pngHeaderSize(const std::string& bytes) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    constexpr std::size_t kSignatureBytes = sizeof kSignature - 1;
    if (bytes.size() < kSignatureBytes + 8 ||
        bytes.compare(0, kSignatureBytes, kSignature, kSignatureBytes) != 0) {
        return std::nullopt;
    }
    const auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
        }
        return value;
    };
    const std::uint32_t width = bigEndian(kSignatureBytes);
    const std::uint32_t height = bigEndian(kSignatureBytes + 4);
    if (width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

// OpenCV counts a buffer's bytes in an int: a larger image file is never read.
constexpr std::uint64_t kMaxImageFileBytes = INT32_MAX;

}  // namespace

// Only a regular file is opened: a FIFO would hand its writer's data to this open and leave
// nothing for any later one, or block for ever, and a device might never end. A directory, as
// before, does not open for reading.
Result<std::string> readImageFile(const std::string& path, ImageReading& reading) {
    // Looked at before anything opens it: even an open that does not wait would release a FIFO's
    // writer into a pipe that is about to close.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return cannotOpen(path);
    if (!S_ISREG(info.st_mode)) return notAnImage(path);
    // The reader looks again at what it opened, without waiting: the name may reach another file
    // by now.
    FileReader file(path, FileReader::Accept::kRegularOnly);
    if (!file.isOpen()) return file.refusedNotRegular() ? notAnImage(path) : cannotOpen(path);
    reading.bytes = file.remaining().value_or(0);
    reading.identity = identityOf(file.descriptor());
    std::optional<std::string> bytes = file.readAll(kMaxImageFileBytes);
    if (!bytes) return notAnImage(path);  // a failed read, or a file too large to decode
    return std::move(*bytes);
}

Result<cv::Mat> decodeImage(const std::string& bytes, const std::string& path,
                            std::uint64_t maxPixels, int flags, ImageReading& reading) {
    // OpenCV asserts on an empty buffer rather than failing to decode it.
    if (bytes.empty()) return notAnImage(path);
    reading.decoding = true;
    reading.size.reset();
    cv::Mat image;
    bool overOpenCvLimit = false;
    bool noMemory = false;
    std::optional<cv::Size> refused;
    {
        // The size of an image that cannot be held is named in `reading` as its memory is asked
        // for; a std::bad_alloc that leaves the decoder passes on from there.
        const DecodeAllocator allocator(maxPixels, reading.size);
        const ErrorStreamSilenced quiet;
        try {
            // A header over the bytes, which the decoder only reads.
            const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1,
                                 const_cast<char*>(bytes.data()));
            image = cv::imdecode(buffer, flags);
        } catch (const ImageOverLimit&) {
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
    }
    if (refused || overOpenCvLimit) {
        reading.size.reset();
        return overLimit(path, refused, maxPixels);
    }
    // A decoder may have caught the failed allocation of the image itself and handed back an
    // empty image.
    if (reading.size || noMemory) throw std::bad_alloc();
    if (image.empty()) {
        const std::optional<cv::Size> png = pngHeaderSize(bytes);
        if (png && (static_cast<std::uint32_t>(png->width) > kPngMaxSide ||
                    static_cast<std::uint32_t>(png->height) > kPngMaxSide)) {
            return Status::error(StatusKind::kBadData,
                                 "Image " + path + " is " + std::to_string(png->width) + " x " +
                                     std::to_string(png->height) + " pixels, more than " +
                                     std::to_string(kPngMaxSide) +
                                     " in a row or column, the most a PNG is read with");
        }
        return notAnImage(path);
    }
    reading.size = cv::Size(image.cols, image.rows);
    return image;
}

}  // namespace salient
