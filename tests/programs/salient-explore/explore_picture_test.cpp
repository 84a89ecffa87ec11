// salient-explore's picture as the process writes it: its markers read back against
// cv::approxPolyDP with --closed, the indices --kept-indices shows, the indices written beside
// the markers, and the picture drawn over a background image, rendered by rsvg-convert.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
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

// A path to and fro over a grid, each row a zigzag, keeps every point at precision 0 and leaves
// room for every label: up to 200 salient points each has its index written beside it, beyond
// that none has.
TEST(SalientExplorePicture, WritesTheIndicesUpTo200Points) {
    TempDir dir;
    for (const int points : {3, 200, 201}) {
        SCOPED_TRACE(points);
        Contour zigzag;
        for (int k = 0; k < points; ++k) {
            const int row = k / 10;
            const int column = row % 2 == 0 ? k % 10 : 9 - k % 10;
            zigzag.push_back({column * 6, row * 4 + column % 2});
        }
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

// The value of `name` in the first element at or after `from` that has it, or -1.
double attribute(const std::string& svg, const std::string& name, std::size_t from = 0) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = svg.find(key, from);
    return at == std::string::npos ? -1.0 : std::stod(svg.substr(at + key.size()));
}

// The labels a picture writes beside its markers: where each one's digits and outline lie, from
// the labels' font size (a digit about 0.6 of it wide, 0.75 of it above the baseline) and their
// outline's width.
struct LabelBox {
    double x0, y0, x1, y1;
    std::string text;
};

std::vector<LabelBox> labelBoxesOf(const std::string& svg) {
    std::vector<LabelBox> boxes;
    const std::size_t group = svg.find("paint-order=\"stroke\"");
    if (group == std::string::npos) return boxes;
    const double font = attribute(svg, "font-size", svg.rfind("<g ", group));
    const double outline = attribute(svg, "stroke-width", svg.rfind("<g ", group)) / 2;
    const std::size_t groupEnd = svg.find("</g>", group);
    for (std::size_t at = svg.find("<text ", group); at < groupEnd;
         at = svg.find("<text ", at + 1)) {
        const std::size_t open = svg.find('>', at) + 1;
        const std::string text = svg.substr(open, svg.find('<', open) - open);
        const double x = attribute(svg, "x", at);
        const double y = attribute(svg, "y", at);
        const double width = 0.6 * font * static_cast<double>(text.size());
        const bool anchoredAtEnd =
            svg.substr(at, open - at).find("text-anchor=\"end\"") != std::string::npos;
        const double start = anchoredAtEnd ? x - width : x;
        boxes.push_back({start - outline, y - 0.75 * font - outline, start + width + outline,
                         y + outline, text});
    }
    return boxes;
}

bool isGreen(const cv::Vec3b& bgr) { return bgr[1] > 120 && bgr[2] < 90 && bgr[0] < 110; }
bool isBlue(const cv::Vec3b& bgr) { return bgr[0] > 130 && bgr[2] < 90 && bgr[1] < 110; }
bool isRed(const cv::Vec3b& bgr) { return bgr[2] > 180 && bgr[1] < 90 && bgr[0] < 90; }

// The band below an image `imageRows` high holds the legend, on white, its square, ring and dot
// drawn; the image's lower left corner, where the legend would lie over it, shows `corner`.
void expectLegendBelow(const cv::Mat& picture, int imageRows, const cv::Vec3b& corner) {
    ASSERT_GT(picture.rows, imageRows);
    EXPECT_EQ(corner, picture.at<cv::Vec3b>(imageRows - 1, 2)) << "the image's lower left";
    const int middle = (imageRows + picture.rows) / 2;
    EXPECT_EQ(cv::Vec3b(255, 255, 255), picture.at<cv::Vec3b>(middle, picture.cols - 1))
        << "the band's right end";
    bool green = false, blue = false, red = false;
    for (int row = imageRows; row < picture.rows; ++row) {
        for (int column = 0; column < picture.cols; ++column) {
            const cv::Vec3b bgr = picture.at<cv::Vec3b>(row, column);
            green = green || isGreen(bgr);
            blue = blue || isBlue(bgr);
            red = red || isRed(bgr);
        }
    }
    EXPECT_TRUE(green && blue && red) << "the legend's markers: " << green << blue << red;
}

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
    // The legend's band: 24 pixels at the legend's scale, 300 / 350 to fit the width, rounded up.
    EXPECT_NE(std::string::npos, picture.svg.find("viewBox=\"0 0 300 221\""));
    const cv::Mat image = render(dir, picture.svg);
    ASSERT_EQ(300, image.cols);
    ASSERT_EQ(221, image.rows);
    expectLegendBelow(image, 200, {60, 60, 60});
    const auto at = [&](int column, int row) { return image.at<cv::Vec3b>(row, column); };
    EXPECT_TRUE(isGreen(at(40, 150))) << "first: " << at(40, 150);
    EXPECT_TRUE(isRed(at(150, 40))) << "middle: " << at(150, 40);
    // The markers scale with the contour's larger side, 220: a dot of radius 1.32, and a ring
    // of 2.48 whose right side, which no line reaches, lies on columns 262 and 263.
    bool ring = false;
    for (int row = 148; row <= 152; ++row) {
        for (const int column : {262, 263})
            ring = ring || at(column, row)[0] > at(column, row)[2] + 80;
    }
    EXPECT_TRUE(ring) << "no ring round the last point";
    struct Spot {
        int column, row;
        cv::Vec3b bgr;
    };
    for (const Spot& spot : {Spot{20, 20, {60, 60, 60}}, Spot{280, 20, {240, 240, 240}},
                             Spot{149, 100, {60, 60, 60}}, Spot{150, 100, {240, 240, 240}},
                             Spot{144, 40, {60, 60, 60}}, Spot{156, 40, {240, 240, 240}}}) {
        EXPECT_EQ(spot.bgr, at(spot.column, spot.row)) << spot.column << ", " << spot.row;
    }
    // The middle point's index, 110, is written above and right of it, dark on the pale image,
    // in the markers' proportion: a font of 3.3 pixels, 2.31 from the point.
    bool dark = false;
    for (int row = 34; row < 39; ++row) {
        for (int column = 152; column < 160; ++column) dark = dark || at(column, row)[0] < 200;
    }
    EXPECT_TRUE(dark) << "no label beside the middle point";
}

// The contour's 8-connected path from `a` to `b` to `c`, which keeps those three at precision 2.5.
Contour angle(Point a, Point b, Point c) {
    Contour contour = {a};
    testing::appendEightConnectedSteps(contour, b);
    testing::appendEightConnectedSteps(contour, c);
    return contour;
}

// A background of `columns` x `rows` pixels, dark left of column `split` and pale from it on.
void writeBackground(const TempDir& dir, int columns, int rows, int split) {
    cv::Mat background(rows, columns, CV_8UC3, cv::Scalar(60, 60, 60));
    background.colRange(split, columns).setTo(cv::Scalar(240, 240, 240));
    ASSERT_TRUE(cv::imwrite(dir.file("background.png"), background));
}

// A dot's radius is 0.6 % of the contour's larger side as drawn, kept between 0.5 and 4 pixels,
// whatever the background's size; the other markers, the lines and the labels keep their
// proportion to it, but that no stroke is thinner than a pixel. Without a background the contour
// is drawn 980 pixels across.
TEST(SalientExplorePicture, MarkersScaleWithTheContourAsDrawn) {
    TempDir dir;
    struct Row {
        const char* name;
        int background;  // the background's width, its height three quarters of it; 0: none
        int side;        // the contour's larger side, in the background's pixels
        double radius;
    };
    for (const Row& row :
         {Row{.name = "no background, a small contour", .background = 0, .side = 12, .radius = 4.0},
          Row{.name = "no background, a large contour",
          .background = 0,
          .side = 1800,
          .radius = 4.0},
          Row{.name = "50 pixels over 2000", .background = 2000, .side = 50, .radius = 0.5},
          Row{.name = "250 pixels over 2000", .background = 2000, .side = 250, .radius = 1.5},
          Row{.name = "250 pixels over 400", .background = 400, .side = 250, .radius = 1.5},
          Row{.name = "1000 pixels over 2000", .background = 2000, .side = 1000, .radius = 4.0}}) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> options;
        if (row.background > 0) {
            writeBackground(dir, row.background, row.background * 3 / 4, row.background / 2);
            options = {"--background", dir.file("background.png")};
        }
        const Point top{100 + row.side / 2, 100};
        const Contour contour =
            angle({100, 100 + row.side / 2}, top, {100 + row.side, 100 + row.side / 2});
        const Picture picture = drawPicture(dir, contour, options);
        ASSERT_EQ(3u, picture.count);
        const std::string& svg = picture.svg;
        const auto near = [&](double expected, double value, const char* what) {
            EXPECT_NEAR(expected * row.radius / 4, value, 1e-4) << what;
        };
        near(4.0, attribute(svg, "r", svg.find("<g fill=\"#d01c1c\">")), "dot");
        near(7.5, attribute(svg, "r", svg.rfind("<circle", svg.find("stroke=\"#1238a8\""))),
             "ring");
        near(9.0, attribute(svg, "width", svg.rfind("<rect", svg.find("fill=\"#1a9a3a\""))),
             "square");
        // The lines keep their proportion down to one pixel of the picture, and no stroke is
        // thinner: the picture's pixels are its viewBox's units.
        EXPECT_NEAR(std::max(1.0, 0.75 * row.radius / 4),
                    attribute(svg, "stroke-width", svg.find("<polyline")), 1e-4)
            << "contour line";
        EXPECT_NEAR(std::max(1.0, 1.5 * row.radius / 4),
                    attribute(svg, "stroke-width", svg.rfind("<polyline")), 1e-4)
            << "salient line";
        for (std::size_t at = svg.find(" stroke-width=\""); at != std::string::npos;
             at = svg.find(" stroke-width=\"", at + 1)) {
            EXPECT_GE(attribute(svg, "stroke-width", at), 1.0)
                << svg.substr(svg.rfind('<', at), 80);
        }
        const std::size_t viewBox = svg.find(" viewBox=\"");
        ASSERT_NE(std::string::npos, viewBox);
        double left = 0, upper = 0, width = 0, height = 0;
        ASSERT_EQ(4, std::sscanf(svg.c_str() + viewBox + 10, "%lf %lf %lf %lf", &left, &upper,
                                 &width, &height));
        EXPECT_EQ(width, attribute(svg, "width"));
        EXPECT_EQ(height, attribute(svg, "height"));
        near(10.0, attribute(svg, "font-size", svg.rfind("<g ", svg.find("paint-order"))),
             "labels");

        if (row.background == 2000 && row.side == 50) {
            // Rendered at 1:1: the salient line half way between the first point and the top
            // shows in its own colour, where a line of 0.19 pixels would only tint the image.
            const cv::Mat image = render(dir, svg);
            ASSERT_FALSE(image.empty());
            const cv::Vec3b middle =
                image.at<cv::Vec3b>(100 + row.side / 4 + 1, 100 + row.side / 4);
            EXPECT_TRUE(isBlue(middle)) << middle;
        }
        if (row.background == 2000 && row.side == 250) {
            // Rendered: the middle dot covers its point's pixel and no more than 1.5 pixels round
            // it (the background's own size would have made it 8).
            const cv::Mat image = render(dir, svg);
            ASSERT_FALSE(image.empty());
            const auto at = [&](int dx, int dy) {
                return image.at<cv::Vec3b>(top.y + dy, top.x + dx);
            };
            EXPECT_TRUE(isRed(at(0, 0))) << at(0, 0);
            for (const auto& [dx, dy] : {std::pair{-3, 0}, {3, 0}, {0, -3}, {0, 3}}) {
                EXPECT_FALSE(isRed(at(dx, dy))) << dx << ", " << dy << ": " << at(dx, dy);
            }
        }
    }
}

// With --crop the picture is the contour's bounding box and a margin of 5 % of its larger side
// (400 here, so 20 pixels), in the background's pixels: the image's pixel (x, y) lands on the
// picture's (x - left, y - top), the contour's points on their pixels, and the legend goes in a
// band of its own below.
TEST(SalientExplorePicture, CropShowsTheContoursBoxAndItsMargin) {
    TempDir dir;
    writeBackground(dir, 3000, 2000, 1350);
    const Contour contour = angle({1150, 1050}, {1350, 850}, {1550, 1050});
    const Picture picture =
        drawPicture(dir, contour, {"--background", dir.file("background.png"), "--crop"});
    ASSERT_EQ(3u, picture.count);
    // From (1130, 830) to (1570, 1070), and a band of 24 pixels.
    EXPECT_NE(std::string::npos,
              picture.svg.find("width=\"441\" height=\"265\" viewBox=\"1130 830 441 265\""));
    const cv::Mat image = render(dir, picture.svg);
    ASSERT_EQ(441, image.cols);
    ASSERT_EQ(265, image.rows);
    const auto at = [&](int x, int y) { return image.at<cv::Vec3b>(y - 830, x - 1130); };
    EXPECT_TRUE(isGreen(at(1150, 1050))) << "first: " << at(1150, 1050);
    EXPECT_TRUE(isRed(at(1350, 850))) << "middle: " << at(1350, 850);
    // The ring's radius is 7.5 / 4 of the dot's, 2.4: 4.5 round the last point.
    EXPECT_TRUE(isBlue(at(1555, 1050))) << "ring round the last: " << at(1555, 1050);
    for (const auto& [x, y, bgr] : {std::tuple{1131, 833, cv::Vec3b(60, 60, 60)},
                                    {1349, 833, cv::Vec3b(60, 60, 60)},
                                    {1350, 833, cv::Vec3b(240, 240, 240)},
                                    {1569, 833, cv::Vec3b(240, 240, 240)},
                                    {1350, 1069, cv::Vec3b(240, 240, 240)}}) {
        EXPECT_EQ(bgr, at(x, y)) << x << ", " << y;
    }
    // The image goes on below the crop; the band hides it.
    expectLegendBelow(image, 241, {60, 60, 60});
}

// The margin stops at the image's edges; a contour that passes an edge is still shown whole.
TEST(SalientExplorePicture, CropStopsAtTheImagesEdges) {
    TempDir dir;
    writeBackground(dir, 300, 200, 150);
    struct Row {
        const char* name;
        Contour contour;
        const char* viewBox;
    };
    for (const Row& row :
         {Row{"near the upper left corner", angle({5, 60}, {60, 3}, {100, 60}), "0 0 111 79"},
          Row{"near the lower right corner", angle({200, 190}, {250, 150}, {299, 199}),
              "190 140 110 68"},
          Row{"past the right edge", angle({250, 100}, {300, 60}, {340, 100}), "240 50 101 68"}}) {
        SCOPED_TRACE(row.name);
        const Picture picture =
            drawPicture(dir, row.contour, {"--background", dir.file("background.png"), "--crop"});
        EXPECT_NE(std::string::npos,
                  picture.svg.find(std::string("viewBox=\"") + row.viewBox + "\""))
            << picture.svg.substr(0, 300);
    }
}

// Without a background the picture already frames the contour: --crop changes no byte.
TEST(SalientExplorePicture, CropWithoutBackgroundChangesNothing) {
    TempDir dir;
    const Contour contour = angle({0, 40}, {30, 0}, {90, 40});
    const std::string plain = drawPicture(dir, contour, {}).svg;
    EXPECT_EQ(plain, drawPicture(dir, contour, {"--crop"}).svg);
}

// On a dense ragged contour (4,547 points, 195 of them salient at precision 2.5) a label whose box
// would overlap one already written is left out, and no written ones overlap; every marker is
// drawn, and the labels follow the markers' order.
TEST(SalientExplorePicture, LabelsThatWouldOverlapAreLeftOut) {
    TempDir dir;
    const Contour contour = testing::walkBlob({.radius = 226,
                                               .samples = 13000,
                                               .wobble = 0.2,
                                               .raggedEdge = true,
                                               .centre = 1000,
                                               .seed = 4});
    ASSERT_EQ(4547u, contour.size());
    writeBackground(dir, 2000, 2000, 1000);
    for (const auto& options : {std::vector<std::string>{},
                                {"--background", dir.file("background.png")},
                                {"--background", dir.file("background.png"), "--crop"}}) {
        SCOPED_TRACE(options.empty() ? "no background" : options.back());
        const Picture picture = drawPicture(dir, contour, options);
        ASSERT_EQ(195u, picture.count);
        const std::vector<Marker> markers = markersOf(picture.svg, picture.count);
        const std::vector<LabelBox> boxes = labelBoxesOf(picture.svg);
        EXPECT_LT(boxes.size(), picture.count);
        EXPECT_GT(boxes.size(), picture.count / 4);
        std::size_t marker = 0;
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            while (marker < markers.size() &&
                   std::to_string(markers[marker].index) != boxes[k].text) {
                ++marker;
            }
            EXPECT_LT(marker++, markers.size()) << "label " << boxes[k].text << " out of order";
            for (std::size_t j = 0; j < k; ++j) {
                const LabelBox& a = boxes[j];
                const LabelBox& b = boxes[k];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                    << "labels " << a.text << " and " << b.text << " overlap";
            }
        }
    }
}

}  // namespace
}  // namespace salient
