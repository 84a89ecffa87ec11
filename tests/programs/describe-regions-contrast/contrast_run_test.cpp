// The contrast run in-process: the thirteen-value file byte for byte against values worked out by
// hand, the sample and window counts per contour length, and every error with its console line,
// its one-character wait and what it leaves on disk.
#include "programs/contrast_run.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "programs/describe-regions-contrast/contrast_test_files.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

namespace fs = std::filesystem;
using testing::contrastTestImage;
using testing::contrastTestMagnitude;
using testing::doubleBytes;
using testing::emptyRegionRecord;
using testing::int32Bytes;
using testing::kContrastTestGradientLine;
using testing::parseDescriptorFile;
using testing::pngHeaderOnly;
using testing::readFile;
using testing::regionRecord;
using testing::TempDir;
using testing::writeFile;
using testing::writePng;

// A fresh tree laid out as the built-in directories are (region and descriptor directories side
// by side two levels below the image directory), and a working directory of its own, which
// receives "gradientMag.png" and is the current directory while the tree lives.
class ContrastTree {
public:
    // The image directory needs no call of its own: the region directory lies below it, so
    // create_directories makes it on the way. The old current directory is saved before the
    // switch, because the destructor has nothing else to go back to.
    ContrastTree() {
        fs::create_directories(dirs.regionDirectory);
        fs::create_directories(dirs.descriptorDirectory);
        fs::create_directories(workDir_);
        previousDir_ = fs::current_path();
        fs::current_path(workDir_);
    }
    // The body of a destructor runs before the members are destroyed, so the process has already
    // left the tree when root_ goes.
    ~ContrastTree() { fs::current_path(previousDir_); }
    // The current directory belongs to the whole process. A copy would put it back a second time,
    // at a moment when another tree might be using it.
    ContrastTree(const ContrastTree&) = delete;
    ContrastTree& operator=(const ContrastTree&) = delete;

    // The directory strings end in "/", so plain concatenation gives the path. The three helpers
    // below rely on this.
    std::string imagePath() const { return dirs.imageDirectory + "img2.png"; }
    std::string regionPath() const { return dirs.regionDirectory + "img2.region"; }
    std::string descriptorPath() const { return dirs.descriptorDirectory + "img2.beam_desc"; }
    std::string gradientPath() const { return workDir_ + "/gradientMag.png"; }

    // The count is written as given and is not checked against the records. That lets a test
    // announce more regions than the file holds, or a negative number of them.
    void writeInputs(std::int32_t numRegions, const std::string& records) const {
        writePng(imagePath(), contrastTestImage());
        writeFile(regionPath(), int32Bytes(numRegions) + records);
    }

    struct Outcome {
        int status = 0;
        std::string console;
        std::string unread;  // what the run left of the input "xy"
    };
    // The input holds two characters so that the wait can be measured: "xy" left over means that
    // nothing was read, "y" that exactly one character was, and an empty string that the run took
    // too much. The text contains no NUL, so getline with '\0' as its delimiter returns all that
    // is left.
    Outcome run(std::uint64_t maxImagePixels = kDefaultMaxImagePixels) const {
        std::istringstream input("xy");
        std::ostringstream console;
        Outcome outcome;
        outcome.status = runContrastDescription(dirs, maxImagePixels, input, console);
        outcome.console = console.str();
        std::getline(input, outcome.unread, '\0');
        return outcome;
    }

private:
    // Members are initialised in the order of their declaration, and both dirs and workDir_ call
    // root_.file(). This member therefore has to stay above them, which is why the access labels
    // alternate here.
    TempDir root_;

public:
    const ContrastDirectories dirs{root_.file("images/"),
                                   root_.file("images/description/contrast/regions/"),
                                   root_.file("images/description/contrast/descriptors/")};

private:
    std::string workDir_ = root_.file("work");
    fs::path previousDir_;
};

// Every point of the rectangle turns a quarter turn between its neighbours at offset 1, the only
// offset of windowCount 2, so its descriptor is 1.0 in bin 3 and 0 elsewhere.
std::string rectangleValues(const Contour& contour) {
    // Each point contributes thirteen doubles: the twelve bins first, then its gradient magnitude
    // scaled from 0..255 to 0..1. The four points of the rectangle thus give 52 doubles.
    std::string bytes;
    for (const salient::Point& p : contour) {
        for (int bin = 0; bin < 12; ++bin) bytes += doubleBytes(bin == 3 ? 1.0 : 0.0);
        bytes += doubleBytes(contrastTestMagnitude(p.x, p.y) / 255.0);
    }
    return bytes;
}

// Covers the three kinds of record in one file: a contour with points, a point count of zero and a
// negative point count. The last two must come out as label and count alone, with neither values
// nor sample indices after them.
TEST(ContrastRun, WritesThirteenValueFileByteForByte) {
    const ContrastTree tree;
    // Columns 0 and 1 of the image: contrasts 127/255 and 1.0. A swap of x and y would read
    // other columns.
    const Contour rectangle = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
    tree.writeInputs(
        3, regionRecord(7, rectangle, 2) + emptyRegionRecord(8, 0, 2) + emptyRegionRecord(-9, -3));

    const ContrastTree::Outcome outcome = tree.run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.console, std::string(kContrastTestGradientLine) + "numRegions: 3\n");
    // A successful run returns without waiting, so both characters are still there.
    EXPECT_EQ(outcome.unread, "xy");

    // 4 points ask for 5 samples and get 4: indices 0 to 3.
    const std::string expected = int32Bytes(3) + int32Bytes(13) + int32Bytes(7) + int32Bytes(4) +
                                 rectangleValues(rectangle) + int32Bytes(4) + int32Bytes(0) +
                                 int32Bytes(1) + int32Bytes(2) + int32Bytes(3) + int32Bytes(8) +
                                 int32Bytes(0) + int32Bytes(-9) + int32Bytes(-3);
    // The layout being checked is the region count, the number of values per point (13), then for
    // each region its label, point count, values, number of sample indices and the indices. Region
    // 7 has all of these; regions 8 and -9 stop after the counts 0 and -3.
    EXPECT_EQ(readFile(tree.descriptorPath()), expected);

    // IMREAD_UNCHANGED keeps the stored depth and channels. The default mode would convert the
    // picture to three channels, and the type check below would say nothing about the file.
    const cv::Mat gradient = cv::imread(tree.gradientPath(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(gradient.type(), CV_8UC1);
    // cv::Size takes width before height, so this is 4 columns by 3 rows. Both checks are fatal
    // because at<>() in the loop is only valid for this type and size.
    ASSERT_EQ(gradient.size(), cv::Size(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // at() takes row before column, whereas contrastTestMagnitude takes x before y.
            EXPECT_EQ(gradient.at<std::uint8_t>(y, x), contrastTestMagnitude(x, y))
                << "row " << y << ", column " << x;
        }
    }
}

TEST(ContrastRun, NoRecordFollowsACountOfZeroOrLess) {
    const ContrastTree tree;
    for (const std::int32_t numRegions : {0, -4}) {
        SCOPED_TRACE("numRegions " + std::to_string(numRegions));
        // Both turns share one tree. Without this removal, the image left by the first turn would
        // satisfy the existence check of the second. On the first turn there is no file yet, and
        // remove() simply returns false.
        fs::remove(tree.gradientPath());
        tree.writeInputs(numRegions, "");
        const ContrastTree::Outcome outcome = tree.run();
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.console, std::string(kContrastTestGradientLine) +
                                       "numRegions: " + std::to_string(numRegions) + "\n");
        // The count is copied to the output as it stands, -4 included, and the 13 follows even
        // though no record does. The second turn also shows that the file of the first one is
        // replaced, not extended.
        EXPECT_EQ(readFile(tree.descriptorPath()), int32Bytes(numRegions) + int32Bytes(13));
        EXPECT_TRUE(fs::exists(tree.gradientPath()));
    }
}

// A contour of n points that walks round the image's border pixels again and again.
Contour borderWalk(int n) {
    // These are the ten border pixels of the 4 x 3 image in walking order, each one step from the
    // next, with (0, 1) leading back to (0, 0). Point 12 of a longer walk is ring[2], that is (2,
    // 0), so every point lies inside the image whatever n is.
    const Contour ring = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1},
                          {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    Contour contour;
    for (int i = 0; i < n; ++i) contour.push_back(ring[static_cast<std::size_t>(i) % ring.size()]);
    return contour;
}

TEST(ContrastRun, SampleAndWindowCountsFollowTheContourLength) {
    const ContrastTree tree;
    // The lengths sit on both sides of each change in the rules. With 149 points, 149 / 25 is 5,
    // so there are 5 samples 149 / 5 = 29 apart; with 150 there are 6, 25 apart. With 3 points the
    // minimum of 5 is cut back to 3, and with 1 point the window count 1 / 2 = 0 is raised to 2.
    const struct {
        int pointCount;
        int keyCount;     // uniform samples: N / 25, but 5 when that is 5 or less, at most N
        int step;         // N / keyCount
        int windowCount;  // N / 2, but at least 2
    } rows[] = {{1, 1, 1, 2},     {3, 3, 1, 2},     {5, 5, 1, 2},       {6, 5, 1, 3},
                {7, 5, 1, 3},     {100, 5, 20, 50}, {149, 5, 29, 74},   {150, 6, 25, 75},
                {174, 6, 29, 87}, {175, 7, 25, 87}, {1000, 40, 25, 500}};
    std::string records;
    // The point count doubles as the label, so the label check below shows that a record belongs
    // to its row.
    for (const auto& row : rows)
        records += regionRecord(row.pointCount, borderWalk(row.pointCount));
    tree.writeInputs(static_cast<std::int32_t>(std::size(rows)), records);
    ASSERT_EQ(tree.run().status, 0);

    const testing::DescriptorFile file = parseDescriptorFile(readFile(tree.descriptorPath()));
    ASSERT_EQ(file.error, "");
    // Fatal, because the loop below indexes file.records by row number.
    ASSERT_EQ(file.records.size(), std::size(rows));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const auto& row = rows[r];
        SCOPED_TRACE("contour of " + std::to_string(row.pointCount) + " points");
        const testing::DescriptorRecord& record = file.records[r];
        const Contour contour = borderWalk(row.pointCount);
        EXPECT_EQ(record.label, row.pointCount);
        ASSERT_EQ(record.pointCount, row.pointCount);
        std::vector<std::int32_t> expectedKeys;
        // The indices start at 0 and are not spread to the end of the contour: 174 points give 0,
        // 29, 58, 87, 116 and 145, and 7 points give 0 to 4, leaving the last two out.
        for (int k = 0; k < row.keyCount; ++k) expectedKeys.push_back(k * row.step);
        EXPECT_EQ(record.keyIndices, expectedKeys);
        for (int j = 0; j < row.pointCount; ++j) {
            // The expected values come from the same function for the row's window count, so this
            // part checks which window count the run uses and where it puts the results. The
            // values themselves are worked out by hand only for the rectangle.
            const std::vector<double> descriptor =
                computeBeamDescriptor(contour, j, row.windowCount, kNumBins);
            // A point's block of thirteen starts at j * 13: for point 2 the descriptor is at 26 to
            // 37 and the contrast at 38.
            const auto at = static_cast<std::size_t>(j) * 13;
            const std::vector<double> written(record.values.begin() + static_cast<long>(at),
                                              record.values.begin() + static_cast<long>(at + 12));
            // The doubles are compared exactly, since they must reach the file without rounding.
            // The check is fatal so that a wrong window count reports one point and not up to a
            // thousand.
            ASSERT_EQ(written, descriptor) << "point " << j;
            const salient::Point p = contour[static_cast<std::size_t>(j)];
            ASSERT_EQ(record.values[at + 12], contrastTestMagnitude(p.x, p.y) / 255.0)
                << "point " << j;
        }
    }
}

// What a failing run prints, and what it leaves: "gradientMag.png" or not, and the descriptor
// file as it must stand (none: no regular file there).
struct ErrorCase {
    const char* name;
    // Called once the tree exists and its working directory is current, and before the run starts.
    std::function<void(const ContrastTree&)> arrange;
    // A function and not a string, because the lines name paths inside the tree, which are known
    // only when the test has made it.
    std::function<std::string(const ContrastTree&)> console;
    bool gradientWritten;
    std::optional<std::string> descriptorFile;
    // The reader's own account of a short file follows the console text given here.
    bool readerDetailFollows = false;
    // Rows that test the pixel limit lower it, so small images are enough to go over it.
    std::uint64_t maxImagePixels = kDefaultMaxImagePixels;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages. Without it, the row would be shown as raw bytes.
void PrintTo(const ErrorCase& row, std::ostream* out) { *out << row.name; }

// The constants from here to kErrorCases are built from one another at start-up, in the order they
// stand in. Moving one above a constant it uses would make it read an object that is not yet
// constructed.
const Contour kRectangle = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
const std::string kRectangleRecord = regionRecord(7, kRectangle);
// What the run writes for kRectangleRecord, without the two integers at the head of the file. Rows
// that expect the record to survive put int32Bytes(count) and int32Bytes(13) in front.
const std::string kRectangleOutput = int32Bytes(7) + int32Bytes(4) + rectangleValues(kRectangle) +
                                     int32Bytes(4) + int32Bytes(0) + int32Bytes(1) + int32Bytes(2) +
                                     int32Bytes(3);

// The gradient line is absent here and in overLimitLine: an image that is refused ends the run
// before anything is printed about the gradient.
std::string notAnImageLine(const ContrastTree& t) {
    return "Cannot read file " + t.imagePath() + " as an image\n";
}
std::string overLimitLine(const ContrastTree& t, const std::string& size, const std::string& max) {
    return "Image " + t.imagePath() + " is " + size + " pixels, more than the " + max +
           " this build allows (CONTRAST_MAX_PIXELS)\n";
}
// The region file is valid and announces no regions, so the image is the only thing that can make
// the run fail.
void arrangeImageBytes(const ContrastTree& t, const std::string& bytes) {
    writeFile(t.imagePath(), bytes);
    writeFile(t.regionPath(), int32Bytes(0));
}
// imencode chooses the format by the extension, which must include the dot. The result goes under
// the name img2.png whatever the format, so the run has to go by the content.
std::string encoded(const char* extension) {
    std::vector<unsigned char> bytes;
    cv::imencode(extension, contrastTestImage(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Adds the closing newline itself, so the text passed in must not end with one. afterCount goes
// through here and follows the same rule.
std::string afterGradient(const std::string& line) {
    return kContrastTestGradientLine + line + "\n";
}
std::string afterCount(int numRegions, const std::string& line) {
    return afterGradient("numRegions: " + std::to_string(numRegions) + "\n" + line);
}

// A second region whose point at index 2 is `point`, outside the 4 x 3 image.
void arrangeOutsidePoint(const ContrastTree& t, salient::Point point) {
    // The first region is sound, so its record must still be in the output after the failure. In
    // the second, (3, 2) at index 1 is the last pixel of the image and has to be accepted, since
    // the message must name index 2.
    t.writeInputs(2, kRectangleRecord + regionRecord(5, {{0, 0}, {3, 2}, point, {0, 2}}));
}
// The message counts regions from 1 but points from 0, hence "region 2 of 2" beside "index 2" for
// the third point.
std::string outsidePointLine(const ContrastTree& t, const std::string& point) {
    return afterCount(2, "Region file " + t.regionPath() +
                             ", region 2 of 2: its point at index 2, " + point +
                             ", lies outside the image " + t.imagePath() + " of 4 x 3 pixels");
}

// The rows follow the run's own order: image, pixel limit, gradient image, region file, descriptor
// file, then the records. Each row's expected files therefore also show how far the run got.
// Designated initialisers must keep the order of the fields in ErrorCase; a field left out takes
// its default.
const ErrorCase kErrorCases[] = {
    {.name = "MissingImage",
     .arrange = [](const ContrastTree& t) { writeFile(t.regionPath(), int32Bytes(0)); },
     .console =
         [](const ContrastTree& t) {
             return "Cannot open file " + t.imagePath() + " for reading\n";
         },
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    {.name = "ImageThatIsNoImage",
     .arrange =
         [](const ContrastTree& t) {
             writeFile(t.imagePath(), "not a picture");
             writeFile(t.regionPath(), int32Bytes(0));
         },
     .console =
         [](const ContrastTree& t) {
             return "Cannot read file " + t.imagePath() + " as an image\n";
         },
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    // Only a regular file is opened: a FIFO would block the open (or give its data to the first of
    // two opens) and a device would never end.
    {.name = "FifoAsImage",
     .arrange =
         [](const ContrastTree& t) {
             // A fatal assertion is allowed here because the lambda returns void. It leaves only
             // the lambda, so the test that called it would carry on.
             ASSERT_EQ(::mkfifo(t.imagePath().c_str(), 0600), 0);
             writeFile(t.regionPath(), int32Bytes(0));
         },
     .console = notAnImageLine,
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    {.name = "DeviceAsImage",
     .arrange =
         [](const ContrastTree& t) {
             // A link puts the device under the image's name without the privilege that making a
             // device node needs.
             fs::create_symlink("/dev/zero", t.imagePath());
             writeFile(t.regionPath(), int32Bytes(0));
         },
     .console = notAnImageLine,
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    // The pixel limit, whatever the format, from the header before any pixel is decoded: the
    // header-only files hold no pixel at all.
    {.name = "ImageOnePixelOverTheLimit",
     .arrange = [](const ContrastTree& t) { t.writeInputs(0, ""); },
     .console = [](const ContrastTree& t) { return overLimitLine(t, "4 x 3", "11"); },
     .gradientWritten = false,
     .descriptorFile = std::nullopt,
     .maxImagePixels = 11},
    {.name = "BmpOverTheLimit",
     .arrange = [](const ContrastTree& t) { arrangeImageBytes(t, encoded(".bmp")); },
     .console = [](const ContrastTree& t) { return overLimitLine(t, "4 x 3", "11"); },
     .gradientWritten = false,
     .descriptorFile = std::nullopt,
     .maxImagePixels = 11},
    {.name = "PngHeaderOverTheLimit",
     .arrange = [](const ContrastTree& t) { arrangeImageBytes(t, pngHeaderOnly(2000, 1000)); },
     .console = [](const ContrastTree& t) { return overLimitLine(t, "2000 x 1000", "1999999"); },
     .gradientWritten = false,
     .descriptorFile = std::nullopt,
     .maxImagePixels = 1999999},
    {.name = "PgmHeaderOverTheLimit",
     .arrange = [](const ContrastTree& t) { arrangeImageBytes(t, "P5\n2000 1000\n255\n"); },
     .console = [](const ContrastTree& t) { return overLimitLine(t, "2000 x 1000", "1999999"); },
     .gradientWritten = false,
     .descriptorFile = std::nullopt,
     .maxImagePixels = 1999999},
    // OpenCV refuses 2^31.2 pixels itself before the run sees the size.
    {.name = "PngHeaderBeyondOpenCvBounds",
     .arrange = [](const ContrastTree& t) { arrangeImageBytes(t, pngHeaderOnly(50000, 50000)); },
     .console =
         [](const ContrastTree& t) {
             // The run never learns the size here, so the line gives both bounds instead of the
             // dimensions. A side of 50000 is within 1048576; it is the product, 2500000000
             // pixels, that is too large.
             return "Image " + t.imagePath() +
                    " is larger than this build allows: more than 268435456 pixels "
                    "(CONTRAST_MAX_PIXELS) or more than 1048576 in a row or column\n";
         },
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    // The PNG reader refuses a row of more than 10^6 pixels in its own words: the run names the
    // size, not "Cannot read file ... as an image".
    {.name = "PngRowBeyondThePngReadersBound",
     .arrange = [](const ContrastTree& t) { arrangeImageBytes(t, pngHeaderOnly(2000000, 1)); },
     .console =
         [](const ContrastTree& t) {
             // Two million pixels are far below the 268435456 of the row above, so the length of
             // the row is the only thing wrong with this header.
             return "Image " + t.imagePath() +
                    " is 2000000 x 1 pixels, more than 1000000 in a row or column, the most a PNG "
                    "is read with\n";
         },
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    {.name = "GradientImageNotWritable",
     .arrange =
         [](const ContrastTree& t) {
             t.writeInputs(0, "");
             // Opening a folder for writing fails for every user, whereas permission bits would
             // not stop a test that runs as root.
             fs::create_directory(t.gradientPath());  // a folder stands where the file would go
         },
     .console =
         [](const ContrastTree&) {
             // The gradient line is printed before the image is written, so it appears even though
             // the write fails. The name has no folder in front because the run writes it relative
             // to the current directory.
             return afterGradient("Cannot open file gradientMag.png for writing");
         },
     .gradientWritten = false,
     .descriptorFile = std::nullopt},
    {.name = "MissingRegionFile",
     .arrange = [](const ContrastTree& t) { writePng(t.imagePath(), contrastTestImage()); },
     .console =
         [](const ContrastTree& t) {
             // The gradient image is finished before the region file is opened, and the descriptor
             // file comes after both. This failure therefore leaves the first output and not the
             // second.
             return afterGradient("Cannot open file " + t.regionPath() + " for reading");
         },
     .gradientWritten = true,
     .descriptorFile = std::nullopt},
    {.name = "DescriptorFileNotCreatable",
     .arrange =
         [](const ContrastTree& t) {
             t.writeInputs(0, "");
             fs::create_directory(t.descriptorPath());
         },
     .console =
         [](const ContrastTree& t) {
             // No "numRegions" line comes before the error: the descriptor file is opened before
             // the count is reported.
             return afterGradient("Cannot open file " + t.descriptorPath() + " for writing");
         },
     .gradientWritten = true,
     .descriptorFile = std::nullopt},
    {.name = "DescriptorFileIsTheRegionFile",
     .arrange =
         [](const ContrastTree& t) {
             t.writeInputs(1, kRectangleRecord);
             // Two names for one file: comparing the paths would not reveal it, and opening the
             // output with truncation would wipe the input. The expected descriptor file is
             // therefore the region file's own content, unchanged.
             fs::create_hard_link(t.regionPath(), t.descriptorPath());
         },
     .console =
         [](const ContrastTree& t) {
             return afterGradient("Cannot open file " + t.descriptorPath() +
                                  " for writing: it is the region file " + t.regionPath());
         },
     .gradientWritten = true,
     .descriptorFile = int32Bytes(1) + kRectangleRecord},
    {.name = "EmptyRegionFile",
     .arrange =
         [](const ContrastTree& t) {
             writePng(t.imagePath(), contrastTestImage());
             // The descriptor file is already open when the count turns out to be missing. It is
             // left behind empty, without even the two leading integers, and no count is printed.
             writeFile(t.regionPath(), "");
         },
     .console =
         [](const ContrastTree& t) {
             return std::string(kContrastTestGradientLine) + "Region file " + t.regionPath() + ": ";
         },
     .gradientWritten = true,
     .descriptorFile = "",
     .readerDetailFollows = true},
    {.name = "CutRegionFileKeepsEarlierRecords",
     .arrange =
         [](const ContrastTree& t) {
             // The second record breaks off after its label 5, its count 3 and one more integer.
             // Nothing of it may reach the output, not even the label, while the leading count
             // stays at the announced 2.
             t.writeInputs(2, kRectangleRecord + int32Bytes(5) + int32Bytes(3) + int32Bytes(1));
         },
     .console =
         [](const ContrastTree& t) {
             return std::string(kContrastTestGradientLine) + "numRegions: 2\nRegion file " +
                    t.regionPath() + ", region 2 of 2: ";
         },
     .gradientWritten = true,
     .descriptorFile = int32Bytes(2) + int32Bytes(13) + kRectangleOutput,
     .readerDetailFollows = true},
    {.name = "PointRightOfTheImage",
     .arrange =
         [](const ContrastTree& t) {
             // Each of the four outside points breaks one bound only. Here x equals the width 4,
             // the first column outside, while y = 2 is still the last row.
             arrangeOutsidePoint(t, {4, 2});
         },
     .console = [](const ContrastTree& t) { return outsidePointLine(t, "(4, 2)"); },
     .gradientWritten = true,
     .descriptorFile = int32Bytes(2) + int32Bytes(13) + kRectangleOutput},
    {.name = "PointBelowTheImage",
     .arrange =
         [](const ContrastTree& t) {
             // Here y equals the height 3, while x = 3 is still the last column.
             arrangeOutsidePoint(t, {3, 3});
         },
     .console = [](const ContrastTree& t) { return outsidePointLine(t, "(3, 3)"); },
     .gradientWritten = true,
     .descriptorFile = int32Bytes(2) + int32Bytes(13) + kRectangleOutput},
    {.name = "PointLeftOfTheImage",
     .arrange =
         [](const ContrastTree& t) {
             // In a one-channel 4-wide image stored without gaps, an unchecked read at (-1, 1)
             // would land on (3, 0) and return a plausible value. A negative x therefore needs a
             // check of its own.
             arrangeOutsidePoint(t, {-1, 1});
         },
     .console = [](const ContrastTree& t) { return outsidePointLine(t, "(-1, 1)"); },
     .gradientWritten = true,
     .descriptorFile = int32Bytes(2) + int32Bytes(13) + kRectangleOutput},
    {.name = "PointAboveTheImage",
     .arrange =
         [](const ContrastTree& t) {
             arrangeOutsidePoint(t, {1, -1});
         },
     .console = [](const ContrastTree& t) { return outsidePointLine(t, "(1, -1)"); },
     .gradientWritten = true,
     .descriptorFile = int32Bytes(2) + int32Bytes(13) + kRectangleOutput},
    {.name = "FailedWrite",
     .arrange =
         [](const ContrastTree& t) {
             t.writeInputs(1, kRectangleRecord);
             // On Linux /dev/full can be opened for writing, but every write to it fails as if the
             // disk were full. The output here is only 8 + 8 + 416 + 20 = 452 bytes, which fits in
             // the writer's buffer, so the failure shows up only when that buffer is flushed at
             // the end.
             fs::create_symlink("/dev/full", t.descriptorPath());
         },
     .console =
         [](const ContrastTree& t) {
             return afterCount(1, "Cannot write file " + t.descriptorPath());
         },
     .gradientWritten = true,
     .descriptorFile = std::nullopt},
    // 200 records of 60 points outgrow the writer's megabyte of buffer, so a write fails inside
    // the run; the region after them, with a point outside the image, and the missing last one
    // are never read.
    {.name = "FailedWriteEndsTheRunBeforeTheNextRegion",
     .arrange =
         [](const ContrastTree& t) {
             std::string records;
             // A contour of 60 points has 5 samples, so its record takes 8 + 60 * 104 + 4 + 20 =
             // 6272 bytes. The 168th record takes the output past 1048576 bytes, well before the
             // 200 are through.
             for (int i = 0; i < 200; ++i) records += regionRecord(i, borderWalk(60));
             // If this region were read, the line would complain about the point (4, 0) and not
             // about the write.
             records += regionRecord(200, {{0, 0}, {4, 0}});
             t.writeInputs(202, records);
             fs::create_symlink("/dev/full", t.descriptorPath());
         },
     .console =
         [](const ContrastTree& t) {
             return afterCount(202, "Cannot write file " + t.descriptorPath());
         },
     .gradientWritten = true,
     .descriptorFile = std::nullopt},
};

class ContrastRunErrors : public ::testing::TestWithParam<ErrorCase> {};

// The contract of every failure after the arguments are accepted: status -1, one line about the
// error, and one character read before returning. The outputs are left as they stood when the run
// stopped.
TEST_P(ContrastRunErrors, PrintOneLineWaitForOneCharacterAndFail) {
    const ErrorCase& row = GetParam();
    const ContrastTree tree;
    row.arrange(tree);
    const ContrastTree::Outcome outcome = tree.run(row.maxImagePixels);
    EXPECT_EQ(outcome.status, -1);
    if (row.readerDetailFollows) {
        const std::string start = row.console(tree);
        EXPECT_EQ(outcome.console.substr(0, start.size()), start) << outcome.console;
        // The reader's wording is left open, but there has to be some: the one extra character
        // allowed for is the closing newline. The next check finds the first newline after the
        // known start at the very end, so the detail is a single line.
        EXPECT_GT(outcome.console.size(), start.size() + 1);
        EXPECT_EQ(outcome.console.find('\n', start.size()), outcome.console.size() - 1);
    } else {
        EXPECT_EQ(outcome.console, row.console(tree));
    }
    EXPECT_EQ(outcome.unread, "y");
    // A mere existence check would not do: in GradientImageNotWritable a folder stands under this
    // name.
    EXPECT_EQ(fs::is_regular_file(tree.gradientPath()), row.gradientWritten);
    if (row.descriptorFile) {
        EXPECT_EQ(readFile(tree.descriptorPath()), *row.descriptorFile);
    } else {
        // is_regular_file follows links, so it is false for a missing file, for a folder and for a
        // link to /dev/full alike.
        EXPECT_FALSE(fs::is_regular_file(tree.descriptorPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, ContrastRunErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The limit counts pixels, width x height: an image of exactly that many is described.
TEST(ContrastRun, ImageOfExactlyTheLimitIsDescribed) {
    const ContrastTree tree;
    tree.writeInputs(0, "");
    // The image has 4 x 3 = 12 pixels. Together with the row that fails at a limit of 11, this
    // fixes the comparison as "more than", not "at least".
    const ContrastTree::Outcome outcome = tree.run(12);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.console, std::string(kContrastTestGradientLine) + "numRegions: 0\n");
}

// The header's size is all that is checked: a file that announces a small image but holds no
// pixels is still no image.
TEST(ContrastRun, HeaderWithinTheLimitButNoPixelsIsNoImage) {
    const ContrastTree tree;
    arrangeImageBytes(tree, pngHeaderOnly(2000, 1000));
    // 2000 x 1000 is exactly the limit of 2000000, so the size check passes and the failure comes
    // from decoding.
    const ContrastTree::Outcome outcome = tree.run(2000000);
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.console, notAnImageLine(tree));
    EXPECT_FALSE(fs::exists(tree.gradientPath()));
}

// The directories from the argument vector: the configured ones without arguments, the three
// given ones each ending in "/" (added only where missing), or the line that refuses the list.
struct DirectoryArgsCase {
    const char* name;
    std::vector<const char*> args;  // args[0] the program name
    std::optional<ContrastDirectories> directories;
    std::string refusal;  // the line when directories is none
};

// In the entry tests these stand for the built-in directories: a run that ignored its arguments
// would look here and not in the tree.
const ContrastDirectories kConfigured{"/configured/images/", "/configured/regions/",
                                      "/configured/descriptors/"};

// The list copies kConfigured while it is being built, so it has to come after it. An empty
// argument is refused because adding the missing slash would turn "" into "/", the root directory.
// The row with no arguments at all covers a vector without even args[0].
const std::vector<DirectoryArgsCase> kDirectoryArgsCases = {
    {"NoArgumentsTakeTheConfigured", {"run"}, kConfigured, ""},
    {"EmptyArgumentVectorTakesTheConfigured", {}, kConfigured, ""},
    {"ThreeWithTheirSlash", {"run", "/i/", "r/", "./"}, ContrastDirectories{"/i/", "r/", "./"}, ""},
    {"SlashAddedWhereMissing", {"run", "/i", "r", "."}, ContrastDirectories{"/i/", "r/", "./"}, ""},
    {"RootAndDoubleSlashKept",
     {"run", "/", "/r//", "d"},
     ContrastDirectories{"/", "/r//", "d/"},
     ""},
    {"OneArgument", {"run", "/i/"}, std::nullopt, kContrastUsageLine},
    {"TwoArguments", {"run", "/i/", "/r/"}, std::nullopt, kContrastUsageLine},
    {"FourArguments", {"run", "/i/", "/r/", "/d/", "/x/"}, std::nullopt, kContrastUsageLine},
    {"EmptyImageDirectory",
     {"run", "", "/r/", "/d/"},
     std::nullopt,
     "Empty argument for imageDirectory: give . for the current directory"},
    {"EmptyRegionDirectory",
     {"run", "/i/", "", "/d/"},
     std::nullopt,
     "Empty argument for regionDirectory: give . for the current directory"},
    {"EmptyDescriptorDirectory",
     {"run", "/i/", "/r/", ""},
     std::nullopt,
     "Empty argument for descriptorDirectory: give . for the current directory"},
};

void PrintTo(const DirectoryArgsCase& row, std::ostream* os) { *os << row.name; }

class ContrastDirectoryArgs : public ::testing::TestWithParam<DirectoryArgsCase> {};

TEST_P(ContrastDirectoryArgs, GiveTheDirectoriesOrTheLine) {
    const DirectoryArgsCase& row = GetParam();
    const Result<ContrastDirectories> got = contrastDirectoriesFrom(row.args, kConfigured);
    // Fatal, because the lines below take the message or the value according to which of the two
    // the row expects.
    ASSERT_EQ(got.ok(), row.directories.has_value()) << got.message();
    if (!row.directories) {
        EXPECT_EQ(got.message(), row.refusal);
        return;
    }
    EXPECT_EQ(got.value().imageDirectory, row.directories->imageDirectory);
    EXPECT_EQ(got.value().regionDirectory, row.directories->regionDirectory);
    EXPECT_EQ(got.value().descriptorDirectory, row.directories->descriptorDirectory);
}

INSTANTIATE_TEST_SUITE_P(Each, ContrastDirectoryArgs, ::testing::ValuesIn(kDirectoryArgsCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The entry routine runs in the directories its arguments name, and refuses a short list with
// the usage line and the one-character wait, before anything is read or written.
TEST(ContrastEntry, RunsInTheDirectoriesItIsGiven) {
    const ContrastTree tree;
    tree.writeInputs(0, "");
    // Drops the last character without looking at it, which is right only because the tree's
    // directories all end in "/". The entry routine has to add the slash again for the run to find
    // its files.
    const auto withoutSlash = [](const std::string& dir) { return dir.substr(0, dir.size() - 1); };
    const std::string image = withoutSlash(tree.dirs.imageDirectory);
    const std::string region = withoutSlash(tree.dirs.regionDirectory);
    const std::string descriptor = withoutSlash(tree.dirs.descriptorDirectory);
    // The vector holds bare pointers into the three strings above. They are named variables for
    // that reason: c_str() of a temporary would dangle before the call.
    const std::vector<const char*> args = {"run", image.c_str(), region.c_str(),
                                           descriptor.c_str()};
    std::istringstream input("xy");
    std::ostringstream console;
    EXPECT_EQ(
        runDescribeRegionsWithContrast(args, kConfigured, kDefaultMaxImagePixels, input, console),
        0);
    EXPECT_EQ(console.str(), std::string(kContrastTestGradientLine) + "numRegions: 0\n");
    EXPECT_EQ(readFile(tree.descriptorPath()), int32Bytes(0) + int32Bytes(13));
}

TEST(ContrastEntry, ShortArgumentListPrintsTheUsageLineAndWaits) {
    const ContrastTree tree;
    // The inputs are complete, so nothing but the argument list can stop the run, and the missing
    // outputs checked at the end show that it never began.
    tree.writeInputs(0, "");
    const std::vector<const char*> args = {"run", tree.dirs.imageDirectory.c_str(),
                                           tree.dirs.regionDirectory.c_str()};
    std::istringstream input("xy");
    std::ostringstream console;
    EXPECT_EQ(
        runDescribeRegionsWithContrast(args, kConfigured, kDefaultMaxImagePixels, input, console),
        -1);
    EXPECT_EQ(console.str(), std::string(kContrastUsageLine) + "\n");
    std::string unread;
    std::getline(input, unread, '\0');
    EXPECT_EQ(unread, "y");
    EXPECT_FALSE(fs::exists(tree.gradientPath()));
    EXPECT_FALSE(fs::exists(tree.descriptorPath()));
}

}  // namespace
}  // namespace salient
