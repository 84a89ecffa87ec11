// salient-explore --regions as the process runs it: its refusals and their lines, and the picture
// of a whole segmentation read back: a path per region through its contour, the salient points
// cv::approxPolyDP keeps, strokes of at least a pixel, labels that never overlap, and 3,000
// regions over a 4000 x 3000 image rendered by rsvg-convert.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/binary_io.hpp"
#include "describe/region_file_writer.hpp"
#include "support/opencv_reference.hpp"
#include "support/process_case.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::findOnPath;
using testing::ProcessCase;
using testing::ProcessResult;
using testing::runProcess;
using testing::TempDir;

struct Region {
    std::int32_t label = 0;
    Contour contour;
};

// The bytes of a region file of `regions`, each with an empty second list.
std::string regionFileBytes(const std::vector<Region>& regions) {
    std::string bytes;
    const auto put = [&](std::int32_t value) {
        unsigned char field[kInt32Bytes];
        encodeInt32(value, field);
        bytes.append(reinterpret_cast<const char*>(field), kInt32Bytes);
    };
    put(static_cast<std::int32_t>(regions.size()));
    for (const Region& region : regions) {
        put(region.label);
        put(static_cast<std::int32_t>(region.contour.size()));
        for (const Point& p : region.contour) {
            put(p.x);
            put(p.y);
        }
        put(0);
    }
    return bytes;
}

// A traced blob of about `radius` pixels round (x, y).
Contour blobAt(int x, int y, double radius, std::uint32_t seed) {
    Contour contour = testing::walkBlob(
        {.radius = radius, .samples = static_cast<long>(radius * 8), .wobble = 0.2, .seed = seed});
    for (Point& p : contour) p = {p.x + x, p.y + y};
    return contour;
}

// ---- Refusals and their lines ------------------------------------------------------------------

const testing::ProcessLayout kLayout = {
    .executable = SALIENT_EXPLORE_EXE,
    .inputFile = "in.region",
    .files = {{"other.txt", "unrelated"}},
    .placeholders = {{"{in}", "in.region"}, {"{svg}", "out.svg"}, {"{bg}", "bg.png"}},
    .outputs = {"out.svg"},
    .failurePrefix = "salient-explore: ",
    .failureHint = "Try 'salient-explore --help' for more information.\n",
};

class SalientExploreRegions : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(SalientExploreRegions, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

const std::vector<Region> kTwo = {{7, {{10, 10}, {20, 10}, {20, 20}, {15, 30}, {10, 20}}},
                                  {9, {{40, 40}, {41, 41}}}};
const std::string kTwoBytes = regionFileBytes(kTwo);

// kTwoBytes with the last `bytes` taken off.
std::string cut(std::size_t bytes) { return kTwoBytes.substr(0, kTwoBytes.size() - bytes); }

// {bg}: an image of 64 x 48 pixels.
void writeSmallBackground(const TempDir& dir) {
    ASSERT_TRUE(cv::imwrite(dir.file("bg.png"), cv::Mat(48, 64, CV_8UC1, cv::Scalar(30))));
}

// A region file of one region whose pointCount, 20,000,000 (160 MB of points, beyond the row's
// limit), the file holds as zeros.
void writeSparseRegion(const TempDir& dir) {
    const std::vector<Region> one = {{1, {{0, 0}}}};
    std::string bytes = regionFileBytes(one).substr(0, 12);
    unsigned char count[kInt32Bytes];
    encodeInt32(20'000'000, count);
    bytes.replace(8, 4, reinterpret_cast<const char*>(count), kInt32Bytes);
    testing::writeFile(dir.file("in.region"), bytes);
    std::filesystem::resize_file(dir.file("in.region"), 12 + 160'000'000 + 4);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExploreRegions,
    ::testing::Values(
        ProcessCase{"TwoRegions",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{svg}"},
                    0,
                    "{svg} written: 2 regions of 2 drawn, 6 salient points of 7 at precision 2.5"},
        ProcessCase{"ClosedAtAPrecision",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{svg}", "--closed", "--precision", "0"},
                    0,
                    "{svg} written: 2 regions of 2 drawn, 7 salient points of 7 at precision 0 "
                    "(closed)"},
        ProcessCase{"RegionsWithoutPoints",
                    regionFileBytes({{1, {}}, {2, {{5, 5}}}, {3, {}}}),
                    {"--regions", "{in}", "--svg", "{svg}"},
                    0,
                    "{svg} written: 1 regions of 3 drawn, 1 salient points of 1 at precision 2.5"},
        ProcessCase{"NoRegionOverABackground",
                    regionFileBytes({}),
                    {"--regions", "{in}", "--svg", "{svg}", "--background", "{bg}"},
                    0,
                    "{svg} written: 0 regions of 0 drawn, 0 salient points of 0 at precision 2.5",
                    writeSmallBackground},
        ProcessCase{"NoRegionWithoutBackground",
                    regionFileBytes({{1, {}}}),
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Region file {in} holds no region with points, and without --background the "
                    "picture would have no size"},
        // The lines of describe-regions for a cut or inconsistent file.
        ProcessCase{"EmptyFile",
                    "",
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Region file {in}: its numRegions is missing (0 bytes remain where 4 are "
                    "needed)"},
        ProcessCase{"CutInsidePoints",
                    cut(6),
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Region file {in}, region 2 of 2: pointCount 2 needs 16 bytes of points, but "
                    "only 14 remain"},
        ProcessCase{"CutBeforeSecondCount",
                    cut(4),
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Region file {in}, region 2 of 2: its secondPointCount is missing (0 bytes "
                    "remain where 4 are needed)"},
        ProcessCase{"CountAboveTheRecords",
                    regionFileBytes({{1, {{0, 0}}}, {2, {{1, 1}}}}).replace(0, 1, "\x03"),
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Region file {in}, region 3 of 3: the file ends before this region's record"},
        ProcessCase{"SpreadBeyondTheInt32Range",
                    regionFileBytes({{1, {{0, 0}}}, {4, {{2147483647, 0}, {-2147483648, 5}}}}),
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Region file {in}, region 2 of 2: its points spread over more than 2147483647 "
                    "along x or y, beyond what the approximation computes exactly"},
        ProcessCase{"MissingFile",
                    kTwoBytes,
                    {"--regions", "{dir}/none.region", "--svg", "{svg}"},
                    1,
                    "Cannot open file {dir}/none.region for reading"},
        ProcessCase{"PictureIsTheRegionFile",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{in}"},
                    1,
                    "Cannot write file {in}: it is the region file {in}"},
        ProcessCase{"PictureIsTheRegionFileThroughALink",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "Cannot write file {svg}: it is the region file {in}",
                    [](const TempDir& dir) {
                        std::filesystem::create_symlink(dir.file("in.region"), dir.file("out.svg"));
                    }},
        ProcessCase{"PictureIsTheBackground",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{bg}", "--background", "{bg}"},
                    1,
                    "Cannot write file {bg}: it is the background image {bg}",
                    writeSmallBackground},
        ProcessCase{"PictureOnAFullDisk",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "/dev/full"},
                    1,
                    "Cannot write file /dev/full"},
        // What --regions takes, and what it does not.
        ProcessCase{"WithoutPicture", kTwoBytes, {"--regions", "{in}"}, 1, "--regions needs --svg"},
        ProcessCase{"WithAContourFile",
                    kTwoBytes,
                    {"other.txt", "--regions", "{in}", "--svg", "{svg}"},
                    1,
                    "--regions takes no contour file: 'other.txt' given"},
        ProcessCase{"WithCrop",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{svg}", "--crop"},
                    1,
                    "--crop belongs to one contour file, not to --regions"},
        ProcessCase{"WithKeptIndices",
                    kTwoBytes,
                    {"--regions", "{in}", "--svg", "{svg}", "--kept-indices"},
                    1,
                    "--kept-indices belongs to one contour file, not to --regions"},
        ProcessCase{"WithPoints",
                    kTwoBytes,
                    {"--regions", "{in}", "--points", "4"},
                    1,
                    "--regions draws a picture: --points, --relative, --precisions and --csv "
                    "belong to one contour file"},
        ProcessCase{"FromStandardInput",
                    kTwoBytes,
                    {"--regions", "-", "--svg", "{svg}"},
                    1,
                    "--regions: a region file is read by its name, not from standard input"},
        ProcessCase{"EmptyName",
                    kTwoBytes,
                    {"--regions=", "--svg", "{svg}"},
                    1,
                    "--regions: the file name is empty"}),
    [](const auto& row) { return std::string(row.param.name); });

// Memory that runs out names the region, as describe-regions does. (AddressSanitizer aborts on a
// failed allocation, so the suite's name keeps it out of the sanitized run.)
class SalientExploreRegionsUnderMemoryLimit : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(SalientExploreRegionsUnderMemoryLimit, ReportsTheMemoryItCouldNotHave) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, SalientExploreRegionsUnderMemoryLimit,
                         ::testing::Values(testing::under(
                             ProcessCase{
                                 "PointsThatCannotBeHeld",
                                 "",
                                 {"--regions", "{in}", "--svg", "{svg}"},
                                 1,
                                 "Not enough memory for the 20000000 points of region 1 of {in}",
                                 writeSparseRegion},
                             {.limits = {{RLIMIT_AS, 128ull << 20}}})),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- The picture -------------------------------------------------------------------------------

// A region's path as the picture writes it: its tooltip and its subpaths' vertices.
struct RegionPath {
    std::string title;
    std::vector<Contour> subpaths;
    bool closed = false;
};

// The vertices of path data of M, m, h, v, l and z commands with whole numbers, each subpath
// apart; `closed` tells whether any was closed.
std::vector<Contour> decodePath(std::string_view d, bool& closed) {
    std::vector<Contour> subpaths;
    Point at{};
    char command = 0;
    std::size_t k = 0;
    const auto number = [&]() {
        while (k < d.size() && d[k] == ' ') ++k;
        std::size_t used = 0;
        const int value = std::stoi(std::string(d.substr(k, 16)), &used);
        k += used;
        return value;
    };
    closed = false;
    while (k < d.size()) {
        if (d[k] == ' ') {
            ++k;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(d[k]))) command = d[k++];
        if (command == 'z') {
            closed = true;
            continue;
        }
        if (command == 'M' || command == 'm') {
            const int x = number();
            const int y = number();
            at = command == 'M' ? Point{x, y} : Point{at.x + x, at.y + y};
            subpaths.push_back({at});
            command = command == 'M' ? 'L' : 'l';
            continue;
        }
        if (command == 'h') {
            at.x += number();
        } else if (command == 'v') {
            at.y += number();
        } else if (command == 'l') {
            const int x = number();
            at = {at.x + x, at.y + number()};
        } else {
            ADD_FAILURE() << "unexpected command '" << command << "' in " << d.substr(0, 80);
            return subpaths;
        }
        if (subpaths.empty()) subpaths.push_back({});
        subpaths.back().push_back(at);
    }
    return subpaths;
}

// The text of attribute `name` of the element that starts at `from`.
std::string attributeText(const std::string& svg, std::size_t from, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t end = svg.find('>', from);
    const std::size_t at = svg.find(key, from);
    if (at == std::string::npos || at > end) return "";
    const std::size_t start = at + key.size();
    return svg.substr(start, svg.find('"', start) - start);
}

double attributeValue(const std::string& svg, std::size_t from, const std::string& name) {
    const std::string text = attributeText(svg, from, name);
    return text.empty() ? -1.0 : std::stod(text);
}

// The paths with a tooltip, in order, and the salient points of the paths without one.
struct Drawing {
    std::vector<RegionPath> regions;
    Contour dots;
};

Drawing drawingOf(const std::string& svg) {
    Drawing drawing;
    for (std::size_t at = svg.find("<path "); at != std::string::npos;
         at = svg.find("<path ", at + 1)) {
        bool closed = false;
        const std::vector<Contour> subpaths = decodePath(attributeText(svg, at, "d"), closed);
        const std::size_t end = svg.find('>', at);
        if (svg[end - 1] == '/') {
            for (const Contour& dot : subpaths) {
                EXPECT_EQ(2u, dot.size()) << "a dot is a step of no length";
                EXPECT_EQ(dot.front(), dot.back());
                drawing.dots.push_back(dot.front());
            }
            continue;
        }
        const std::size_t title = svg.find("<title>", end);
        EXPECT_EQ(end + 1, title) << "a region's path holds its tooltip";
        drawing.regions.push_back(
            {svg.substr(title + 7, svg.find("</title>", title) - title - 7), subpaths, closed});
    }
    return drawing;
}

// Whether `path` runs through `contour` point by point: its vertices are contour points in order,
// and the points between two of them lie on the segment that joins them, in order.
bool followsContour(const Contour& path, const Contour& contour, std::string& why) {
    if (path.empty() || path.front() != contour.front()) {
        why = "does not start at the contour's first point";
        return false;
    }
    std::size_t vertex = 0;
    for (std::size_t k = 1; k < contour.size(); ++k) {
        const Point& p = contour[k];
        if (p == path[vertex]) continue;
        if (vertex + 1 >= path.size()) {
            why = "ends before contour point " + std::to_string(k);
            return false;
        }
        const Point& a = path[vertex];
        const Point& b = path[vertex + 1];
        const std::int64_t cross =
            std::int64_t{b.x - a.x} * (p.y - a.y) - std::int64_t{b.y - a.y} * (p.x - a.x);
        const std::int64_t along =
            std::int64_t{b.x - a.x} * (p.x - a.x) + std::int64_t{b.y - a.y} * (p.y - a.y);
        const std::int64_t length =
            std::int64_t{b.x - a.x} * (b.x - a.x) + std::int64_t{b.y - a.y} * (b.y - a.y);
        if (cross != 0 || along <= 0 || along > length) {
            why = "misses contour point " + std::to_string(k);
            return false;
        }
        if (p == b) ++vertex;
    }
    if (vertex + 1 != path.size() && !(path.size() == 2 && path[0] == path[1])) {
        why = "goes on past the contour's last point";
        return false;
    }
    return true;
}

// The run's picture of `regions` with `options`, checked by xmllint.
std::string drawRegions(const TempDir& dir, const std::vector<Region>& regions,
                        const std::vector<std::string>& options) {
    testing::writeFile(dir.file("in.region"), regionFileBytes(regions));
    std::vector<std::string> args = {"--regions", dir.file("in.region"), "--svg",
                                     dir.file("picture.svg")};
    args.insert(args.end(), options.begin(), options.end());
    const ProcessResult run = runProcess(SALIENT_EXPLORE_EXE, args);
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_EQ("", run.err);
    const std::string xmllint = findOnPath("xmllint");
    EXPECT_FALSE(xmllint.empty()) << "xmllint (Debian package libxml2-utils) is not on PATH";
    if (!xmllint.empty()) {
        const ProcessResult check = runProcess(xmllint, {"--noout", dir.file("picture.svg")});
        EXPECT_EQ(0, check.exitStatus) << check.err;
        const ProcessResult paths = runProcess(
            xmllint, {"--xpath", "count(//*[local-name()='path'][*[local-name()='title']])",
                      dir.file("picture.svg")});
        std::size_t drawn = 0;
        for (const Region& region : regions) drawn += region.contour.empty() ? 0 : 1;
        EXPECT_EQ(std::to_string(drawn) + "\n", paths.out) << "one path per region";
    }
    return testing::readFile(dir.file("picture.svg"));
}

// Blobs of a few sizes in a grid of `columns` x `rows` cells of `cell` pixels, from `origin`.
std::vector<Region> blobGrid(int columns, int rows, int cell, Point origin, double maxRadius) {
    std::vector<Region> regions;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> radius(2.0, maxRadius);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto seed = static_cast<std::uint32_t>(regions.size() + 1);
            regions.push_back({static_cast<std::int32_t>(regions.size() + 1),
                               blobAt(origin.x + column * cell + cell / 2,
                                      origin.y + row * cell + cell / 2, radius(random), seed)});
        }
    }
    return regions;
}

// Each region with points has a path of its own through its contour, closed with --closed, with
// its number, label and counts as its tooltip; the dots are cv::approxPolyDP's salient points of
// each region in turn.
TEST(SalientExploreRegionsPicture, EachRegionHasItsPathAndItsSalientPoints) {
    TempDir dir;
    std::vector<Region> regions = blobGrid(6, 4, 70, {30, 20}, 30.0);
    regions.insert(regions.begin() + 3, Region{-5, {}});
    regions.push_back({2147483647, {{12, 500}}});
    regions.push_back({0, {{100, 490}, {103, 490}, {103, 490}, {100, 490}}});
    ASSERT_TRUE(cv::imwrite(dir.file("bg.png"), cv::Mat(520, 480, CV_8UC1, cv::Scalar(0))));
    struct Row {
        const char* precision;
        bool closed;
        bool background;
    };
    for (const Row& row : {Row{.precision = "2.5", .closed = false, .background = false},
                           Row{.precision = "0", .closed = true, .background = true},
                           Row{.precision = "7", .closed = true, .background = false},
                           Row{.precision = "1", .closed = false, .background = true}}) {
        SCOPED_TRACE(std::string(row.precision) + (row.closed ? " closed" : "") +
                     (row.background ? " over a background" : ""));
        std::vector<std::string> options = {"--precision", row.precision};
        if (row.closed) options.push_back("--closed");
        if (row.background) options.insert(options.end(), {"--background", dir.file("bg.png")});
        const Drawing drawing = drawingOf(drawRegions(dir, regions, options));
        Contour salient;
        std::size_t path = 0;
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const Region& region = regions[k];
            if (region.contour.empty()) continue;
            SCOPED_TRACE("region " + std::to_string(k + 1));
            ASSERT_LT(path, drawing.regions.size());
            const RegionPath& drawn = drawing.regions[path++];
            const Contour reference = testing::referenceApproxPolyDP(
                region.contour, std::stod(row.precision), row.closed);
            salient.insert(salient.end(), reference.begin(), reference.end());
            EXPECT_EQ("region " + std::to_string(k + 1) + ", label " +
                          std::to_string(region.label) + ": " + std::to_string(reference.size()) +
                          " salient points of " + std::to_string(region.contour.size()),
                      drawn.title);
            ASSERT_EQ(1u, drawn.subpaths.size());
            std::string why;
            EXPECT_TRUE(followsContour(drawn.subpaths[0], region.contour, why)) << why;
            EXPECT_EQ(row.closed, drawn.closed);
        }
        EXPECT_EQ(path, drawing.regions.size());
        EXPECT_EQ(salient, drawing.dots);
    }
}

// The picture on standard output holds only the SVG, the run's line going to standard error.
TEST(SalientExploreRegionsPicture, OnStandardOutputHoldsOnlyThePicture) {
    TempDir dir;
    testing::writeFile(dir.file("in.region"), kTwoBytes);
    const ProcessResult run =
        runProcess(SALIENT_EXPLORE_EXE, {"--regions", dir.file("in.region"), "--svg", "-"});
    ASSERT_EQ(0, run.exitStatus) << run.err;
    EXPECT_TRUE(run.out.starts_with("<?xml ")) << run.out.substr(0, 80);
    EXPECT_TRUE(run.out.ends_with("</svg>\n"));
    EXPECT_EQ(2u, drawingOf(run.out).regions.size());
    EXPECT_EQ("- written: 2 regions of 2 drawn, 6 salient points of 7 at precision 2.5\n", run.err);
}

// The labels written, each with the box its digits and outline take (a digit 0.6 of the font size
// wide, 0.75 of it above the baseline, centred on x).
struct LabelBox {
    double x0, y0, x1, y1;
    std::string text;
};

std::vector<LabelBox> labelBoxesOf(const std::string& svg) {
    std::vector<LabelBox> boxes;
    const std::size_t group = svg.rfind("<g ", svg.find("paint-order=\"stroke\""));
    if (group == std::string::npos) return boxes;
    EXPECT_EQ("middle", attributeText(svg, group, "text-anchor"));
    const double font = attributeValue(svg, group, "font-size");
    const double outline = attributeValue(svg, group, "stroke-width") / 2;
    const std::size_t groupEnd = svg.find("</g>", group);
    for (std::size_t at = svg.find("<text ", group); at < groupEnd;
         at = svg.find("<text ", at + 1)) {
        const std::size_t open = svg.find('>', at) + 1;
        const std::string text = svg.substr(open, svg.find('<', open) - open);
        const double x = attributeValue(svg, at, "x");
        const double y = attributeValue(svg, at, "y");
        const double half = 0.3 * font * static_cast<double>(text.size());
        boxes.push_back(
            {x - half - outline, y - 0.75 * font - outline, x + half + outline, y + outline, text});
    }
    return boxes;
}

// The picture's size: width, height and the viewBox's four numbers.
struct Frame {
    double width = 0, height = 0, left = 0, top = 0, viewWidth = 0, viewHeight = 0;
};

Frame frameOf(const std::string& svg) {
    const std::size_t root = svg.find("<svg ");
    Frame frame{attributeValue(svg, root, "width"), attributeValue(svg, root, "height")};
    EXPECT_EQ(4, std::sscanf(attributeText(svg, root, "viewBox").c_str(), "%lf %lf %lf %lf",
                             &frame.left, &frame.top, &frame.viewWidth, &frame.viewHeight));
    return frame;
}

// No two labels overlap, each lies inside the picture and names a region's label.
void expectLabelsApart(const std::string& svg, const std::vector<Region>& regions,
                       std::size_t& written) {
    const Frame frame = frameOf(svg);
    std::vector<LabelBox> boxes = labelBoxesOf(svg);
    written = boxes.size();
    std::vector<std::string> labels;
    for (const Region& region : regions) labels.push_back(std::to_string(region.label));
    std::sort(labels.begin(), labels.end());
    for (const LabelBox& box : boxes) {
        EXPECT_TRUE(std::binary_search(labels.begin(), labels.end(), box.text)) << box.text;
        EXPECT_TRUE(box.x0 >= frame.left && box.y0 >= frame.top &&
                    box.x1 <= frame.left + frame.viewWidth &&
                    box.y1 <= frame.top + frame.viewHeight)
            << "label " << box.text << " leaves the picture";
    }
    // Swept by x: only boxes that start before one ends can overlap it.
    std::sort(boxes.begin(), boxes.end(),
              [](const LabelBox& a, const LabelBox& b) { return a.x0 < b.x0; });
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        for (std::size_t j = k + 1; j < boxes.size() && boxes[j].x0 < boxes[k].x1; ++j) {
            const LabelBox& a = boxes[k];
            const LabelBox& b = boxes[j];
            EXPECT_FALSE(a.y0 < b.y1 && b.y0 < a.y1)
                << "labels " << a.text << " and " << b.text << " overlap";
        }
    }
}

// Strokes and dots are sized in the picture's own pixels, whatever the picture's size: at least
// one pixel, with the picture's width and height its viewBox's; the picture is the background's
// size, or the regions' bounding box. Labels never overlap, crowded or not.
TEST(SalientExploreRegionsPicture, StrokesAreAPixelAndLabelsApartAtEveryScale) {
    TempDir dir;
    struct Row {
        const char* name;
        std::vector<Region> regions;
        cv::Size background;  // empty: none
        Frame expected;
        bool everyLabel;  // every region has room for its label
    };
    const std::vector<Region> crowded = blobGrid(30, 30, 6, {0, 0}, 3.0);
    for (const Row& row : {
             Row{.name = "over a small image",
            .regions = blobGrid(3, 2, 60, {10, 10}, 20.0),
            .background = {200, 150},
            .expected = {200, 150, 0, 0, 200, 150},
            .everyLabel = true},
             Row{.name = "over a large image",
             .regions = blobGrid(3, 2, 60, {10, 10}, 20.0),
             .background = {3000, 2000},
             .expected = {3000, 2000, 0, 0, 3000, 2000},
             .everyLabel = true},
             Row{.name = "a small box",
             .regions = {{1, {{5, 7}, {40, 7}, {40, 30}}}, {2, {{10, 40}}}},
             .background = {},
             .expected = {36, 34, 5, 7, 36, 34},
             .everyLabel = true},
             Row{.name = "a large box",
             .regions = {{1, {{-1500, 10}, {1500, 10}}}, {2, {{0, 2009}}}},
             .background = {},
             .expected = {3001, 2000, -1500, 10, 3001, 2000},
             .everyLabel = true},
             Row{.name = "crowded",
             .regions = crowded,
             .background = {},
             .expected = {},
             .everyLabel = false},
         }) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> options;
        if (!row.background.empty()) {
            ASSERT_TRUE(
                cv::imwrite(dir.file("bg.png"), cv::Mat(row.background, CV_8UC1, cv::Scalar(0))));
            options = {"--background", dir.file("bg.png")};
        }
        const std::string svg = drawRegions(dir, row.regions, options);
        const Frame frame = frameOf(svg);
        EXPECT_EQ(frame.viewWidth, frame.width);
        EXPECT_EQ(frame.viewHeight, frame.height);
        if (row.expected.width > 0) {
            EXPECT_EQ(row.expected.width, frame.width);
            EXPECT_EQ(row.expected.height, frame.height);
            EXPECT_EQ(row.expected.left, frame.left);
            EXPECT_EQ(row.expected.top, frame.top);
        }
        std::size_t strokes = 0;
        for (std::size_t at = svg.find(" stroke-width=\""); at != std::string::npos;
             at = svg.find(" stroke-width=\"", at + 1), ++strokes) {
            EXPECT_GE(attributeValue(svg, svg.rfind('<', at), "stroke-width"), 1.0);
        }
        EXPECT_EQ(3u, strokes) << "the contours', the dots' and the labels' outline";
        std::size_t written = 0;
        expectLabelsApart(svg, row.regions, written);
        if (row.everyLabel) {
            EXPECT_EQ(row.regions.size(), written);
        } else {
            EXPECT_LT(written, row.regions.size());
            EXPECT_GT(written, row.regions.size() / 20);
        }
    }
}

// ---- Where labels go ---------------------------------------------------------------------------

// The regions of a CV_32S label image as a region file holds them: each piece's outer border as
// cv::findContours traces it, in ascending label order and a label's pieces in row order.
std::vector<Region> regionsOfLabels(const cv::Mat& labels) {
    double highest = 0;
    cv::minMaxLoc(labels, nullptr, &highest);
    std::vector<Region> regions;
    for (int label = 1; label <= static_cast<int>(highest); ++label) {
        std::vector<std::vector<cv::Point>> pieces;
        cv::findContours(cv::Mat(labels == label), pieces, cv::RETR_EXTERNAL,
                         cv::CHAIN_APPROX_NONE);
        std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
            return std::pair(a.front().y, a.front().x) < std::pair(b.front().y, b.front().x);
        });
        for (const std::vector<cv::Point>& piece : pieces) {
            Contour contour;
            for (const cv::Point& p : piece) contour.emplace_back(p.x, p.y);
            regions.push_back({label, contour});
        }
    }
    return regions;
}

// A region's outline in the picture's coordinates, where contour point (x, y) is the centre of
// pixel (x, y), so at (x + 0.5, y + 0.5).
struct Outline {
    std::vector<cv::Point2d> corners;
    double left, top, right, bottom;  // the edges of its pixels' bounding box
};

Outline outlineOf(const Contour& contour) {
    Outline outline{{}, 1e12, 1e12, -1e12, -1e12};
    for (const Point& p : contour) {
        outline.corners.emplace_back(p.x + 0.5, p.y + 0.5);
        outline.left = std::min(outline.left, p.x + 0.0);
        outline.top = std::min(outline.top, p.y + 0.0);
        outline.right = std::max(outline.right, p.x + 1.0);
        outline.bottom = std::max(outline.bottom, p.y + 1.0);
    }
    return outline;
}

// Even-odd: whether `p` lies inside the closed polygon.
bool inside(const Outline& outline, cv::Point2d p) {
    bool in = false;
    const std::vector<cv::Point2d>& c = outline.corners;
    for (std::size_t k = 0, j = c.size() - 1; k < c.size(); j = k++) {
        if ((c[k].y > p.y) != (c[j].y > p.y) &&
            p.x < c[k].x + (p.y - c[k].y) * (c[j].x - c[k].x) / (c[j].y - c[k].y)) {
            in = !in;
        }
    }
    return in;
}

// Whether the segment a b passes through the box's interior (clipped to it, Liang-Barsky).
bool crossesBox(cv::Point2d a, cv::Point2d b, const LabelBox& box) {
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double low[2] = {box.x0 - a.x, box.y0 - a.y};
    const double high[2] = {box.x1 - a.x, box.y1 - a.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (low[axis] >= 0 || high[axis] <= 0) return false;
            continue;
        }
        double enter = low[axis] / d[axis], leave = high[axis] / d[axis];
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    }
    return t0 < t1;
}

// Where the label box and the region's polygon stand: the box wholly inside it, partly on it,
// or clear of it.
enum class Overlap { kInside, kPartly, kClear };

Overlap overlapOf(const LabelBox& box, const Outline& outline) {
    const std::vector<cv::Point2d>& c = outline.corners;
    for (std::size_t k = 0, j = c.size() - 1; k < c.size(); j = k++) {
        if (crossesBox(c[j], c[k], box)) return Overlap::kPartly;
    }
    return inside(outline, {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}) ? Overlap::kInside
                                                                           : Overlap::kClear;
}

// Where a region's label is expected: on the region, or just above or below its box.
enum class Place { kOn, kBeside };

// A segmentation's label image drawn with OpenCV, its regions as regions-from-labels gives them;
// every label written, on its own region or right beside it, and on no other region but one whose
// hole (inside its outer border) the label's region fills.
TEST(SalientExploreRegionsPicture, EachLabelIsOnItsOwnRegionOrBesideIt) {
    TempDir dir;
    cv::Mat cells = cv::imread(SALIENT_SAMPLE_CELLS, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(cells.empty()) << SALIENT_SAMPLE_CELLS;
    cells.convertTo(cells, CV_32S);
    const auto image = [](const std::function<void(cv::Mat&)>& draw) {
        cv::Mat labels(100, 120, CV_32S, cv::Scalar(0));
        draw(labels);
        return labels;
    };
    const cv::Mat ring = image([](cv::Mat& labels) {
        cv::circle(labels, {60, 52}, 36, 1, cv::FILLED);
        cv::circle(labels, {60, 52}, 24, 0, cv::FILLED);
        cv::circle(labels, {60, 52}, 14, 2, cv::FILLED);
    });
    // The cytoplasm (2) fills the cell up to its nucleus (1), which is off the cell's centre but
    // covers it.
    const cv::Mat cell = image([](cv::Mat& labels) {
        cv::circle(labels, {60, 50}, 34, 2, cv::FILLED);
        cv::circle(labels, {68, 50}, 13, 1, cv::FILLED);
    });
    // A C open to the right, a disc in its mouth.
    const cv::Mat letter = image([](cv::Mat& labels) {
        cv::rectangle(labels, cv::Rect(20, 20, 60, 60), 1, cv::FILLED);
        cv::rectangle(labels, cv::Rect(38, 38, 42, 24), 0, cv::FILLED);
        cv::circle(labels, {60, 50}, 9, 2, cv::FILLED);
    });
    // The ring and its disc at negative coordinates and a blob a billion pixels away, the
    // picture the regions' box (two dots widen it so that the labels beside the ring fit).
    std::vector<Region> farRing = regionsOfLabels(ring);
    for (Region& region : farRing) {
        for (Point& p : region.contour) p = {p.x - 500, p.y - 300};
    }
    farRing.push_back({3, {{-440, -330}}});
    farRing.push_back({4, {{-440, -180}}});
    farRing.push_back({5, blobAt(1'000'000'000, 1'000'000'000, 15.0, 3)});
    struct Row {
        const char* name;
        cv::Mat labels;  // drawn as the background; empty: the regions below, no background
        std::vector<Region> regions;
        std::vector<Place> places;  // a region's, in file order
    };
    const Place on = Place::kOn;
    const Place beside = Place::kBeside;
    for (const Row& row : {
             Row{"the sample cells", cells, {}, {on, beside, on, on, on, on}},
             Row{"a ring around a disc", ring, {}, {beside, on}},
             Row{"a ring around a disc and a blob far apart",
                 {},
                 farRing,
                 {beside, on, beside, beside, on}},
             Row{"a cell whose centre falls in its nucleus", cell, {}, {on, beside}},
             Row{"a C-shaped region whose centre is outside it", letter, {}, {beside, on}},
         }) {
        SCOPED_TRACE(row.name);
        std::vector<Region> regions = row.regions;
        std::vector<std::string> options;
        if (!row.labels.empty()) {
            regions = regionsOfLabels(row.labels);
            cv::Mat picture;
            row.labels.convertTo(picture, CV_8U, 40);
            ASSERT_TRUE(cv::imwrite(dir.file("bg.png"), picture));
            options = {"--background", dir.file("bg.png")};
        }
        ASSERT_EQ(row.places.size(), regions.size());
        const std::vector<LabelBox> boxes = labelBoxesOf(drawRegions(dir, regions, options));
        ASSERT_EQ(regions.size(), boxes.size()) << "every region labelled";
        std::vector<Outline> outlines;
        for (const Region& region : regions) outlines.push_back(outlineOf(region.contour));
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const LabelBox& box = boxes[k];
            const Outline& own = outlines[k];
            SCOPED_TRACE("region " + std::to_string(k + 1) + ", label " + box.text + " at (" +
                         std::to_string(box.x0) + ", " + std::to_string(box.y0) + ")");
            EXPECT_EQ(std::to_string(regions[k].label), box.text);
            if (row.places[k] == on) {
                EXPECT_EQ(Overlap::kInside, overlapOf(box, own));
            } else {
                // Clear of the dots on the box's edge, a pixel and a half from it, and no further.
                const double middle = (box.x0 + box.x1) / 2;
                EXPECT_TRUE(middle > own.left && middle < own.right);
                EXPECT_TRUE((box.y1 <= own.top && box.y1 >= own.top - 3) ||
                            (box.y0 >= own.bottom && box.y0 <= own.bottom + 3));
            }
            for (std::size_t j = 0; j < regions.size(); ++j) {
                if (j == k || overlapOf(box, outlines[j]) == Overlap::kClear) continue;
                // Only a region that holds this one in its hole: every point of this one inside
                // its outer border, and the label wholly on this one.
                const bool holds =
                    std::all_of(own.corners.begin(), own.corners.end(),
                                [&](const cv::Point2d& p) { return inside(outlines[j], p); });
                EXPECT_TRUE(holds && overlapOf(box, own) == Overlap::kInside)
                    << "on region " << j + 1 << ", label " << regions[j].label;
            }
        }
    }
}

bool isDot(const cv::Vec3b& bgr) { return bgr[2] > 180 && bgr[1] < 90 && bgr[0] > 90; }

// 3,000 small regions traced over a 4000 x 3000 label image: one path each, a small picture
// beside the image, rendered at the image's size with every dot where its point is and the
// image's pixels away from the drawing, and every region labelled, no label over another.
TEST(SalientExploreRegionsPicture, ThreeThousandRegionsOverALargeImageRender) {
    TempDir dir;
    const std::vector<Region> regions = blobGrid(60, 50, 56, {300, 100}, 22.0);
    ASSERT_EQ(3000u, regions.size());
    cv::Mat labels(3000, 4000, CV_8UC1, cv::Scalar(0));
    for (const Region& region : regions) {
        std::vector<cv::Point> polygon;
        for (const Point& p : region.contour) polygon.emplace_back(p.x, p.y);
        cv::fillPoly(labels, std::vector<std::vector<cv::Point>>{polygon},
                     cv::Scalar(40 + region.label % 200));
    }
    ASSERT_TRUE(cv::imwrite(dir.file("bg.png"), labels));
    const std::string svg = drawRegions(dir, regions, {"--background", dir.file("bg.png")});
    const Drawing drawing = drawingOf(svg);
    ASSERT_EQ(regions.size(), drawing.regions.size());
    // Beside the image, the drawing holds its contours, dots and labels in a few hundred bytes
    // a region.
    const std::size_t image = svg.find("base64,");
    const std::size_t drawingBytes = svg.size() - (svg.find('"', image) - image);
    EXPECT_LT(drawingBytes, regions.size() * 400) << drawingBytes << " bytes";
    std::size_t written = 0;
    expectLabelsApart(svg, regions, written);
    EXPECT_EQ(regions.size(), written);

    const std::string renderer = findOnPath("rsvg-convert");
    ASSERT_FALSE(renderer.empty()) << "rsvg-convert (Debian package librsvg2-bin) is not on PATH";
    const ProcessResult run =
        runProcess(renderer, {"-o", dir.file("picture.png"), dir.file("picture.svg")});
    ASSERT_EQ(0, run.exitStatus) << run.err;
    const cv::Mat picture = cv::imread(dir.file("picture.png"), cv::IMREAD_COLOR);
    ASSERT_EQ(4000, picture.cols);
    ASSERT_EQ(3000, picture.rows);
    std::size_t dots = 0;
    for (const Point& p : drawing.dots) dots += isDot(picture.at<cv::Vec3b>(p.y, p.x)) ? 1 : 0;
    // A label's outline may cover a dot here and there.
    EXPECT_GT(dots, drawing.dots.size() * 9 / 10) << dots << " of " << drawing.dots.size();
    for (const auto& [x, y] : {std::pair{10, 10}, {3990, 2990}, {40, 1500}, {2000, 60}}) {
        EXPECT_EQ(cv::Vec3b(0, 0, 0), picture.at<cv::Vec3b>(y, x)) << x << ", " << y;
    }
}

}  // namespace
}  // namespace salient
