/*
 * Checks the CRC-32, the base64 encoder and the PNG reader against fixed values and against images
 * that OpenCV encodes. Parsing works on bytes in memory and takes a name that its messages repeat,
 * while the file reader is tried on paths it must refuse. Values are read after ok() has been
 * asserted, so a failed parse ends its test with the message.
 */
#include "explore/png_image.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "explore/test_png.hpp"

namespace salient {
namespace {

using testing::kTwoPixelPng;

TEST(PngCrc32, GivesTheCheckValues) {
    EXPECT_EQ(0x00000000u, pngCrc32(""));
    EXPECT_EQ(0xCBF43926u, pngCrc32("123456789"));  // the CRC-32 check value
    EXPECT_EQ(0xAE426082u, pngCrc32("IEND"));       // every PNG file ends with it
    // A register that started at zero would give 0 for zero bytes, however many there are. The
    // nonzero value shows that it starts at all ones.
    EXPECT_EQ(0x2144DF1Cu, pngCrc32(std::string(4, '\0')));
}

TEST(Base64, EncodesTheRfc4648Vectors) {
    // Lengths 1 and 4 end in two padding signs, 2 and 5 in one, 3 and 6 in none. In the last row
    // 00 FF FE splits into the six-bit digits 0, 15, 63 and 62, which are A, P, / and +.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xFF\xFE", 3), "AP/+"},  // the two digits beyond letters and numbers
    };
    for (const auto& [bytes, text] : vectors) EXPECT_EQ(text, encodeBase64(bytes)) << text;
}

TEST(PngImage, ReadsTheSizeFromItsHeaderAndKeepsEveryByte) {
    const Result<PngImage> image = parsePngImage(kTwoPixelPng, "two.png");
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(2u, image.value().width);
    EXPECT_EQ(1u, image.value().height);
    EXPECT_EQ(kTwoPixelPng, image.value().bytes);

    // Bytes after IEND are not looked at.
    const Result<PngImage> trailing = parsePngImage(kTwoPixelPng + "trailing", "two.png");
    ASSERT_TRUE(trailing.ok()) << trailing.message();
    EXPECT_EQ(kTwoPixelPng + "trailing", trailing.value().bytes);
}

TEST(PngImage, ReadsWhatAnEncoderWrites) {
    // 1000 and 4000 need more than one byte of the header's size fields, and unequal sides would
    // show width and height swapped.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(1000, 37), cv::Size(3, 4000)}) {
        std::vector<unsigned char> encoded;
        ASSERT_TRUE(cv::imencode(".png", cv::Mat(size, CV_8UC3, cv::Scalar(10, 200, 30)), encoded));
        const Result<PngImage> image =
            parsePngImage(std::string(encoded.begin(), encoded.end()), "encoded.png");
        ASSERT_TRUE(image.ok()) << image.message();
        EXPECT_EQ(static_cast<std::uint32_t>(size.width), image.value().width);
        EXPECT_EQ(static_cast<std::uint32_t>(size.height), image.value().height);
    }
}

// Whatever the cut, the image is refused with one line that names it.
TEST(PngImage, RefusesEveryCutOfAnImage) {
    // Starts at the empty string and stops one byte short of the whole image, which would be
    // accepted.
    for (std::size_t length = 0; length < kTwoPixelPng.size(); ++length) {
        const Result<PngImage> image = parsePngImage(kTwoPixelPng.substr(0, length), "cut.png");
        ASSERT_FALSE(image.ok()) << length;
        // rfind from position 0 can match at the start alone, so the message must begin with this
        // text.
        EXPECT_EQ(0u, image.message().rfind("Bad background image cut.png: ", 0))
            << image.message();
        EXPECT_EQ(std::string::npos, image.message().find('\n')) << image.message();
    }
}

TEST(PngImage, ReadsAFileAndRefusesWhatIsNoRegularFile) {
    const Result<PngImage> folder = readPngImage("/");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ("Cannot read file /", folder.message());
    const Result<PngImage> device = readPngImage("/dev/null");
    ASSERT_FALSE(device.ok());
    EXPECT_EQ("Cannot read file /dev/null: it is not a regular file", device.message());
}

}  // namespace
}  // namespace salient
