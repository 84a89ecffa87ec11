// An image file read once, whole, into memory and decoded from there within a pixel limit: what
// the runs that read images share.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>

#include "io/same_file.hpp"
#include "io/status.hpp"

namespace salient {

// How far the reading of the image had come: what a run names when memory runs out.
struct ImageReading {
    std::optional<std::uint64_t> bytes;    // the file's size, once it is open
    bool decoding = false;                 // the bytes are read and being decoded
    std::optional<cv::Size> size;          // the image's size, once known (or that of the image
                                           // that could not be held)
    std::optional<FileIdentity> identity;  // the image file's, taken while it was open
};

// The whole of the image file at `path`, read once; only a regular file is opened (a FIFO or a
// device is never opened at all). Errors: "Cannot open file <path> for reading" (kCannotRead:
// missing, a directory), "Cannot read file <path> as an image" (kBadData: no regular file, a
// failed read, a file of more than 2^31 - 1 bytes). Fills reading.bytes and reading.identity.
[[nodiscard]] Result<std::string> readImageFile(const std::string& path, ImageReading& reading);

// The image held in `bytes` (the file `path`), decoded by cv::imdecode with `flags`
// (cv::IMREAD_COLOR, cv::IMREAD_UNCHANGED, ...), its pixel count checked before any pixel is
// decoded. Errors, each kBadData: "Cannot read file <path> as an image" (no image OpenCV decodes),
// "Image <path> is W x H pixels, more than the <max> this build allows (CONTRAST_MAX_PIXELS)"
// (without the size when OpenCV's own bounds refuse it first), a PNG row or column past the PNG
// reader's bound. Memory that runs out throws std::bad_alloc, with `reading` saying how far it had
// come (reading.size: the image that could not be held); a cv::Exception of OpenCV's passes
// through. Once decoded, reading.size is the image's.
[[nodiscard]] Result<cv::Mat> decodeImage(const std::string& bytes, const std::string& path,
                                          std::uint64_t maxPixels, int flags,
                                          ImageReading& reading);

}  // namespace salient
