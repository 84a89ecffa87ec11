// What the PNG and TIFF readers of label files share: the bytes they read, wherever those are held,
// the lines that name a fault, and the pixels asked for once the header is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "images/label_file.hpp"

namespace salient::label_files {

// The bytes of a label file, read at any offset: from an open descriptor (never moved: each read
// says where) or from memory.
class LabelBytes {
public:
    [[nodiscard]] static LabelBytes ofDescriptor(int fd, std::uint64_t size) noexcept;
    [[nodiscard]] static LabelBytes ofMemory(std::span<const unsigned char> bytes) noexcept;

    [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
    // Copies up to out.size() bytes from `offset` and returns how many: fewer at the end of the
    // file, or when a read fails (failed() then says so).
    [[nodiscard]] std::size_t readAt(std::uint64_t offset, std::span<unsigned char> out) noexcept;
    [[nodiscard]] bool failed() const noexcept { return failed_; }

private:
    LabelBytes() = default;

    int fd_ = -1;
    std::span<const unsigned char> memory_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

// What one decoding is asked and tells.
struct Decoding {
    LabelBytes& bytes;
    const std::string& path;
    const LabelFileRequest& request;
    LabelFileReading& reading;
};

// "Cannot read file F as an image", and with ": <detail>" after it where one is given, its line
// breaks and runs of blanks each made one space.
[[nodiscard]] Status notAnImage(const std::string& path, const std::string& detail = {});
// "Bad label image F: <detail>".
[[nodiscard]] Status badLabelImage(const std::string& path, const std::string& detail);
// "it has N channels, and labels are one channel of 8-, 16- or 32-bit integers".
[[nodiscard]] std::string channelsDetail(std::uint64_t channels);
// The line of a file of several pages read with no page asked for, or of a page past its last;
// ok when `pages` holds the page asked for (or is one page, none asked for).
[[nodiscard]] Status checkPage(const std::string& path, std::uint64_t pages,
                               const LabelFileRequest& request);
// The pixels of a width x height image of `pixel` samples, asked for once the size is within the
// request's limit (else its line): reading.size is set first, so memory that runs out names them.
[[nodiscard]] Result<LabelPixels> pixelsFor(const Decoding& decoding, std::uint64_t width,
                                            std::uint64_t height, LabelPixel pixel);
// The bytes of one sample of `pixel`.
[[nodiscard]] std::size_t sampleBytes(LabelPixel pixel) noexcept;

[[nodiscard]] Result<LabelPixels> decodePngLabels(const Decoding& decoding);
[[nodiscard]] Result<LabelPixels> decodeTiffLabels(const Decoding& decoding);

}  // namespace salient::label_files
