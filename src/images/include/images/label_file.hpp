// Label images read from PNG and TIFF files with every sample a label as it is stored: never
// rescaled, never inverted. PNG: grey of 1, 2, 4, 8 or 16 bits. TIFF (classic or BigTIFF, strips or
// tiles, either byte order, any compression libtiff decodes): one sample a pixel of 1, 8, 16 or 32
// bits, unsigned or signed integers. Prints nothing: the decoders' own messages are collected.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "io/same_file.hpp"
#include "io/status.hpp"
#include "labels/label_regions.hpp"

namespace salient {

// An image's size in pixels, as its header gives it.
struct LabelFileSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// How far the reading had come: what a run names when memory runs out.
struct LabelFileReading {
    std::optional<std::uint64_t> bytes;    // the file's size, once it is open
    bool decoding = false;                 // the file is open and being decoded
    std::optional<LabelFileSize> size;     // the image's, once its pixels are asked for (memory
                                           // that runs out from then on is for those pixels)
    std::optional<FileIdentity> identity;  // the label file's, taken while it was open
};

// What is asked of the reading.
struct LabelFileRequest {
    std::uint64_t maxPixels = 0;        // the most pixels (width x height) an image may have
    std::optional<std::uint32_t> page;  // the page of a file of several, counted from 0
};

// A decoded label image: rows x cols samples, row after row with no padding, owned here; 1-, 2-
// and 4-bit samples are unpacked to one byte each (kUint8).
struct LabelPixels {
    std::unique_ptr<unsigned char[]> data;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    LabelPixel pixel = LabelPixel::kUint8;
    std::uint32_t pages = 1;  // the pages of the file it was read from

    // The view regionsFromLabels reads, valid while this holds its pixels.
    [[nodiscard]] LabelImageView view() const noexcept;
};

// The label image in the file at `path`: only a regular file is opened (a FIFO or a device never
// is), the format known by its first bytes, whatever the file's name, and only the page asked for
// decoded. Errors, each one line naming the file F:
// - kCannotRead "Cannot open file F for reading": missing, a directory, no permission.
// - kBadData "Cannot read file F as an image": not a regular file, a failed read, an empty file,
//   bytes of no image format, a file that ends before its last pixel; with ": " and the decoder's
//   own words after it when the decoder found the bytes corrupt.
// - kBadData "Bad label image F: it is a JPEG file, a lossy format that cannot carry labels; labels
//   are read from PNG or TIFF files" (JPEG, JPEG 2000, JPEG XL; WebP, BMP and GIF are "a colour
//   format").
// - kBadData "Bad label image F: it has N channels, and labels are one channel of 8-, 16- or 32-bit
//   integers" (colour, grey with alpha), "...: it is a palette image, and labels are ..." and
//   "...: its pixels are 32-bit floating-point numbers, and labels are 8-, 16- or 32-bit integers"
//   (any floating-point or complex samples, any other sample size, named as such).
// - kBadData "Bad label image F: it has N pages; choose one with --page P, from 0 to N-1" when a
//   file of several pages is read with no page asked for, "Bad label image F: it has N pages, and
//   page P is past its last (pages count from 0)" for a page past the last.
// - kBadData "Image F is W x H pixels, more than the M this build allows (CONTRAST_MAX_PIXELS)",
//   from the header before any pixel is decoded, and "Image F is W x H pixels, more than 2147483647
//   in a row or column".
// Fills reading.bytes and reading.identity once the file is open, reading.decoding and then
// reading.size as the decoding goes. Memory that runs out throws std::bad_alloc, with `reading`
// saying how far it had come.
[[nodiscard]] Result<LabelPixels> readLabelFile(const std::string& path,
                                                const LabelFileRequest& request,
                                                LabelFileReading& reading);

// The same reading of `bytes` held in memory, named `path` in messages; reading.bytes and
// reading.identity are left as they are.
[[nodiscard]] Result<LabelPixels> decodeLabelBytes(std::span<const unsigned char> bytes,
                                                   const std::string& path,
                                                   const LabelFileRequest& request,
                                                   LabelFileReading& reading);

}  // namespace salient
