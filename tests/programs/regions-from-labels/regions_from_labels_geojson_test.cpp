// regions-from-labels writing GeoJSON, run as a process: for each way of asking for it and each of
// its options, the file holds the polygons of the labels library as appendPolygonsGeoJson writes
// them, and prints nothing or its one line; refused option values and every failure end with one
// line and leave the output absent, empty or as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "io/file_writer.hpp"
#include "labels/label_polygons.hpp"
#include "programs/polygons_geojson.hpp"
#include "support/label_images.hpp"
#include "support/process_case.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;

std::string pngOf(const cv::Mat& labels) {
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(".png", labels, bytes)) throw std::runtime_error("cannot encode");
    return {bytes.begin(), bytes.end()};
}

// Discs, a ring with another label in its hole, a square with a one-pixel hole, two pieces of
// one label that meet at a corner (one piece at 8-connectivity, two at 4), one-pixel pieces and
// a label on the border: 16-bit labels, as a segmenter writes them.
cv::Mat drawnLabels() {
    cv::Mat m = cv::Mat::zeros(40, 56, CV_16U);
    cv::circle(m, {12, 12}, 8, 1, cv::FILLED);
    cv::circle(m, {36, 20}, 14, 2, 4);
    cv::circle(m, {36, 20}, 4, 3, cv::FILLED);
    cv::rectangle(m, cv::Rect(2, 28, 6, 6), 4, cv::FILLED);
    m.at<std::uint16_t>(30, 4) = 0;
    cv::rectangle(m, cv::Rect(10, 30, 3, 3), 300, cv::FILLED);
    cv::rectangle(m, cv::Rect(13, 33, 3, 3), 300, cv::FILLED);
    m.at<std::uint16_t>(2, 30) = 3;
    m.at<std::uint16_t>(38, 50) = 2;
    cv::circle(m, {55, 0}, 5, 65535, cv::FILLED);
    return m;
}

// The GeoJSON the library's polygons of `labels` give, written in this process.
std::string expectedGeoJson(const cv::Mat& labels, const PolygonTracing& tracing,
                            std::uint64_t& leftOut) {
    const LabelImageView view{.data = labels.data,
                              .rows = labels.rows,
                              .cols = labels.cols,
                              .rowBytes = labels.step,
                              .pixel = LabelPixel::kUint16};
    const Result<LabelPolygons> polygons = polygonsFromLabels(view, tracing);
    EXPECT_TRUE(polygons.ok()) << polygons.message();
    if (!polygons.ok()) return "";
    leftOut = polygons.value().leftOut;
    const TempDir dir;
    Result<FileWriter> created = FileWriter::create(dir.file("expected.geojson"));
    EXPECT_TRUE(created.ok()) << created.message();
    FileWriter out = std::move(created).value();
    appendPolygonsGeoJson(out, polygons.value());
    EXPECT_TRUE(out.close().ok());
    return testing::readFile(dir.file("expected.geojson"));
}

struct GeoJsonRun {
    const char* name;
    const char* output;             // the output's name in the row's folder
    std::vector<std::string> args;  // after the image and the output
    PolygonTracing tracing;         // what the options ask of the library
    const char* leftOutLine;        // the console's line when pieces are left out, "K" their count
};

void PrintTo(const GeoJsonRun& row, std::ostream* os) { *os << row.name; }

class RegionsFromLabelsGeoJson : public ::testing::TestWithParam<GeoJsonRun> {};

TEST_P(RegionsFromLabelsGeoJson, WritesTheLibrarysPolygons) {
    const GeoJsonRun& row = GetParam();
    const cv::Mat labels = drawnLabels();
    const TempDir dir;
    testing::writeFile(dir.file("labels.png"), pngOf(labels));
    std::vector<std::string> args = {dir.file("labels.png"), dir.file(row.output)};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const testing::ProcessResult run = testing::runProcess(REGIONS_FROM_LABELS_EXE, args);
    std::uint64_t leftOut = 0;
    const std::string expected = expectedGeoJson(labels, row.tracing, leftOut);
    EXPECT_EQ(0, run.exitStatus) << run.out;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(expected, testing::readFile(dir.file(row.output)));
    const std::string line = row.leftOutLine;
    EXPECT_EQ(line.empty() ? "" : testing::replaceAll(line, {{"K", std::to_string(leftOut)}}),
              run.out);
    if (!line.empty()) {
        EXPECT_GT(leftOut, 1U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RegionsFromLabelsGeoJson,
    ::testing::Values(
        GeoJsonRun{"ByItsExtension", "out.geojson", {}, {}, ""},
        GeoJsonRun{"ByAnExtensionInCapitals", "out.GeoJSON", {}, {}, ""},
        GeoJsonRun{"ByTheOptionWhateverTheName", "out.json", {"--geojson"}, {}, ""},
        GeoJsonRun{
            "FourConnected", "out.geojson", {"--connectivity", "4"}, {.connectivity = 4}, ""},
        GeoJsonRun{"EightConnectedAsAsked", "out.geojson", {"--connectivity=8"}, {}, ""},
        GeoJsonRun{"ThroughCentres",
                   "out.geojson",
                   {"--geometry", "centres"},
                   {.geometry = PolygonGeometry::kCentres},
                   ""},
        GeoJsonRun{"OptionsBeforeThePositionalArguments",
                   "out.geojson",
                   {"--geometry", "corners", "--connectivity", "4"},
                   {.connectivity = 4},
                   ""},
        GeoJsonRun{"SmallPiecesLeftOut",
                   "out.geojson",
                   {"--min-area", "30"},
                   {.minArea = 30},
                   "Left out K pieces of fewer than 30 pixels\n"}),
    [](const ::testing::TestParamInfo<GeoJsonRun>& row) { return std::string(row.param.name); });

// A name that merely holds ".geojson", or ends in ".geojson" without the dot, is a region file's.
TEST(RegionsFromLabelsGeoJsonChoice, OtherNamesStayRegionFiles) {
    const TempDir dir;
    testing::writeFile(dir.file("labels.png"), pngOf(drawnLabels()));
    const testing::ProcessResult reference = testing::runProcess(
        REGIONS_FROM_LABELS_EXE, {dir.file("labels.png"), dir.file("reference.region")});
    ASSERT_EQ(0, reference.exitStatus) << reference.out;
    for (const char* name : {"out.geojson.region", "outgeojson", "geojson"}) {
        const testing::ProcessResult run =
            testing::runProcess(REGIONS_FROM_LABELS_EXE, {dir.file("labels.png"), dir.file(name)});
        EXPECT_EQ(0, run.exitStatus) << name << ": " << run.out;
        EXPECT_EQ(testing::readFile(dir.file("reference.region")),
                  testing::readFile(dir.file(name)))
            << name;
    }
}

using BadInput = testing::ProcessCase;

// {in} is the row's label image; {out} the one file a run may create. other.geojson stands for an
// output a failed run must leave as it was.
const testing::ProcessLayout kLayout = {
    .executable = REGIONS_FROM_LABELS_EXE,
    .inputFile = "labels.png",
    .files = {{"other.geojson", "unrelated"}, {"other.region", "unrelated"}},
    .placeholders = {{"{in}", "labels.png"}, {"{out}", "out.geojson"}},
    .outputs = {"out.geojson"},
    .outputsEmptyOnFailure = true,
};

class RegionsFromLabelsGeoJsonBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RegionsFromLabelsGeoJsonBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

const std::string kImage = pngOf(drawnLabels());

cv::Mat negativeLabel() {
    cv::Mat labels = cv::Mat::zeros(4, 6, CV_16S);
    labels.at<std::int16_t>(2, 3) = -7;
    return labels;
}

// Two labels in a checkerboard of 3000 x 3000 one-pixel squares: 9 MB decoded, and a square of
// four vertices a pixel once traced.
std::string checkerboardPng() {
    cv::Mat labels;
    testing::checkerboardLabels(3000, 3000).convertTo(labels, CV_8U);
    return pngOf(labels);
}

std::string tiffOf(const cv::Mat& labels) {
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(".tif", labels, bytes)) throw std::runtime_error("cannot encode");
    return {bytes.begin(), bytes.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RegionsFromLabelsGeoJsonBadInput,
    ::testing::Values(
        BadInput{"OneArgumentWithTheOption",
                 kImage,
                 {"{in}", "--geojson"},
                 255,
                 "Usage: regions-from-labels labels.png output.region"},
        BadInput{"ConnectivitySix",
                 kImage,
                 {"{in}", "{out}", "--connectivity", "6"},
                 255,
                 "--connectivity needs 4 or 8 (got 6)"},
        BadInput{"ConnectivityWithoutItsValue",
                 kImage,
                 {"{in}", "{out}", "--connectivity"},
                 255,
                 "--connectivity needs 4 or 8 (got )"},
        BadInput{"ConnectivityWithBlanks",
                 kImage,
                 {"{in}", "{out}", "--connectivity= 4"},
                 255,
                 "--connectivity needs 4 or 8 (got  4)"},
        BadInput{"GeometryMisspelt",
                 kImage,
                 {"{in}", "{out}", "--geometry", "centers"},
                 255,
                 "--geometry needs corners or centres (got centers)"},
        BadInput{"MinAreaZero",
                 kImage,
                 {"{in}", "{out}", "--min-area", "0"},
                 255,
                 "--min-area needs a whole number of at least 1 (got 0)"},
        BadInput{"MinAreaNegative",
                 kImage,
                 {"{in}", "{out}", "--min-area=-5"},
                 255,
                 "--min-area needs a whole number of at least 1 (got -5)"},
        BadInput{"MinAreaBeyondAnyImage",
                 kImage,
                 {"{in}", "{out}", "--min-area", "1000000000000000000"},
                 255,
                 "--min-area needs a whole number of at least 1 (got 1000000000000000000)"},
        BadInput{"ConnectivityForARegionFile",
                 kImage,
                 {"{in}", "{dir}/other.region", "--connectivity", "4"},
                 255,
                 "--connectivity is for a GeoJSON output (OUT.geojson, or --geojson)"},
        BadInput{"FirstPolygonOptionNamedForARegionFile",
                 kImage,
                 {"{in}", "{dir}/other.region", "--min-area", "3", "--geometry", "centres"},
                 255,
                 "--min-area is for a GeoJSON output (OUT.geojson, or --geojson)"},
        BadInput{"CentresAtConnectivityFour",
                 kImage,
                 {"{in}", "{out}", "--connectivity=4", "--geometry", "centres"},
                 255,
                 "--geometry centres traces 8-connected pieces; --connectivity 4 is for "
                 "--geometry corners"},
        BadInput{"MinPointsForGeoJson",
                 kImage,
                 {"{in}", "{out}", "--min-points", "5"},
                 255,
                 "--min-points is for a region file; a GeoJSON output takes --min-area"},
        BadInput{"NegativeLabel",
                 tiffOf(negativeLabel()),
                 {"{in}", "{dir}/other.geojson"},
                 255,
                 "Bad label image {in}: pixel (3, 2) holds -7, and a label is 0 (the background) "
                 "or from 1 to 2147483647"},
        BadInput{"NotAnImageLeavesAnExistingOutputAlone",
                 "no image",
                 {"{in}", "{dir}/other.geojson"},
                 255,
                 "Cannot read file {in} as an image"},
        BadInput{"OutputIsTheInput",
                 kImage,
                 {"{in}", "{in}", "--geojson"},
                 255,
                 "Cannot write file {in}: it is the input file {in}"},
        BadInput{"OutputIsALinkToTheInput",
                 kImage,
                 {"{in}", "{dir}/link.geojson"},
                 255,
                 "Cannot write file {dir}/link.geojson: it is the input file {in}",
                 [](const TempDir& dir) {
                     std::filesystem::create_hard_link(dir.file("labels.png"),
                                                       dir.file("link.geojson"));
                 }},
        BadInput{"OutputInAMissingFolder",
                 kImage,
                 {"{in}", "{dir}/none/out.geojson"},
                 255,
                 "Cannot write file {dir}/none/out.geojson"},
        // 256 MiB of address space hold the decoded image, not the 288 MB of its nine million
        // squares' vertices.
        testing::under({.name = "PolygonsUnderMemoryLimit",
                        .input = checkerboardPng(),
                        .args = {"{in}", "{out}"},
                        .status = 255,
                        .lastLine = "Not enough memory to trace the labels of {in}"},
                       {.limits = {{RLIMIT_AS, 256ULL << 20}}}),
        BadInput{"OutputOnAFullDisk",
                 kImage,
                 {"{in}", "/dev/full", "--geojson"},
                 255,
                 "Cannot write file /dev/full"}),
    [](const ::testing::TestParamInfo<BadInput>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
