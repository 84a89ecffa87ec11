// regions-from-labels run as a process: label images of each kind a segmenter writes (8- and
// 16-bit PNG, 16- and 32-bit TIFF, unsigned 32-bit TIFF in either byte order, with and without
// its sample format) give the region file of each label's own mask traced by cv::findContours;
// bad inputs end with one line and touch nothing else; and README's chain from a label image to
// CSV runs as README writes it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "labels/label_reference.hpp"
#include "programs/describe-regions-contrast/contrast_test_files.hpp"
#include "support/process_case.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;

// The image in the format of `extension` (".png", ".tif"), as OpenCV writes it.
std::string encoded(const cv::Mat& image, const char* extension) {
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(extension, image, bytes)) throw std::runtime_error("cannot encode");
    return {bytes.begin(), bytes.end()};
}

// A baseline TIFF of one strip of grey samples of `bits` (32 or 16), written out here: the pixels
// of `image` (CV_32S, or CV_16U) as unsigned integers, in the byte order of `bigEndian`, with a
// SampleFormat entry of `sampleFormat` unless none is given (1, unsigned, is then meant), and a
// second BitsPerSample entry of `repeatedBits` after the first where one is given.
std::string unsignedTiff(const cv::Mat& image, bool bigEndian, std::optional<int> sampleFormat,
                         int bits = 32, std::optional<int> repeatedBits = std::nullopt) {
    std::string out;
    const auto put = [&](std::uint32_t value, int size) {
        for (int k = 0; k < size; ++k) {
            const int shift = 8 * (bigEndian ? size - 1 - k : k);
            out += static_cast<char>((value >> shift) & 0xFFU);
        }
    };
    const int sampleBytes = bits / 8;
    const auto strip =
        static_cast<std::uint32_t>(image.total() * static_cast<std::size_t>(sampleBytes));
    std::vector<std::pair<int, std::uint32_t>> shortEntries = {
        {256, image.cols}, {257, image.rows}, {258, bits}, {259, 1}, {262, 1}, {277, 1}};
    out += bigEndian ? "MM" : "II";
    put(42, 2);
    put(8, 4);  // the directory follows the header; the strip follows the directory
    const int entries = 9 + (sampleFormat ? 1 : 0) + (repeatedBits ? 1 : 0);
    const std::uint32_t stripAt = 8 + 2 + static_cast<std::uint32_t>(entries) * 12 + 4;
    put(static_cast<std::uint32_t>(entries), 2);
    const auto entry = [&](int tag, int type, std::uint32_t value) {
        put(static_cast<std::uint32_t>(tag), 2);
        put(static_cast<std::uint32_t>(type), 2);
        put(1, 4);
        if (type == 3) {
            put(value, 2);
            put(0, 2);
        } else {
            put(value, 4);
        }
    };
    for (const auto& [tag, value] : shortEntries) {
        if (tag == 277) entry(273, 4, stripAt);  // StripOffsets, in tag order
        entry(tag, 3, value);
        if (tag == 258 && repeatedBits) entry(258, 3, static_cast<std::uint32_t>(*repeatedBits));
    }
    entry(278, 3, static_cast<std::uint32_t>(image.rows));
    entry(279, 4, strip);
    if (sampleFormat) entry(339, 3, static_cast<std::uint32_t>(*sampleFormat));
    put(0, 4);
    cv::Mat samples;
    image.convertTo(samples, CV_32S);
    for (int y = 0; y < samples.rows; ++y) {
        for (int x = 0; x < samples.cols; ++x)
            put(static_cast<std::uint32_t>(samples.at<int>(y, x)), sampleBytes);
    }
    return out;
}

// Labels of every size, on a small image: discs, a ring with another label in its hole, two
// pieces of one label, one on the border; `scale` multiplies each label.
cv::Mat drawnLabels(int type, double scale) {
    cv::Mat m = cv::Mat::zeros(48, 64, CV_64F);
    cv::circle(m, {14, 14}, 9, 1 * scale, cv::FILLED);
    cv::circle(m, {40, 24}, 16, 2 * scale, 5);
    cv::circle(m, {40, 24}, 5, 3 * scale, cv::FILLED);
    cv::rectangle(m, cv::Rect(0, 36, 12, 12), 1 * scale, cv::FILLED);
    cv::circle(m, {63, 0}, 6, 4 * scale, cv::FILLED);
    cv::Mat labels;
    m.convertTo(labels, type);
    return labels;
}

// The region file of the reference tracing, written out by hand.
std::string expectedRegionFile(const cv::Mat& labels) {
    const std::vector<testing::ReferenceRegion> regions = testing::referenceLabelRegions(labels);
    std::string bytes = testing::int32Bytes(static_cast<std::int64_t>(regions.size()));
    for (const testing::ReferenceRegion& region : regions) {
        bytes += testing::regionRecord(region.label, region.contour);
    }
    return bytes;
}

struct LabelFile {
    const char* name;
    std::function<std::string()> bytes;
    std::function<cv::Mat()> labels;  // what the file holds
};

void PrintTo(const LabelFile& row, std::ostream* os) { *os << row.name; }

class RegionsFromLabelFiles : public ::testing::TestWithParam<LabelFile> {};

TEST_P(RegionsFromLabelFiles, WriteEachLabelsOwnMaskTraced) {
    const TempDir dir;
    testing::writeFile(dir.file("labels"), GetParam().bytes());
    const testing::ProcessResult run =
        testing::runProcess(REGIONS_FROM_LABELS_EXE, {dir.file("labels"), dir.file("out.region")});
    EXPECT_EQ(0, run.exitStatus) << run.out;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(expectedRegionFile(GetParam().labels()), testing::readFile(dir.file("out.region")));
}

cv::Mat unsignedLabels() {
    // 3000000000 and 2^31 - 1 are refused below; here every label fits a region's.
    return drawnLabels(CV_32S, 500000000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RegionsFromLabelFiles,
    ::testing::Values(
        LabelFile{"EightBitPng", [] { return encoded(drawnLabels(CV_8U, 1), ".png"); },
                  [] { return drawnLabels(CV_8U, 1); }},
        LabelFile{"SixteenBitPngAbove255",
                  [] { return encoded(drawnLabels(CV_16U, 16000), ".png"); },
                  [] { return drawnLabels(CV_16U, 16000); }},
        LabelFile{"SixteenBitTiff", [] { return encoded(drawnLabels(CV_16U, 300), ".tif"); },
                  [] { return drawnLabels(CV_16U, 300); }},
        LabelFile{"SignedThirtyTwoBitTiff",
                  [] { return encoded(drawnLabels(CV_32S, 70000), ".tif"); },
                  [] { return drawnLabels(CV_32S, 70000); }},
        LabelFile{"UnsignedThirtyTwoBitTiff",
                  [] { return unsignedTiff(unsignedLabels(), false, 1); }, unsignedLabels},
        LabelFile{"UnsignedThirtyTwoBitTiffBigEndian",
                  [] { return unsignedTiff(unsignedLabels(), true, 1); }, unsignedLabels},
        LabelFile{"ThirtyTwoBitTiffWithoutSampleFormat",
                  [] { return unsignedTiff(unsignedLabels(), false, std::nullopt); },
                  unsignedLabels},
        LabelFile{"ThirtyTwoBitTiffWithoutSampleFormatBigEndian",
                  [] { return unsignedTiff(unsignedLabels(), true, std::nullopt); },
                  unsignedLabels},
        // The decoder reads the first of the two BitsPerSample entries: 16-bit unsigned labels,
        // not to be marked signed for the 32 of the second.
        LabelFile{
            "SixteenBitTiffGivingBitsPerSampleTwice",
            [] { return unsignedTiff(drawnLabels(CV_16U, 16000), false, std::nullopt, 16, 32); },
            [] { return drawnLabels(CV_16U, 16000); }}),
    [](const ::testing::TestParamInfo<LabelFile>& row) { return std::string(row.param.name); });

using BadInput = testing::ProcessCase;

// {in} is the row's label image; {out} the one file a run may create. other.region stands for an
// output a failed run must leave as it was.
const testing::ProcessLayout kLayout = {
    .executable = REGIONS_FROM_LABELS_EXE,
    .inputFile = "labels.png",
    .files = {{"other.region", "unrelated"}},
    .placeholders = {{"{in}", "labels.png"}, {"{out}", "out.region"}},
    .outputs = {"out.region"},
    .outputsEmptyOnFailure = true,
};

class RegionsFromLabelsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RegionsFromLabelsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

const std::string kUsage = "Usage: regions-from-labels labels.png output.region";
const std::string kRange = ", and a label is 0 (the background) or from 1 to 2147483647";
const std::string kOnePixel = encoded(drawnLabels(CV_8U, 1), ".png");

cv::Mat withPixel(int type, int x, int y, double value) {
    cv::Mat wide = cv::Mat::zeros(4, 6, CV_64F);
    wide.at<double>(0, 1) = 1;
    wide.at<double>(y, x) = value;
    cv::Mat labels;
    wide.convertTo(labels, type);
    return labels;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RegionsFromLabelsBadInput,
    ::testing::Values(
        BadInput{"NoArguments", "", {}, 255, kUsage},
        BadInput{"OneArgument", kOnePixel, {"{in}"}, 255, kUsage},
        BadInput{"ThreeArguments", kOnePixel, {"{in}", "{out}", "{out}"}, 255, kUsage},
        BadInput{"ColourImage",
                 encoded(cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), ".png"),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: it has 3 channels, and labels are one channel of 8-, 16- "
                 "or 32-bit integers"},
        BadInput{"FloatImage",
                 encoded(cv::Mat(8, 8, CV_32F, cv::Scalar(1.5)), ".tif"),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: its pixels are 32-bit floating-point numbers, and labels "
                 "are 8-, 16- or 32-bit integers"},
        BadInput{"ColourAndAlphaImage",
                 encoded(cv::Mat(8, 8, CV_16UC4, cv::Scalar(1, 2, 3, 4)), ".png"),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: it has 4 channels, and labels are one channel of 8-, 16- "
                 "or 32-bit integers"},
        BadInput{"DoubleImage",
                 encoded(cv::Mat(8, 8, CV_64F, cv::Scalar(1.5)), ".tif"),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: its pixels are 64-bit floating-point numbers, and labels "
                 "are 8-, 16- or 32-bit integers"},
        BadInput{"NegativeLabel",
                 encoded(withPixel(CV_16S, 3, 2, -7), ".tif"),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: pixel (3, 2) holds -7" + kRange},
        BadInput{"UnsignedLabelAbove2To31",
                 unsignedTiff(withPixel(CV_32S, 5, 3, -1294967296.0), false, 1),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: pixel (5, 3) holds 3000000000" + kRange},
        BadInput{"MissingFile",
                 kOnePixel,
                 {"{dir}/missing.png", "{out}"},
                 255,
                 "Cannot open file {dir}/missing.png for reading"},
        BadInput{
            "Directory", kOnePixel, {"{dir}", "{out}"}, 255, "Cannot open file {dir} for reading"},
        BadInput{
            "NotAnImage", "1 2 3\n", {"{in}", "{out}"}, 255, "Cannot read file {in} as an image"},
        BadInput{"EmptyFile", "", {"{in}", "{out}"}, 255, "Cannot read file {in} as an image"},
        BadInput{"CutPng",
                 kOnePixel.substr(0, kOnePixel.size() / 2),
                 {"{in}", "{out}"},
                 255,
                 "Cannot read file {in} as an image"},
        BadInput{"OverThePixelLimit",
                 testing::pngHeaderOnly(16385, 16384),
                 {"{in}", "{out}"},
                 255,
                 "Image {in} is 16385 x 16384 pixels, more than the 268435456 this build allows "
                 "(CONTRAST_MAX_PIXELS)"},
        BadInput{"BadImageLeavesAnExistingOutputAlone",
                 "no image",
                 {"{in}", "{dir}/other.region"},
                 255,
                 "Cannot read file {in} as an image"},
        BadInput{"OutputIsTheInput",
                 kOnePixel,
                 {"{in}", "{in}"},
                 255,
                 "Cannot write file {in}: it is the input file {in}"},
        BadInput{"OutputIsALinkToTheInput",
                 kOnePixel,
                 {"{in}", "{dir}/link.png"},
                 255,
                 "Cannot write file {dir}/link.png: it is the input file {in}",
                 [](const TempDir& dir) {
                     std::filesystem::create_hard_link(dir.file("labels.png"),
                                                       dir.file("link.png"));
                 }},
        BadInput{"OutputInAMissingFolder",
                 kOnePixel,
                 {"{in}", "{dir}/none/out.region"},
                 255,
                 "Cannot write file {dir}/none/out.region"},
        BadInput{"OutputOnAFullDisk",
                 kOnePixel,
                 {"{in}", "/dev/full"},
                 255,
                 "Cannot write file /dev/full"}),
    [](const ::testing::TestParamInfo<BadInput>& row) { return std::string(row.param.name); });

// README's chain from the checkout's samples/cells.png to CSV, pasted into bash with the built
// executables on PATH: the region file is the reference tracing of the sample, and the CSV holds
// the rows README says, label by label.
TEST(RegionsFromLabelsChain, ReadmeChainRunsAsShown) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "samples");
    std::filesystem::copy_file(SALIENT_SOURCE_DIR "/samples/cells.png",
                               dir.file("samples/cells.png"));
    const testing::ProcessResult run = testing::runScriptWithPrograms(
        testing::markdownBlock(SALIENT_SOURCE_DIR "/docs/programs.md", "label-chain"),
        dir.path().string(),
        {REGIONS_FROM_LABELS_EXE, DESCRIBE_REGIONS_EXE, PRINT_DESCRIPTORS_EXE});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;

    const cv::Mat labels =
        cv::imread(SALIENT_SOURCE_DIR "/samples/cells.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(expectedRegionFile(labels), testing::readFile(dir.file("regions/cells.region")));
    std::istringstream lines(testing::readFile(dir.file("cells.csv")));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("label,point,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,key", line);
    // Rows per region, a region being a run of rows whose point starts again at 0.
    std::vector<std::pair<std::int64_t, std::int64_t>> regions;  // label, rows
    while (std::getline(lines, line)) {
        const std::int64_t label = std::stoll(line.substr(0, line.find(',')));
        const std::int64_t point = std::stoll(line.substr(line.find(',') + 1));
        if (point == 0) regions.emplace_back(label, 0);
        ASSERT_FALSE(regions.empty()) << line;
        EXPECT_EQ(regions.back().first, label) << line;
        EXPECT_EQ(regions.back().second++, point) << line;
    }
    // README: 657 rows, 140 for label 1, 178 for the ring 2, 60 for the disc 3 in its hole, 100
    // and 84 for the two pieces of label 4, 95 for label 5 in the corner.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {1, 140}, {2, 178}, {3, 60}, {4, 100}, {4, 84}, {5, 95}};
    EXPECT_EQ(expected, regions);
}

}  // namespace
}  // namespace salient
