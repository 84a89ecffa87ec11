// salient-explore's picture as the process writes it: its markers read back against
// cv::approxPolyDP with --closed, the indices --kept-indices shows, the indices written beside
// the markers, and the picture drawn over a background image, rendered by rsvg-convert.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "support/opencv_reference.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::findOnPath;

using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

struct Marker {
    std::int32_t index = 0;
    Point point;
    friend bool operator==(const Marker&, const Marker&) = default;
};

void PrintTo(const Marker& marker, std::ostream* os) {
    *os << "index " << marker.index << " at " << marker.point;
}

// The salient points a picture of `count` of them shows, in order, from the markers' tooltips:
// the square (the first), the dots in their order, the ring (the last).
std::vector<Marker> markersOf(const std::string& svg, std::size_t count) {
    Marker first, last;
    std::vector<Marker> dots;
    const std::string_view tooltip = "<title>index ";
    for (std::size_t at = svg.find(tooltip); at != std::string::npos;
         at = svg.find(tooltip, at + 1)) {
        Marker marker;
        if (std::sscanf(svg.c_str() + at + tooltip.size(), "%d (%d, %d)", &marker.index,
                        &marker.point.x, &marker.point.y) != 3) {
            ADD_FAILURE() << "unreadable tooltip at byte " << at;
            continue;
        }
        const std::string element = svg.substr(svg.rfind('<', at - 1), 8);
        if (element.starts_with("<rect")) {
            first = marker;
        } else if (svg.substr(svg.rfind('<', at - 1), at - svg.rfind('<', at - 1))
                       .find("fill=\"none\"") != std::string::npos) {
            last = marker;
        } else {
            dots.push_back(marker);
        }
    }
    std::vector<Marker> markers = {first};
    markers.insert(markers.end(), dots.begin(), dots.end());
    if (count > 1) markers.push_back(last);
    EXPECT_EQ(count, markers.size());
    return markers;
}

// The numbers written beside the markers, in the order they are written.
std::vector<std::int32_t> labelsOf(const std::string& svg) {
    std::vector<std::int32_t> labels;
    for (std::size_t at = svg.find("<text "); at != std::string::npos;
         at = svg.find("<text ", at + 1)) {
        const std::size_t open = svg.find('>', at) + 1;
        const std::string text = svg.substr(open, svg.find('<', open) - open);
        if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos) {
            labels.push_back(std::stoi(text));
        }
    }
    return labels;
}

// The run's picture of `contour` and its salient-point count from the console line.
struct Picture {
    std::string svg;
    std::size_t count = 0;
};

Picture drawPicture(const TempDir& dir, const Contour& contour, std::vector<std::string> options) {
    writeFile(dir.file("contour.txt"), formatContourText(contour));
    std::vector<std::string> args = {dir.file("contour.txt"), "--svg", dir.file("picture.svg")};
    args.insert(args.end(), options.begin(), options.end());
    const testing::ProcessResult run = runProcess(SALIENT_EXPLORE_EXE, args);
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_EQ("", run.err);
    Picture picture;
    const std::size_t written = run.out.find(" written: ");
    EXPECT_NE(std::string::npos, written) << run.out;
    if (written != std::string::npos) picture.count = std::stoul(run.out.substr(written + 10));
    picture.svg = readFile(dir.file("picture.svg"));
    return picture;
}

// With --closed, the picture's salient points are cv::approxPolyDP's closed ones, point for point,
// and with --kept-indices each index is the position of its point; the sweep counts them too.
TEST(SalientExplorePicture, ClosedFollowsApproxPolyDpClosed) {
    TempDir dir;
    const std::vector<std::pair<const char*, Contour>> contours = {
        {"traced open", testing::traceShape({.approxPoints = 700, .wobble = 0.3, .seed = 5})},
        {"traced with its start repeated at the end",
         testing::traceShape({.approxPoints = 600, .startFraction = 0.6, .closeLoop = true})}};
    const std::vector<std::string> precisions = {"0", "0.7", "2.5", "9", "500"};
    for (const auto& [name, contour] : contours) {
        SCOPED_TRACE(name);
        for (const std::string& precision : precisions) {
            SCOPED_TRACE(precision);
            const Contour reference =
                testing::referenceApproxPolyDP(contour, std::stod(precision), true);
            const Picture picture =
                drawPicture(dir, contour, {"--closed", "--kept-indices", "--precision", precision});
            ASSERT_EQ(reference.size(), picture.count);
            const std::vector<Marker> markers = markersOf(picture.svg, picture.count);
            for (std::size_t k = 0; k < markers.size(); ++k) {
                EXPECT_EQ(reference[k], markers[k].point) << k;
                EXPECT_EQ(markers[k].point, contour.at(static_cast<std::size_t>(markers[k].index)))
                    << k;
            }
            EXPECT_NE(std::string::npos, picture.svg.find("<polygon")) << "closed lines";
        }

        std::string list;
        for (const std::string& precision : precisions)
            list += (list.empty() ? "" : ",") + precision;
        const auto sweep = runProcess(SALIENT_EXPLORE_EXE, {dir.file("contour.txt"), "--closed",
                                                            "--csv", "--precisions", list});
        ASSERT_EQ(0, sweep.exitStatus) << sweep.err;
        std::istringstream rows(sweep.out);
        std::string row;
        std::getline(rows, row);  // the header
        for (const std::string& precision : precisions) {
            ASSERT_TRUE(std::getline(rows, row)) << sweep.out;
            const std::size_t comma = row.find(',');
            EXPECT_EQ(precision, row.substr(0, comma));
            EXPECT_EQ(testing::referenceApproxPolyDP(contour, std::stod(precision), true).size(),
                      std::stoul(row.substr(comma + 1)))
                << row;
        }
    }
}

// The numbers salient-points writes in index mode with `options` (its count first).
std::vector<std::int32_t> salientPointsIndices(const TempDir& dir, const std::string& precision,
                                               const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    for (const std::string& arg :
         {dir.file("contour.txt"), dir.file("indices.txt"), precision, std::string("1")}) {
        args.push_back(arg);
    }
    const testing::ProcessResult run = runProcess(SALIENT_POINTS_EXE, args);
    EXPECT_EQ(0, run.exitStatus) << run.out;
    std::istringstream text(readFile(dir.file("indices.txt")));
    std::vector<std::int32_t> numbers;
    for (std::int32_t number = 0; text >> number;) numbers.push_back(number);
    return numbers;
}

// What salient-explore says of a closed contour, salient-points --closed does: the precisions
// it prints give the counts it prints, and the picture's indices are the ones salient-points
// writes, with --kept-indices or without.
TEST(SalientExplorePicture, AgreesWithSalientPointsClosed) {
    TempDir dir;
    const Contour contour = testing::traceShape(
        {.approxPoints = 800, .wobble = 0.3, .seed = 8, .startFraction = 0.2, .repeatEvery = 11});
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--points", "7"}, {"--points", "1"}, {"--relative", "0.004"}}) {
        SCOPED_TRACE(option[0] + " " + option[1]);
        writeFile(dir.file("contour.txt"), formatContourText(contour));
        const auto run = runProcess(SALIENT_EXPLORE_EXE,
                                    {dir.file("contour.txt"), "--closed", option[0], option[1]});
        ASSERT_EQ(0, run.exitStatus) << run.err;
        std::istringstream words(run.out);
        std::string word, precision;
        words >> word >> precision;
        ASSERT_EQ("precision", word) << run.out;
        const std::size_t gives = run.out.find(" gives ");
        ASSERT_NE(std::string::npos, gives) << run.out;
        const std::vector<std::int32_t> written =
            salientPointsIndices(dir, precision, {"--closed"});
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(std::stoul(run.out.substr(gives + 7)), static_cast<std::size_t>(written[0]))
            << run.out;
    }
    for (const bool kept : {false, true}) {
        for (const char* precision : {"0.5", "2.5", "12"}) {
            SCOPED_TRACE(std::string(precision) + (kept ? " kept" : " first match"));
            std::vector<std::string> options = {"--closed", "--precision", precision};
            if (kept) options.push_back("--kept-indices");
            const Picture picture = drawPicture(dir, contour, options);
            std::vector<std::int32_t> shown = {static_cast<std::int32_t>(picture.count)};
            for (const Marker& marker : markersOf(picture.svg, picture.count)) {
                shown.push_back(marker.index);
            }
            std::vector<std::string> flags = {"--closed"};
            if (kept) flags.push_back("--kept-indices");
            EXPECT_EQ(salientPointsIndices(dir, precision, flags), shown);
        }
    }
}

// The contour revisits (1,0): the approximation keeps it from position 3, its first match is 1.
TEST(SalientExplorePicture, KeptIndicesShowWhereEachPointWasKept) {
    TempDir dir;
    const Contour contour = {{0, 0}, {1, 0}, {2, 0}, {1, 0}};
    struct Row {
        std::vector<std::string> options;
        std::vector<std::int32_t> indices;
    };
    for (const Row& row :
         {Row{{"--precision", "0"}, {0, 1}}, Row{{"--precision", "0", "--kept-indices"}, {0, 3}}}) {
        SCOPED_TRACE(row.options.size());
        const Picture picture = drawPicture(dir, contour, row.options);
        const std::vector<Marker> markers = markersOf(picture.svg, picture.count);
        ASSERT_EQ(2u, markers.size());
        EXPECT_EQ((Marker{row.indices[0], {0, 0}}), markers[0]);
        EXPECT_EQ((Marker{row.indices[1], {1, 0}}), markers[1]);
        EXPECT_EQ(row.indices, labelsOf(picture.svg));
    }
}

// A zigzag keeps every point at precision 0: up to 200 salient points each has its index
// written beside it, beyond that none has.
TEST(SalientExplorePicture, WritesTheIndicesUpTo200Points) {
    TempDir dir;
    for (const int points : {3, 200, 201}) {
        SCOPED_TRACE(points);
        Contour zigzag;
        for (int k = 0; k < points; ++k) zigzag.push_back({k, (k % 2) * 3});
        const Picture picture = drawPicture(dir, zigzag, {"--precision", "0"});
        ASSERT_EQ(static_cast<std::size_t>(points), picture.count);
        std::vector<std::int32_t> expected;
        if (points <= 200) {
            for (int k = 0; k < points; ++k) expected.push_back(k);
        }
        EXPECT_EQ(expected, labelsOf(picture.svg));
        EXPECT_EQ(static_cast<std::size_t>(points), markersOf(picture.svg, picture.count).size());
    }
}

bool isGreen(const cv::Vec3b& bgr) { return bgr[1] > 120 && bgr[2] < 90 && bgr[0] < 110; }
bool isBlue(const cv::Vec3b& bgr) { return bgr[0] > 130 && bgr[2] < 90 && bgr[1] < 110; }
bool isRed(const cv::Vec3b& bgr) { return bgr[2] > 180 && bgr[1] < 90 && bgr[0] < 90; }

cv::Mat render(const TempDir& dir, const std::string& svg) {
    const std::string renderer = findOnPath("rsvg-convert");
    EXPECT_FALSE(renderer.empty()) << "rsvg-convert (Debian package librsvg2-bin) is not on PATH";
    if (renderer.empty()) return {};
    writeFile(dir.file("render.svg"), svg);
    const auto run = runProcess(renderer, {"-o", dir.file("render.png"), dir.file("render.svg")});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    return cv::imread(dir.file("render.png"), cv::IMREAD_COLOR);
}

// A closed approximation far coarser than the contour keeps one point, both the first and the
// last: its square shows inside its ring.
TEST(SalientExplorePicture, FirstAndLastInOneSpotShowBoth) {
    TempDir dir;
    const Contour contour = {{0, 0}, {5, 1}, {9, 0}, {12, 7}};
    const Picture picture = drawPicture(dir, contour, {"--closed", "--precision", "30"});
    ASSERT_EQ(1u, picture.count);
    const Marker only = markersOf(picture.svg, 1).at(0);
    const cv::Mat image = render(dir, picture.svg);
    ASSERT_FALSE(image.empty());
    // The layout: 980 pixels for the larger side, 12, from a margin of 10.
    const int column = static_cast<int>(10 + only.point.x * 980.0 / 12);
    const int row = static_cast<int>(10 + only.point.y * 980.0 / 12);
    EXPECT_TRUE(isGreen(image.at<cv::Vec3b>(row, column))) << image.at<cv::Vec3b>(row, column);
    const cv::Vec3b ring = image.at<cv::Vec3b>(row - 8, column);
    EXPECT_TRUE(isBlue(ring)) << ring;
}

// Over a background the picture is the image, at its size and in its pixels: a contour point
// (x, y) is drawn on pixel (x, y), and every pixel away from the drawing is the image's.
TEST(SalientExplorePicture, BackgroundPictureLiesOnTheImagesPixels) {
    TempDir dir;
    // Dark left of column 150, pale from it on.
    cv::Mat background(200, 300, CV_8UC3, cv::Scalar(60, 60, 60));
    background.colRange(150, 300).setTo(cv::Scalar(240, 240, 240));
    ASSERT_TRUE(cv::imwrite(dir.file("background.png"), background));
    Contour contour = {{40, 150}};
    testing::appendEightConnectedSteps(contour, {150, 40});
    testing::appendEightConnectedSteps(contour, {260, 150});

    const Picture picture = drawPicture(dir, contour, {"--background", dir.file("background.png")});
    ASSERT_EQ(3u, picture.count);
    EXPECT_NE(std::string::npos, picture.svg.find("viewBox=\"0 0 300 200\""));
    const cv::Mat image = render(dir, picture.svg);
    ASSERT_EQ(300, image.cols);
    ASSERT_EQ(200, image.rows);
    const auto at = [&](int column, int row) { return image.at<cv::Vec3b>(row, column); };
    EXPECT_TRUE(isGreen(at(40, 150))) << "first: " << at(40, 150);
    EXPECT_TRUE(isRed(at(150, 40))) << "middle: " << at(150, 40);
    EXPECT_TRUE(isBlue(at(268, 150))) << "ring round the last: " << at(268, 150);
    struct Spot {
        int column, row;
        cv::Vec3b bgr;
    };
    for (const Spot& spot : {Spot{20, 20, {60, 60, 60}}, Spot{280, 20, {240, 240, 240}},
                             Spot{149, 100, {60, 60, 60}}, Spot{150, 100, {240, 240, 240}},
                             Spot{144, 40, {60, 60, 60}}, Spot{156, 40, {240, 240, 240}}}) {
        EXPECT_EQ(spot.bgr, at(spot.column, spot.row)) << spot.column << ", " << spot.row;
    }
    // The middle point's index, 110, is written above and right of it, dark on the pale image.
    bool dark = false;
    for (int row = 24; row < 34; ++row) {
        for (int column = 157; column < 175; ++column) dark = dark || at(column, row)[0] < 100;
    }
    EXPECT_TRUE(dark) << "no label beside the middle point";
}

}  // namespace
}  // namespace salient
