// Label files: the file opened, its format told by its first bytes, and the PNG or TIFF reader
// handed its bytes; the lines the two readers share.
#include "images/label_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "images/pixel_limit.hpp"
#include "io/file_reader.hpp"
#include "label_file_parts.hpp"

namespace salient {
namespace label_files {

LabelBytes LabelBytes::ofDescriptor(int fd, std::uint64_t size) noexcept {
    LabelBytes bytes;
    bytes.fd_ = fd;
    bytes.size_ = size;
    return bytes;
}

LabelBytes LabelBytes::ofMemory(std::span<const unsigned char> memory) noexcept {
    LabelBytes bytes;
    bytes.memory_ = memory;
    bytes.size_ = memory.size();
    return bytes;
}

std::size_t LabelBytes::readAt(std::uint64_t offset, std::span<unsigned char> out) noexcept {
    if (offset >= size_) return 0;
    const std::uint64_t available = size_ - offset;
    const std::size_t wanted =
        available < out.size() ? static_cast<std::size_t>(available) : out.size();
    if (fd_ < 0) {
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), wanted, out.begin());
        return wanted;
    }
    std::size_t done = 0;
    while (done < wanted) {
        const ::ssize_t got =
            ::pread(fd_, out.data() + done, wanted - done, static_cast<::off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The file shrank below its size on opening, or the read failed: either way the
            // bytes are not there.
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

Status notAnImage(const std::string& path, const std::string& detail) {
    std::string message = "Cannot read file " + path + " as an image";
    if (!detail.empty()) message += ": ";
    // A decoder's message may run over several lines (libtiff's do): each run of blanks and line
    // breaks becomes one space, so that the fault stays one line.
    bool blank = false;
    for (const char c : detail) {
        const bool isBlank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!isBlank) {
            if (blank && message.back() != ' ') message += ' ';
            message += c;
        }
        blank = isBlank;
    }
    return Status::error(StatusKind::kBadData, std::move(message));
}

Status badLabelImage(const std::string& path, const std::string& detail) {
    return Status::error(StatusKind::kBadData, "Bad label image " + path + ": " + detail);
}

std::string channelsDetail(std::uint64_t channels) {
    return "it has " + std::to_string(channels) +
           " channels, and labels are one channel of 8-, 16- or 32-bit integers";
}

Status checkPage(const std::string& path, std::uint64_t pages, const LabelFileRequest& request) {
    const std::string count = std::to_string(pages);
    if (!request.page) {
        if (pages <= 1) return {};
        return badLabelImage(path, "it has " + count +
                                       " pages; choose one with --page P, from 0 to " +
                                       std::to_string(pages - 1));
    }
    if (*request.page < pages) return {};
    return badLabelImage(path, "it has " + count + (pages == 1 ? " page" : " pages") +
                                   ", and page " + std::to_string(*request.page) +
                                   " is past its last (pages count from 0)");
}

std::size_t sampleBytes(LabelPixel pixel) noexcept {
    switch (pixel) {
        case LabelPixel::kUint8:
        case LabelPixel::kInt8:
            return 1;
        case LabelPixel::kUint16:
        case LabelPixel::kInt16:
            return 2;
        case LabelPixel::kUint32:
        case LabelPixel::kInt32:
            return 4;
    }
    return 1;
}

Result<LabelPixels> pixelsFor(const Decoding& decoding, std::uint64_t width, std::uint64_t height,
                              LabelPixel pixel) {
    const std::string& path = decoding.path;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    const std::uint64_t maxPixels = decoding.request.maxPixels;
    if (exceedsPixelLimit(width, height, maxPixels)) {
        return pixelLimitExceeded(path, width, height, maxPixels);
    }
    constexpr std::uint64_t kMostSide = std::numeric_limits<std::int32_t>::max();
    if (width > kMostSide || height > kMostSide) {
        return Status::error(StatusKind::kBadData, "Image " + path + " is " + size +
                                                       ", more than 2147483647 in a row or column");
    }
    decoding.reading.size = LabelFileSize{.width = width, .height = height};
    const std::uint64_t bytes = width * height * sampleBytes(pixel);
    if (bytes > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    LabelPixels pixels;
    pixels.data = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(bytes));
    pixels.rows = static_cast<std::int32_t>(height);
    pixels.cols = static_cast<std::int32_t>(width);
    pixels.pixel = pixel;
    return pixels;
}

namespace {

// Formats that are told apart by their first bytes and refused, with what keeps their labels.
struct RefusedFormat {
    std::string_view magic;
    std::size_t at;  // where the magic bytes stand
    const char* name;
    const char* why;
};

constexpr const char* kLossy = "a lossy format";
constexpr const char* kColour = "a colour format";
constexpr std::array<RefusedFormat, 9> kRefusedFormats = {{
    {std::string_view("\xFF\xD8\xFF", 3), 0, "JPEG", kLossy},
    {std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12), 0, "JPEG 2000", kLossy},
    {std::string_view("\xFF\x4F\xFF\x51", 4), 0, "JPEG 2000", kLossy},
    {std::string_view("\xFF\x0A", 2), 0, "JPEG XL", kLossy},
    {std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12), 0, "JPEG XL", kLossy},
    {"WEBP", 8, "WebP", kColour},
    {"BM", 0, "BMP", kColour},
    {"GIF87a", 0, "GIF", kColour},
    {"GIF89a", 0, "GIF", kColour},
}};

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::array<std::string_view, 4> kTiffHeaders = {
    std::string_view("II*\0", 4), std::string_view("MM\0*", 4), std::string_view("II+\0", 4),
    std::string_view("MM\0+", 4)};

Result<LabelPixels> decodeLabels(const Decoding& decoding) {
    std::array<unsigned char, 16> head{};
    const std::size_t got = decoding.bytes.readAt(0, head);
    const std::string_view first(reinterpret_cast<const char*>(head.data()), got);
    if (decoding.bytes.failed() || got == 0) return notAnImage(decoding.path);
    decoding.reading.decoding = true;
    if (first.starts_with(kPngSignature)) return decodePngLabels(decoding);
    for (const std::string_view header : kTiffHeaders) {
        if (first.starts_with(header)) return decodeTiffLabels(decoding);
    }
    for (const RefusedFormat& format : kRefusedFormats) {
        if (first.size() >= format.at + format.magic.size() &&
            first.substr(format.at, format.magic.size()) == format.magic &&
            (format.at == 0 || first.starts_with("RIFF"))) {
            return badLabelImage(decoding.path,
                                 std::string("it is a ") + format.name + " file, " + format.why +
                                     " that cannot carry labels; labels are read from PNG or "
                                     "TIFF files");
        }
    }
    return notAnImage(decoding.path);
}

}  // namespace
}  // namespace label_files

LabelImageView LabelPixels::view() const noexcept {
    return LabelImageView{
        .data = data.get(),
        .rows = rows,
        .cols = cols,
        .rowBytes = static_cast<std::size_t>(cols) * label_files::sampleBytes(pixel),
        .pixel = pixel,
    };
}

// Only a regular file is opened: a FIFO would hand its writer's data to this open and leave
// nothing for any later one, or block for ever, and a device might never end.
Result<LabelPixels> readLabelFile(const std::string& path, const LabelFileRequest& request,
                                  LabelFileReading& reading) {
    const auto cannotOpen = [&] {
        return Status::error(StatusKind::kCannotRead, "Cannot open file " + path + " for reading");
    };
    // Looked at before anything opens it: even an open that does not wait would release a FIFO's
    // writer into a pipe that is about to close.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return cannotOpen();
    if (!S_ISREG(info.st_mode)) return label_files::notAnImage(path);
    // The reader looks again at what it opened, without waiting: the name may reach another file
    // by now. Its descriptor is read at offsets; the reader itself reads nothing.
    const FileReader file(path, FileReader::Accept::kRegularOnly);
    if (!file.isOpen())
        return file.refusedNotRegular() ? label_files::notAnImage(path) : cannotOpen();
    const std::uint64_t size = file.remaining().value_or(0);
    reading.bytes = size;
    reading.identity = identityOf(file.descriptor());
    label_files::LabelBytes bytes = label_files::LabelBytes::ofDescriptor(file.descriptor(), size);
    return label_files::decodeLabels(
        {.bytes = bytes, .path = path, .request = request, .reading = reading});
}

Result<LabelPixels> decodeLabelBytes(std::span<const unsigned char> memory, const std::string& path,
                                     const LabelFileRequest& request, LabelFileReading& reading) {
    label_files::LabelBytes bytes = label_files::LabelBytes::ofMemory(memory);
    return label_files::decodeLabels(
        {.bytes = bytes, .path = path, .request = request, .reading = reading});
}

}  // namespace salient
