// describe-regions-contrast run as a process. A second build of it, for tests only, has its three
// directories inside the build tree; the cases share those directories and so run one after
// another in a single test. Each checks standard output, the exit status, an empty error stream,
// "gradientMag.png" in the working directory, the descriptor file byte for byte, and that every
// other file under the image directory and the working directory is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <vector>

#include "describe/contrast_test_files.hpp"
#include "support/console_run.hpp"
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
using testing::regionRecord;
using testing::TempDir;
using testing::writeFile;
using testing::writePng;

// The directory macros are joined to the file names with no separator, so each must end in a
// slash. The paths are fixed at build time, which is why rows can't be given directories of their
// own.
const std::string kImagePath = std::string(CONTRAST_TEST_IMAGE_DIR) + "img2.png";
const std::string kRegionPath = std::string(CONTRAST_TEST_REGION_DIR) + "img2.region";
const std::string kDescriptorPath = std::string(CONTRAST_TEST_DESCRIPTOR_DIR) + "img2.beam_desc";

// The rectangle's points each turn a quarter turn at offset 1, the only offset of windowCount 2:
// 1.0 in bin 3. Columns 0 and 1 of the test image give the contrasts 127/255 and 1.0.
const Contour kRectangle = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
// The expected record of region 7 when its points are kRectangle: two int32s, 13 doubles a point
// (12 bins, then the contrast), and five closing int32s. That is 8 + 4 * 13 * 8 + 20 = 444 bytes.
std::string rectangleOutput() {
    std::string bytes = int32Bytes(7) + int32Bytes(4);
    for (const salient::Point& p : kRectangle) {
        // An angle of 0.25 over 12 bins falls in bin 0.25 * 12 = 3, and a single offset normalises
        // to exactly 1.0, so the bytes can be compared without a tolerance.
        for (int bin = 0; bin < 12; ++bin) bytes += doubleBytes(bin == 3 ? 1.0 : 0.0);
        bytes += doubleBytes(contrastTestMagnitude(p.x, p.y) / 255.0);
    }
    return bytes + int32Bytes(4) + int32Bytes(0) + int32Bytes(1) + int32Bytes(2) + int32Bytes(3);
}

// numRegions goes in as given and is not checked against the records, so a row can announce more
// regions than follow, or a negative number of them.
void writeInputs(std::int32_t numRegions, const std::string& records) {
    writePng(kImagePath, contrastTestImage());
    writeFile(kRegionPath, int32Bytes(numRegions) + records);
}

// A row of the shared console table (its prepare lays out the fixed directories): the whole
// standard output (or its start, when the reader's detail follows), whether "gradientMag.png" is
// written, and the descriptor file.
struct ContrastCase {
    const char* name;
    // Runs before the process starts. Only the gradient image lives in the work folder; the other
    // inputs and outputs sit at the fixed paths above.
    std::function<void(const TempDir& work)> arrange;
    std::string out;  // the whole standard output, or its start when readerDetailFollows
    int exitStatus;
    // Not part of the shared console case: expectGradientImage checks it after the run.
    bool gradientWritten;
    // An empty string is not the same as none: it demands a file that exists and holds no bytes.
    std::optional<std::string> descriptorFile;  // none: no regular file there
    bool readerDetailFollows = false;
    bool skipAsRoot = false;  // permissions do not bind root

    // Hands the shared runner everything but gradientWritten. Input and arguments stay empty
    // because the program is driven only by its built-in paths.
    [[nodiscard]] testing::ConsoleCase consoleCase() const {
        return {.name = name,
                .input = "",
                .args = {},
                .status = exitStatus,
                .console = out,
                .leaves = {{kDescriptorPath, descriptorFile}},
                .prepare = arrange,
                .skipAsRoot = skipAsRoot,
                .consoleContinues = readerDetailFollows};
    }
};

// Read together, the rows pin the order of the program's steps: read the image, print the gradient
// line, write the gradient image, open the region file, create the descriptor file, read
// numRegions, then handle region after region. A failure leaves the results of the steps before
// it, so moving a step changes the expected files of several rows.
std::vector<ContrastCase> processCases() {
    const std::string gradient = kContrastTestGradientLine;
    std::vector<unsigned char> encoded;
    cv::imencode(".png", contrastTestImage(), encoded);
    // The first half of a valid PNG: it starts like an image but ends early. The lambda below
    // copies the string, since the rows are run after this function's locals are gone.
    const std::string cutPng(encoded.begin(),
                             encoded.begin() + static_cast<long>(encoded.size() / 2));
    return {
        {"Success",
         [](const TempDir&) {
             // A region with a negative point count is no error: its two int32s, 8 and -2, are
             // copied to the output with nothing after them. The 13 in the header is the number of
             // doubles a point, 12 bins and one contrast.
             writeInputs(2, regionRecord(7, kRectangle, 3) + emptyRegionRecord(8, -2));
         },
         gradient + "numRegions: 2\n", 0, true,
         int32Bytes(2) + int32Bytes(13) + rectangleOutput() + int32Bytes(8) + int32Bytes(-2)},
        {"NoRegions", [](const TempDir&) { writeInputs(0, ""); }, gradient + "numRegions: 0\n", 0,
         true, int32Bytes(0) + int32Bytes(13)},
        {"MissingImage", [](const TempDir&) { writeFile(kRegionPath, int32Bytes(0)); },
         "Cannot open file " + kImagePath + " for reading\n", 255, false, std::nullopt},
        {"ImageThatIsNoImage",
         [](const TempDir&) {
             writeFile(kImagePath, "not a picture");
             writeFile(kRegionPath, int32Bytes(0));
         },
         "Cannot read file " + kImagePath + " as an image\n", 255, false, std::nullopt},
        {"CutPng",
         [cutPng](const TempDir&) {
             writeFile(kImagePath, cutPng);
             writeFile(kRegionPath, int32Bytes(0));
         },
         "Cannot read file " + kImagePath + " as an image\n", 255, false, std::nullopt},
        {"GradientImageNotWritable",
         [](const TempDir& work) {
             // A directory already bearing the output's name makes opening fail, after the
             // gradient line has been printed.
             writeInputs(0, "");
             fs::create_directory(work.file("gradientMag.png"));
         },
         gradient + "Cannot open file gradientMag.png for writing\n", 255, false, std::nullopt},
        {"GradientImageOnAFullDisk",
         [](const TempDir& work) {
             // /dev/full can be opened but refuses the data, so the message says "write" where the
             // row above says "open". The link leads to a device, not a regular file, hence
             // gradientWritten is false.
             writeInputs(0, "");
             fs::create_symlink("/dev/full", work.file("gradientMag.png"));
         },
         gradient + "Cannot write file gradientMag.png\n", 255, false, std::nullopt},
        {"MissingRegionFile", [](const TempDir&) { writePng(kImagePath, contrastTestImage()); },
         gradient + "Cannot open file " + kRegionPath + " for reading\n", 255, true, std::nullopt},
        {"DescriptorFileNotCreatable",
         [](const TempDir&) {
             // The console has no numRegions line although the region file is good: the descriptor
             // file is created before the count is read.
             writeInputs(0, "");
             fs::create_directory(kDescriptorPath);
         },
         gradient + "Cannot open file " + kDescriptorPath + " for writing\n", 255, true,
         std::nullopt},
        {"CutRegionFile",
         [](const TempDir&) {
             // Region 2 announces 3 points, 24 bytes, and the file ends there. Region 1 is still
             // in the descriptor file, and nothing of region 2 is, not even its first int32.
             writeInputs(2, regionRecord(7, kRectangle) + int32Bytes(5) + int32Bytes(3));
         },
         gradient + "numRegions: 2\nRegion file " + kRegionPath + ", region 2 of 2: ", 255, true,
         int32Bytes(2) + int32Bytes(13) + rectangleOutput(), true},
        {"PointOutsideTheImage",
         [](const TempDir&) {
             // The image is 4 pixels wide, so x runs from 0 to 3 and 4 is the first value outside;
             // y = 1 is inside. The region's good first point is not written either.
             writeInputs(2, regionRecord(7, kRectangle) + regionRecord(5, {{0, 0}, {4, 1}}));
         },
         gradient + "numRegions: 2\nRegion file " + kRegionPath +
             ", region 2 of 2: its point at index 1, (4, 1), lies outside the image " + kImagePath +
             " of 4 x 3 pixels\n",
         255, true, int32Bytes(2) + int32Bytes(13) + rectangleOutput()},
        {"EmptyImage",
         [](const TempDir&) {
             writeFile(kImagePath, "");
             writeFile(kRegionPath, int32Bytes(0));
         },
         "Cannot read file " + kImagePath + " as an image\n", 255, false, std::nullopt},
        {"ImageOfBinaryGarbage",
         [](const TempDir&) {
             // The length of 18 is needed because the bytes include zeros, at the first of which a
             // plain C string would end.
             writeFile(kImagePath, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xff", 18));
             writeFile(kRegionPath, int32Bytes(0));
         },
         "Cannot read file " + kImagePath + " as an image\n", 255, false, std::nullopt},
        {"DirectoryAsImage",
         [](const TempDir&) {
             fs::create_directory(kImagePath);
             writeFile(kRegionPath, int32Bytes(0));
         },
         "Cannot open file " + kImagePath + " for reading\n", 255, false, std::nullopt},
        {"UnreadableImage",
         [](const TempDir&) {
             // The last two values of this row are readerDetailFollows and skipAsRoot; the false
             // is there only to reach the second.
             writeInputs(0, "");
             fs::permissions(kImagePath, fs::perms::none);
         },
         "Cannot open file " + kImagePath + " for reading\n", 255, false, std::nullopt, false,
         true},
        {"EmptyRegionFile",
         [](const TempDir&) {
             writePng(kImagePath, contrastTestImage());
             // The descriptor file is expected to exist and be empty: it is created before the
             // count is read, and its header is written only after.
             writeFile(kRegionPath, "");
         },
         gradient + "Region file " + kRegionPath +
             ": its numRegions is missing (0 bytes remain where 4 are needed)\n",
         255, true, ""},
        {"RegionFileOfBinaryGarbage",
         [](const TempDir&) {
             writePng(kImagePath, contrastTestImage());
             // Read as little-endian int32s, the first four bytes 89 50 4E 47 are 0x474E5089 =
             // 1196314761 regions. The third field, 00 00 00 0D, is 0x0D000000 = 218103808 points
             // of 8 bytes each, and just the 4 bytes "IHDR" remain.
             writeFile(kRegionPath, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
         },
         gradient + "numRegions: 1196314761\nRegion file " + kRegionPath +
             ", region 1 of 1196314761: pointCount 218103808 needs 1744830464 bytes of points, "
             "but only 4 remain\n",
         255, true, int32Bytes(1196314761) + int32Bytes(13)},
        {"MaximalRegionCountInATinyFile", [](const TempDir&) { writeInputs(2147483647, "ab"); },
         gradient + "numRegions: 2147483647\nRegion file " + kRegionPath +
             ", region 1 of 2147483647: the file ends before this region's record\n",
         255, true, int32Bytes(2147483647) + int32Bytes(13)},
        {"MaximalPointCountInATinyFile",
         [](const TempDir&) { writeInputs(1, int32Bytes(7) + int32Bytes(2147483647)); },
         gradient + "numRegions: 1\nRegion file " + kRegionPath +
             ", region 1 of 1: pointCount 2147483647 needs 17179869176 bytes of points, but only "
             "0 remain\n",
         255, true, int32Bytes(1) + int32Bytes(13)},
        {"NegativeRegionCount", [](const TempDir&) { writeInputs(-3, "ignored"); },
         gradient + "numRegions: -3\n", 0, true, int32Bytes(-3) + int32Bytes(13)},
        {"DirectoryAsRegionFile",
         [](const TempDir&) {
             writePng(kImagePath, contrastTestImage());
             fs::create_directory(kRegionPath);
         },
         gradient + "Cannot open file " + kRegionPath + " for reading\n", 255, true, std::nullopt},
        {"UnreadableRegionFile",
         [](const TempDir&) {
             writeInputs(0, "");
             fs::permissions(kRegionPath, fs::perms::none);
         },
         gradient + "Cannot open file " + kRegionPath + " for reading\n", 255, true, std::nullopt,
         false, true},
        {"CoordinatesNearTheInt32Limits",
         [](const TempDir&) {
             // Index 1 is the first point outside and the one reported; index 2 lies outside too
             // but is not mentioned. The values must be printed unwrapped.
             writeInputs(1, regionRecord(7, {{0, 0}, {2147483647, -2147483647}, {-2147483648, 2}}));
         },
         gradient + "numRegions: 1\nRegion file " + kRegionPath +
             ", region 1 of 1: its point at index 1, (2147483647, -2147483647), lies outside the "
             "image " +
             kImagePath + " of 4 x 3 pixels\n",
         255, true, int32Bytes(1) + int32Bytes(13)},
        {"FailedWrite",
         [](const TempDir&) {
             // Creating the file succeeds through the link, so the failure shows only after the
             // numRegions line.
             writeInputs(1, regionRecord(7, kRectangle));
             fs::create_symlink("/dev/full", kDescriptorPath);
         },
         gradient + "numRegions: 1\nCannot write file " + kDescriptorPath + "\n", 255, true,
         std::nullopt},
    };
}

// The run starts in the row's folder and may create or replace only its two outputs; everything
// else under the image directory and the working directory stays as it was.
const testing::ProcessLayout kLayout = {
    .executable = DESCRIBE_REGIONS_CONTRAST_IN_BUILD_TREE_EXE,
    .folders = {CONTRAST_TEST_REGION_DIR, CONTRAST_TEST_DESCRIPTOR_DIR},
    .files = {{"other.png", "unrelated"},
              {std::string(CONTRAST_TEST_IMAGE_DIR) + "img1.png", "unrelated"},
              {std::string(CONTRAST_TEST_REGION_DIR) + "img1.region", int32Bytes(0)},
              {std::string(CONTRAST_TEST_DESCRIPTOR_DIR) + "img1.beam_desc", "unrelated"}},
    .outputs = {kDescriptorPath, "gradientMag.png"},
    .alsoWatched = {CONTRAST_TEST_IMAGE_DIR},
    .workingDirectory = ".",
};

// The gradient image the run writes in its working directory, when the row says it does.
void expectGradientImage(const ContrastCase& row, const TempDir& work) {
    const std::string gradientPath = work.file("gradientMag.png");
    // is_regular_file follows links, so the directory and the link to /dev/full that some rows put
    // here count as not written.
    ASSERT_EQ(fs::is_regular_file(gradientPath), row.gradientWritten);
    if (!row.gradientWritten) return;
    // Without IMREAD_UNCHANGED the image would be converted to three channels and the type check
    // below would fail.
    const cv::Mat gradient = cv::imread(gradientPath, cv::IMREAD_UNCHANGED);
    // Type and size are asserted before the loop because at<std::uint8_t> relies on both. cv::Size
    // takes width first, while at takes the row first.
    ASSERT_EQ(gradient.type(), CV_8UC1);
    ASSERT_EQ(gradient.size(), cv::Size(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // PNG is lossless, so the stored magnitudes must match exactly.
            EXPECT_EQ(gradient.at<std::uint8_t>(y, x), contrastTestMagnitude(x, y))
                << "row " << y << ", column " << x;
        }
    }
}

TEST(ContrastProcess, EachCaseInTurn) {
    for (const ContrastCase& row : processCases()) {
        SCOPED_TRACE(row.name);
        // A continue rather than GTEST_SKIP, which would end the test and drop the rows that
        // follow.
        if (row.skipAsRoot && ::geteuid() == 0) continue;  // root reads any file
        // The paths are the same for each row, so leftovers would spoil the next one:
        // DirectoryAsImage leaves a directory where UnreadableImage has to write a PNG, and
        // MissingImage needs the earlier img2.png gone.
        fs::remove_all(CONTRAST_TEST_IMAGE_DIR);
        testing::expectPrintsItsConsoleAndTouchesNothingElse(
            kLayout, row.consoleCase(), [&row](const TempDir& work, const testing::ProcessResult&) {
                expectGradientImage(row, work);
            });
    }
    fs::remove_all(CONTRAST_TEST_IMAGE_DIR);
}

// The installed program keeps the directories it was configured with.
TEST(ContrastProcess, BuiltInDirectoriesAreTheConfiguredOnes) {
    const std::string imagePath = std::string(CONTRAST_BUILT_IN_IMAGE_DIR) + "img2.png";
    // With that image present the run would get past the expected message and go on to the other
    // configured directories.
    if (fs::exists(imagePath)) GTEST_SKIP() << imagePath << " exists on this machine";
    // A layout of its own instead of kLayout: no folders or files are listed, so the test asks for
    // nothing to be set up in the configured directories.
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        {.executable = DESCRIBE_REGIONS_CONTRAST_EXE, .workingDirectory = "."},
        {"NoImage", "", {}, 255, "Cannot open file " + imagePath + " for reading\n"},
        [](const TempDir& work, const testing::ProcessResult&) {
            EXPECT_FALSE(fs::exists(work.file("gradientMag.png")));
        });
}

}  // namespace
}  // namespace salient
