// libFuzzer target: the in-memory mark of an unsigned 32-bit TIFF as signed, on arbitrary bytes,
// against a reading of the first image directory written out here. Bytes it is not meant for stay
// as they are; otherwise the first SampleFormat entry's 1 becomes 2, or the directory is copied to
// the end with a SampleFormat entry of 2 added; a second mark changes nothing; and a marked file
// that decodes holds one channel of CV_32S.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "describe/image_file.hpp"

namespace {

constexpr std::uint32_t kShort = 3;
constexpr std::uint32_t kBitsPerSample = 258;
constexpr std::uint32_t kSamplesPerPixel = 277;
constexpr std::uint32_t kSampleFormat = 339;
constexpr std::size_t kEntryBytes = 12;
// A marked file is decoded within this limit, so that no header of it asks for much memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 16;

// Fields of a TIFF in the byte order its header names; nothing past the end is read.
class Tiff {
public:
    explicit Tiff(std::string_view bytes) : bytes_(bytes), big_(bytes.starts_with("MM")) {}

    [[nodiscard]] std::optional<std::uint32_t> read(std::size_t at, std::size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < size; ++k) {
            const auto byte = static_cast<unsigned char>(bytes_[at + (big_ ? k : size - 1 - k)]);
            value = (value << 8) | byte;
        }
        return value;
    }
    // `size` bytes of `value` as this file stores them.
    [[nodiscard]] std::string field(std::uint32_t value, std::size_t size) const {
        std::string out(size, '\0');
        for (std::size_t k = 0; k < size; ++k) {
            out[big_ ? size - 1 - k : k] = static_cast<char>(value & 0xFFU);
            value >>= 8;
        }
        return out;
    }

private:
    std::string_view bytes_;
    bool big_;
};

// The first image directory of a classic TIFF: where its entries start and how many there are,
// when the whole of it, up to the next directory's offset, lies within the bytes.
struct Directory {
    std::size_t first = 0;
    std::size_t entries = 0;
};

std::optional<Directory> firstDirectory(std::string_view bytes) {
    if (!bytes.starts_with(std::string_view("II*\0", 4)) &&
        !bytes.starts_with(std::string_view("MM\0*", 4))) {
        return std::nullopt;
    }
    const Tiff tiff(bytes);
    const std::optional<std::uint32_t> at = tiff.read(4, 4);
    if (!at) return std::nullopt;
    const std::optional<std::uint32_t> entries = tiff.read(*at, 2);
    if (!entries) return std::nullopt;
    const std::size_t first = std::size_t{*at} + 2;
    if (!tiff.read(first + *entries * kEntryBytes, 4)) return std::nullopt;
    return Directory{first, *entries};
}

// What the mark is meant to do: nothing, set the SampleFormat entry at `formatEntry`, or add one.
// Of a tag given more than once the first entry counts, as the decoder reads it.
struct Expected {
    bool marks = false;
    std::optional<std::size_t> formatEntry;
};

Expected expectedMark(std::string_view bytes) {
    const std::optional<Directory> directory = firstDirectory(bytes);
    if (!directory) return {};
    const Tiff tiff(bytes);
    std::optional<std::uint32_t> bits;
    std::optional<std::uint32_t> samples;
    std::optional<std::uint32_t> format;
    std::optional<std::size_t> formatEntry;
    for (std::size_t i = 0; i < directory->entries; ++i) {
        const std::size_t at = directory->first + i * kEntryBytes;
        const std::uint32_t tag = *tiff.read(at, 2);
        std::optional<std::uint32_t>* value = tag == kBitsPerSample     ? &bits
                                              : tag == kSamplesPerPixel ? &samples
                                              : tag == kSampleFormat    ? &format
                                                                        : nullptr;
        if (value == nullptr || value->has_value()) continue;
        // Only a single SHORT held in the entry is read; anything else leaves the file alone.
        if (*tiff.read(at + 2, 2) != kShort || *tiff.read(at + 4, 4) != 1) return {};
        *value = *tiff.read(at + 8, 2);
        if (tag == kSampleFormat) formatEntry = at;
    }
    if (bits != 32 || samples.value_or(1) != 1 || format.value_or(1) != 1) return {};
    // A directory that holds the most entries it can has no room for another.
    if (!formatEntry && directory->entries == 0xFFFF) return {};
    return {true, formatEntry};
}

// The bytes as the mark leaves them: `original` with the SampleFormat value at `formatEntry` 2, or
// the header pointing at a copy of the first directory at the end (on an even offset), the copy
// with an entry of SampleFormat 2 before its first entry of a higher tag.
std::string markedBytes(const std::string& original, const Expected& expected) {
    const Tiff tiff(original);
    std::string out = original;
    if (expected.formatEntry) {
        out.replace(*expected.formatEntry + 8, 2, tiff.field(2, 2));
        return out;
    }
    const Directory directory = *firstDirectory(original);
    if (out.size() % 2 != 0) out.push_back('\0');
    out.replace(4, 4, tiff.field(static_cast<std::uint32_t>(out.size()), 4));
    out += tiff.field(static_cast<std::uint32_t>(directory.entries + 1), 2);
    const std::string added = tiff.field(kSampleFormat, 2) + tiff.field(kShort, 2) +
                              tiff.field(1, 4) + tiff.field(2, 2) + tiff.field(0, 2);
    bool placed = false;
    for (std::size_t i = 0; i < directory.entries; ++i) {
        const std::size_t at = directory.first + i * kEntryBytes;
        if (!placed && *tiff.read(at, 2) > kSampleFormat) {
            out += added;
            placed = true;
        }
        out.append(original, at, kEntryBytes);
    }
    if (!placed) out += added;
    out.append(original, directory.first + directory.entries * kEntryBytes, 4);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    const Expected expected = expectedMark(original);
    std::string bytes = original;
    const bool marked = salient::markUnsignedTiffSigned(bytes);
    if (marked != expected.marks) std::abort();
    if (!marked) {
        if (bytes != original) std::abort();
        return 0;
    }
    if (bytes != markedBytes(original, expected)) std::abort();
    std::string again = bytes;
    if (salient::markUnsignedTiffSigned(again) || again != bytes) std::abort();

    salient::ImageReading reading;
    try {
        const salient::Result<cv::Mat> image =
            salient::decodeImage(bytes, "in.tif", kMaxPixels, cv::IMREAD_UNCHANGED, reading);
        if (image.ok() && image.value().type() != CV_32SC1) std::abort();
    } catch (const cv::Exception&) {
        // The decoder's own refusal of a broken file: no image, nothing to check.
    }
    return 0;
}
