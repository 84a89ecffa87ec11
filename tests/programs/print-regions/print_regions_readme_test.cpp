// README's way back from a label image, pasted into bash with the built executables on PATH in a
// folder holding the checkout's samples/cells.png: the points, the corners salient-points finds
// on one region piped from print-regions, and the descriptor rows placed on their points.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;

TEST(PrintRegionsReadme, WayBackFromALabelImageRunsAsShown) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "samples");
    std::filesystem::copy_file(SALIENT_SOURCE_DIR "/samples/cells.png",
                               dir.file("samples/cells.png"));
    const testing::ProcessResult run = testing::runScriptWithPrograms(
        "set -o pipefail\n" +
            testing::markdownBlock(SALIENT_SOURCE_DIR "/docs/programs.md", "regions-back-to-text"),
        dir.path().string(),
        {REGIONS_FROM_LABELS_EXE, PRINT_REGIONS_EXE, SALIENT_POINTS_EXE, DESCRIBE_REGIONS_EXE,
         PRINT_DESCRIPTORS_EXE});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;

    // The rows of each piece, as README counts them.
    const std::vector<std::string> points =
        testing::linesOf(testing::readFile(dir.file("cells-points.csv")));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ("label,piece,point,x,y", points[0]);
    EXPECT_EQ(658u, points.size());
    std::map<std::string, std::size_t> rowsOfPiece;
    std::string pieceText = "";  // region 4 (label 4, piece 1) as contour text
    std::size_t piecePoints = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const std::string& row = points[i];
        const std::size_t pieceEnd = row.find(',', row.find(',') + 1);
        const std::string piece = row.substr(0, pieceEnd);
        EXPECT_EQ(std::to_string(rowsOfPiece[piece]++),
                  row.substr(pieceEnd + 1, row.find(',', pieceEnd + 1) - pieceEnd - 1))
            << row;
        if (piece == "4,1") {
            const std::size_t xAt = row.find(',', pieceEnd + 1) + 1;
            const std::size_t yAt = row.find(',', xAt) + 1;
            pieceText += row.substr(xAt, yAt - 1 - xAt) + " " + row.substr(yAt) + " ";
            ++piecePoints;
        }
    }
    EXPECT_EQ((std::map<std::string, std::size_t>{
                  {"1,0", 140}, {"2,0", 178}, {"3,0", 60}, {"4,0", 100}, {"4,1", 84}, {"5,0", 95}}),
              rowsOfPiece);

    // The corners README shows, and what salient-points finds on the piece's points as printed.
    EXPECT_NE(std::string::npos, run.out.find("  84 original contour points\n  4 salient points\n"))
        << run.out;
    EXPECT_EQ("4\n80 90 80 112 100 112 100 90 ", testing::readFile(dir.file("corners.txt")));
    testing::writeFile(dir.file("piece.txt"), std::to_string(piecePoints) + "\n" + pieceText);
    const testing::ProcessResult direct = testing::runProcess(
        SALIENT_POINTS_EXE,
        {dir.file("piece.txt"), dir.file("direct.txt"), "2.5", "2", "--closed"});
    ASSERT_EQ(0, direct.exitStatus) << direct.out;
    EXPECT_EQ(testing::readFile(dir.file("direct.txt")),
              testing::readFile(dir.file("corners.txt")));

    // Each placed descriptor row begins with its point's row.
    const std::vector<std::string> placed =
        testing::linesOf(testing::readFile(dir.file("cells-placed.csv")));
    ASSERT_EQ(points.size(), placed.size());
    for (std::size_t i = 1; i < placed.size(); ++i) {
        ASSERT_EQ(points[i] + ",", placed[i].substr(0, points[i].size() + 1)) << "line " << i;
    }
}

}  // namespace
}  // namespace salient
