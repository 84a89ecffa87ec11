// Files of the contrast run's tests, with the byte order written out here rather than taken from
// the code under test.
#include "programs/describe-regions-contrast/contrast_test_files.hpp"

#include <bit>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

namespace salient::testing {
namespace {

// Builds the PNG files and test image for the tests, and reads descriptor files back for checking.
// On the writing side, pngHeaderOnly assembles a file through appendChunk, which uses the
// big-endian and CRC helpers. On the reading side, parseDescriptorFile walks the bytes with one
// running offset and checks what remains before calling readLittleEndian, which does no bounds
// check itself.
std::uint64_t readLittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        // The unsigned cast stops a byte of 0x80 or above from being sign-extended over the bits
        // already gathered.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void appendBigEndian(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xffu);
    }
}

// The CRC-32 of the PNG format (polynomial 0xedb88320, reflected), bit by bit.
std::uint32_t pngCrc(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// The length field counts only the data, while the CRC covers type and data; an empty chunk thus
// takes 12 bytes.
void appendChunk(std::string& png, const std::string& type, const std::string& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    png += type + data;
    appendBigEndian(png, pngCrc(type + data));
}

}  // namespace

std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end;
    // with the two sizes the header makes 13 bytes.
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", "");
    return png;
}

cv::Mat contrastTestImage() {
    cv::Mat image(3, 4, CV_8UC1);
    for (int y = 0; y < 3; ++y) {
        image.at<std::uint8_t>(y, 0) = 10;
        image.at<std::uint8_t>(y, 1) = 50;
        image.at<std::uint8_t>(y, 2) = 90;
        image.at<std::uint8_t>(y, 3) = 90;
    }
    return image;
}

// Every row is the same, so y is ignored; x must be 0 to 3, as it indexes the array unchecked.
int contrastTestMagnitude(int x, int /*y*/) {
    constexpr int kColumns[] = {127, 255, 127, 0};
    return kColumns[x];
}

void writePng(const std::string& path, const cv::Mat& image) {
    if (!cv::imwrite(path, image)) throw std::runtime_error("cannot write " + path);
}

// Stops at the first shortfall with `error` set, keeping the complete records before it but not
// the one being read.
DescriptorFile parseDescriptorFile(const std::string& bytes) {
    DescriptorFile file;
    std::size_t at = 0;
    auto int32 = [&](std::int32_t& value) {
        // `at` moves only after this check passes, so it never exceeds the size and the unsigned
        // subtraction cannot wrap.
        if (bytes.size() - at < 4) return false;
        value =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(readLittleEndian(bytes, at, 4)));
        at += 4;
        return true;
    };
    auto real = [&](double& value) {
        if (bytes.size() - at < 8) return false;
        value = std::bit_cast<double>(readLittleEndian(bytes, at, 8));
        at += 8;
        return true;
    };
    if (!int32(file.numRegions) || !int32(file.valuesPerPoint)) {
        file.error = "the header is cut";
        return file;
    }
    for (std::int32_t i = 0; i < file.numRegions; ++i) {
        DescriptorRecord record;
        if (!int32(record.label) || !int32(record.pointCount)) {
            file.error = "record " + std::to_string(i) + " is missing";
            return file;
        }
        // A count of zero or less has neither values nor a keyCount after it: label -2 with count
        // -3 is a whole record of 8 bytes.
        if (record.pointCount > 0) {
            record.values.resize(static_cast<std::size_t>(record.pointCount) *
                                 static_cast<std::size_t>(file.valuesPerPoint));
            for (double& value : record.values) {
                if (!real(value)) {
                    file.error = "record " + std::to_string(i) + " has too few values";
                    return file;
                }
            }
            std::int32_t keyCount = 0;
            if (!int32(keyCount) || keyCount < 0) {
                file.error = "record " + std::to_string(i) + " has no keyCount";
                return file;
            }
            record.keyIndices.resize(static_cast<std::size_t>(keyCount));
            for (std::int32_t& index : record.keyIndices) {
                if (!int32(index)) {
                    file.error = "record " + std::to_string(i) + " has too few key indices";
                    return file;
                }
            }
        }
        file.records.push_back(std::move(record));
    }
    // Reached only when every announced record was read; a numRegions of zero or less skips the
    // loop, so anything after the 8-byte header is reported here.
    if (at != bytes.size()) file.error = std::to_string(bytes.size() - at) + " bytes follow";
    return file;
}

}  // namespace salient::testing
