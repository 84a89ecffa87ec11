// The chain a script runs: contour text -> make-region-file -> describe-regions ->
// print-descriptors, each an executable, and the printed rows against the describe library's
// routines run in-process on the same contours; and the way back, print-regions' rows and contour
// text against those contours, into salient-points and beside the descriptor rows.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "contour/salient_points.hpp"
#include "describe/beam_descriptor.hpp"
#include "describe/key_points.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::TempDir;

// The key indices of the twelve-value run: 50 uniform samples (all points below 50) merged with
// the salient indices at precision 3.
std::set<std::int32_t> twelveValueKeys(const Contour& contour) {
    const auto n = static_cast<std::int32_t>(contour.size());
    Contour samples;
    std::vector<std::int32_t> sampleIndices;
    sampleContourUniform(contour, n < 50 ? n : 50, samples, sampleIndices);
    const SalientIndices salient = findSalientIndices(contour, approximateContour(contour, 3.0));
    Contour keyPoints;
    std::vector<std::int32_t> keyIndices;
    mergeKeyIndices(contour, keyPoints, keyIndices, salient, sampleIndices);
    return {keyIndices.begin(), keyIndices.end()};
}

// One CSV row of the twelve-value layout.
struct Row {
    std::int64_t label = 0;
    std::int64_t point = 0;
    std::array<double, 12> values{};
    int key = -1;
};

// Parses "label,point,v0..v11,key"; fails the test on anything else.
Row parseRow(const std::string& line) {
    Row row;
    const char* p = line.data();
    const char* end = line.data() + line.size();
    const auto field = [&](auto& value) {
        const std::from_chars_result got = std::from_chars(p, end, value);
        EXPECT_EQ(std::errc(), got.ec) << line;
        p = got.ptr;
        if (p != end) {
            EXPECT_EQ(',', *p) << line;
            ++p;
        }
    };
    field(row.label);
    field(row.point);
    for (double& value : row.values) field(value);
    field(row.key);
    EXPECT_EQ(end, p) << line;
    return row;
}

TEST(RegionToolsChain, PrintedDescriptorsAreTheLibrarysForEachContour) {
    // Closed and open traced blobs starting part-way round, one with repeated points, and one of
    // fewer than 50 points.
    const std::vector<Contour> contours = {
        testing::traceShape({.approxPoints = 600, .seed = 11, .startFraction = 0.3}),
        testing::traceShape({.approxPoints = 1500, .wobble = 0.3, .seed = 12, .closeLoop = true}),
        testing::traceShape({.approxPoints = 400, .seed = 13, .repeatEvery = 7}),
        testing::traceShape({.approxPoints = 30, .seed = 14}),
    };
    ASSERT_LT(contours[3].size(), 50u);
    TempDir dir;
    std::vector<std::string> args = {dir.file("regions/scene.region")};
    for (std::size_t i = 0; i < contours.size(); ++i) {
        args.push_back(dir.file("c" + std::to_string(i) + ".txt"));
        testing::writeFile(args.back(), formatContourText(contours[i]));
    }
    std::filesystem::create_directories(dir.path() / "regions");
    std::filesystem::create_directories(dir.path() / "descriptors");

    const testing::ProcessResult made = testing::runProcess(MAKE_REGION_FILE_EXE, args);
    ASSERT_EQ(0, made.exitStatus) << made.out;
    const testing::ProcessResult described = testing::runProcess(
        DESCRIBE_REGIONS_EXE, {dir.file("regions"), dir.file("descriptors"), "scene"});
    ASSERT_EQ(0, described.exitStatus) << described.out;
    const testing::ProcessResult printed =
        testing::runProcess(PRINT_DESCRIPTORS_EXE, {dir.file("descriptors/scene.beam_desc")});
    ASSERT_EQ(0, printed.exitStatus) << printed.out;
    EXPECT_EQ("", printed.err);

    std::istringstream lines(printed.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("label,point,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,key", line);
    for (std::size_t i = 0; i < contours.size(); ++i) {
        SCOPED_TRACE("contour " + std::to_string(i));
        const Contour& contour = contours[i];
        const auto n = static_cast<std::int32_t>(contour.size());
        const std::set<std::int32_t> keys = twelveValueKeys(contour);
        std::array<double, kNumBins> expected{};
        for (std::int32_t j = 0; j < n; ++j) {
            ASSERT_TRUE(std::getline(lines, line)) << "point " << j;
            const Row row = parseRow(line);
            ASSERT_EQ(static_cast<std::int64_t>(i) + 1, row.label) << line;
            ASSERT_EQ(j, row.point) << line;
            computeBeamDescriptor(contour, j, descriptorWindowCount(n), expected);
            for (std::size_t v = 0; v < expected.size(); ++v) {
                ASSERT_EQ(testing::doubleBytes(expected[v]), testing::doubleBytes(row.values[v]))
                    << line << " value " << v;
            }
            ASSERT_EQ(keys.count(j) != 0 ? 1 : 0, row.key) << line;
        }
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

// Contours of each kind a tracer gives, written as contour text files c0.txt, ... in `dir` and
// made into regions/scene.region by make-region-file, labelled 1, 2, ...
const std::vector<Contour>& writeSceneRegions(const TempDir& dir) {
    static const std::vector<Contour> contours = {
        testing::traceShape({.approxPoints = 600, .seed = 21, .startFraction = 0.6}),
        testing::traceShape({.approxPoints = 900, .wobble = 0.3, .seed = 22, .closeLoop = true}),
        testing::traceShape({.approxPoints = 300, .seed = 23, .repeatEvery = 5}),
        testing::traceShape({.approxPoints = 20, .seed = 24}),
    };
    std::filesystem::create_directories(dir.path() / "regions");
    std::vector<std::string> args = {dir.file("regions/scene.region")};
    for (std::size_t i = 0; i < contours.size(); ++i) {
        args.push_back(dir.file("c" + std::to_string(i) + ".txt"));
        testing::writeFile(args.back(), formatContourText(contours[i]));
    }
    const testing::ProcessResult made = testing::runProcess(MAKE_REGION_FILE_EXE, args);
    EXPECT_EQ(0, made.exitStatus) << made.out;
    return contours;
}

// print-regions gives back every point make-region-file took, and each region as contour text
// piped into salient-points gives what salient-points gives on the contour text it came from,
// in both modes and as a closed curve.
TEST(RegionToolsChain, PrintedRegionsAreTheContoursTheyWereMadeFrom) {
    TempDir dir;
    const std::vector<Contour>& contours = writeSceneRegions(dir);
    const std::string regions = dir.file("regions/scene.region");

    const testing::ProcessResult rows = testing::runProcess(PRINT_REGIONS_EXE, {regions});
    ASSERT_EQ(0, rows.exitStatus) << rows.err;
    std::string expected = "label,piece,point,x,y\n";
    for (std::size_t i = 0; i < contours.size(); ++i) {
        for (std::size_t j = 0; j < contours[i].size(); ++j) {
            expected += std::to_string(i + 1) + ",0," + std::to_string(j) + "," +
                        std::to_string(contours[i][j].x) + "," + std::to_string(contours[i][j].y) +
                        "\n";
        }
    }
    EXPECT_EQ(expected, rows.out);

    const std::vector<std::vector<std::string>> settings = {
        {"2.5", "1"}, {"1", "2"}, {"--closed", "1.5", "1"}};
    for (std::size_t k = 0; k < contours.size(); ++k) {
        const std::string text = dir.file("c" + std::to_string(k) + ".txt");
        for (const std::vector<std::string>& setting : settings) {
            SCOPED_TRACE("region " + std::to_string(k) + ", " + setting[0] + " " + setting[1]);
            std::vector<std::string> direct = {text, "-"};
            direct.insert(direct.end(), setting.begin(), setting.end());
            const testing::ProcessResult fromText = testing::runProcess(SALIENT_POINTS_EXE, direct);
            ASSERT_EQ(0, fromText.exitStatus) << fromText.err;
            // A real pipe, as a script has it: salient-points reads standard input to the count.
            std::vector<std::string> piped = {
                "-c",
                "set -o pipefail; \"$0\" \"$1\" --region \"$2\" | \"$3\" - - \"${@:4}\"",
                PRINT_REGIONS_EXE,
                regions,
                std::to_string(k),
                SALIENT_POINTS_EXE};
            piped.insert(piped.end(), setting.begin(), setting.end());
            const testing::ProcessResult fromRegion = testing::runProcess("/bin/bash", piped);
            ASSERT_EQ(0, fromRegion.exitStatus) << fromRegion.err;
            EXPECT_EQ(fromText.out, fromRegion.out);
            EXPECT_EQ(fromText.err, fromRegion.err);
        }
    }
}

// print-descriptors --regions puts each descriptor row beside its point: every row is
// print-regions' row for the point, then the row print-descriptors prints without --regions,
// label and point left out.
TEST(RegionToolsChain, DescriptorRowsWithRegionsAreRegionRowsBesideDescriptorRows) {
    TempDir dir;
    static_cast<void>(writeSceneRegions(dir));
    std::filesystem::create_directories(dir.path() / "descriptors");
    const testing::ProcessResult described = testing::runProcess(
        DESCRIBE_REGIONS_EXE, {dir.file("regions"), dir.file("descriptors"), "scene"});
    ASSERT_EQ(0, described.exitStatus) << described.out;
    const std::string descriptors = dir.file("descriptors/scene.beam_desc");
    const std::string regions = dir.file("regions/scene.region");
    const testing::ProcessResult plain = testing::runProcess(PRINT_DESCRIPTORS_EXE, {descriptors});
    const testing::ProcessResult placed =
        testing::runProcess(PRINT_DESCRIPTORS_EXE, {descriptors, "--regions", regions});
    const testing::ProcessResult points = testing::runProcess(PRINT_REGIONS_EXE, {regions});
    ASSERT_EQ(0, plain.exitStatus) << plain.out;
    ASSERT_EQ(0, placed.exitStatus) << placed.out;
    ASSERT_EQ(0, points.exitStatus) << points.err;
    EXPECT_EQ("", placed.err);

    const std::vector<std::string> plainLines = testing::linesOf(plain.out);
    const std::vector<std::string> placedLines = testing::linesOf(placed.out);
    const std::vector<std::string> pointLines = testing::linesOf(points.out);
    ASSERT_EQ(plainLines.size(), placedLines.size());
    ASSERT_EQ(pointLines.size(), placedLines.size());
    for (std::size_t i = 0; i < placedLines.size(); ++i) {
        const std::string& row = plainLines[i];
        // Past "label,point,".
        const std::size_t values = row.find(',', row.find(',') + 1) + 1;
        ASSERT_EQ(pointLines[i] + "," + row.substr(values), placedLines[i]) << "line " << i;
    }
}

// README's chain, pasted into bash with the built executables on PATH, in a folder holding the
// checkout's samples/blob.txt: it gives the rows README says it gives.
TEST(RegionToolsChain, ReadmeChainRunsAsShown) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "samples");
    std::filesystem::copy_file(SALIENT_SOURCE_DIR "/samples/blob.txt",
                               dir.file("samples/blob.txt"));
    const testing::ProcessResult run = testing::runScriptWithPrograms(
        testing::markdownBlock(SALIENT_SOURCE_DIR "/docs/programs.md", "region-chain"),
        dir.path().string(),
        {MAKE_REGION_FILE_EXE, PRINT_DESCRIPTORS_EXE, DESCRIBE_REGIONS_EXE,
         WRITE_TEST_SEQUENCE_EXE});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;

    std::istringstream lines(testing::readFile(dir.file("scene.csv")));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("label,point,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,key", line);
    std::vector<std::int64_t> rowsPerLabel(3, 0);
    while (std::getline(lines, line)) {
        const Row row = parseRow(line);
        ASSERT_TRUE(row.label == 1 || row.label == 2) << line;
        EXPECT_EQ(rowsPerLabel[static_cast<std::size_t>(row.label)]++, row.point) << line;
    }
    EXPECT_EQ(200, rowsPerLabel[1]);
    EXPECT_EQ(243, rowsPerLabel[2]);
}

}  // namespace
}  // namespace salient
