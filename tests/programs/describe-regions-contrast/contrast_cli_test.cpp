// describe-regions-contrast run as a process. Each row names its three directories as arguments,
// inside a folder of its own; the refused argument lists run the same way. Each checks standard
// output, the exit status, an empty error stream, "gradientMag.png" in the working directory, the
// descriptor file byte for byte, and that every other file under the row's folder is left as it
// was. A build of the run for tests, its configured directories inside the build tree, shows the
// form without arguments running from those. Every thread count writes the literal loop's bytes,
// and on a terminal the progress line leaves standard output as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "programs/contrast_run.hpp"
#include "programs/describe-regions-contrast/contrast_test_files.hpp"
#include "support/console_run.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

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

// The files of a row, below its folder, and as its console names them.
const std::string kImageFile = "images/img2.png";
const std::string kRegionFile = "regions/img2.region";
const std::string kDescriptorFile = "descriptors/img2.beam_desc";
const std::string kImagePath = "{dir}/" + kImageFile;
const std::string kRegionPath = "{dir}/" + kRegionFile;
const std::string kDescriptorPath = "{dir}/" + kDescriptorFile;
const std::vector<std::string> kDirectoryArgs = {"{dir}/images/", "{dir}/regions/",
                                                 "{dir}/descriptors/"};

// The rectangle's points each turn a quarter turn at offset 1, the only offset of windowCount 2:
// 1.0 in bin 3. Columns 0 and 1 of the test image give the contrasts 127/255 and 1.0.
const Contour kRectangle = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
std::string rectangleOutput() {
    std::string bytes = int32Bytes(7) + int32Bytes(4);
    for (const salient::Point& p : kRectangle) {
        for (int bin = 0; bin < 12; ++bin) bytes += doubleBytes(bin == 3 ? 1.0 : 0.0);
        bytes += doubleBytes(contrastTestMagnitude(p.x, p.y) / 255.0);
    }
    return bytes + int32Bytes(4) + int32Bytes(0) + int32Bytes(1) + int32Bytes(2) + int32Bytes(3);
}

void writeInputs(const TempDir& work, std::int32_t numRegions, const std::string& records) {
    writePng(work.file(kImageFile), contrastTestImage());
    writeFile(work.file(kRegionFile), int32Bytes(numRegions) + records);
}

// A row of the console table: the whole standard output (or its start, when the reader's detail
// follows), whether "gradientMag.png" is written, and the descriptor file.
struct ContrastCase {
    const char* name;
    std::function<void(const TempDir& work)> arrange;
    std::string out;  // the whole standard output, or its start when readerDetailFollows
    int exitStatus;
    bool gradientWritten;
    std::optional<std::string> descriptorFile;  // none: no regular file there
    bool readerDetailFollows = false;
    bool skipAsRoot = false;                         // permissions do not bind root
    std::vector<std::string> args = kDirectoryArgs;  // argv[1] on

    [[nodiscard]] testing::ConsoleCase consoleCase() const {
        return {.name = name,
                .input = "",
                .args = args,
                .status = exitStatus,
                .console = out,
                .leaves = {{kDescriptorFile, descriptorFile}},
                .prepare = arrange,
                .skipAsRoot = skipAsRoot,
                .consoleContinues = readerDetailFollows};
    }
};

std::vector<ContrastCase> processCases() {
    const std::string gradient = kContrastTestGradientLine;
    std::vector<unsigned char> encoded;
    cv::imencode(".png", contrastTestImage(), encoded);
    const std::string cutPng(encoded.begin(),
                             encoded.begin() + static_cast<long>(encoded.size() / 2));
    // Bytes OpenCV cannot read as an image, beside a region file of no regions: the one line, and
    // neither output written.
    const auto undecodable = [](const char* name, const std::string& bytes) {
        return ContrastCase{.name = name,
                            .arrange =
                                [bytes](const TempDir& work) {
                                    writeFile(work.file(kImageFile), bytes);
                                    writeFile(work.file(kRegionFile), int32Bytes(0));
                                },
                            .out = "Cannot read file " + kImagePath + " as an image\n",
                            .exitStatus = 255,
                            .gradientWritten = false,
                            .descriptorFile = std::nullopt};
    };
    std::vector<ContrastCase> cases = {
        {.name = "Success",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 2, regionRecord(7, kRectangle, 3) + emptyRegionRecord(8, -2));
             },
         .out = gradient + "numRegions: 2\n",
         .exitStatus = 0,
         .gradientWritten = true,
         .descriptorFile =
             int32Bytes(2) + int32Bytes(13) + rectangleOutput() + int32Bytes(8) + int32Bytes(-2)},
        {.name = "NoRegions",
         .arrange = [](const TempDir& work) { writeInputs(work, 0, ""); },
         .out = gradient + "numRegions: 0\n",
         .exitStatus = 0,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(0) + int32Bytes(13)},
        {.name = "MissingImage",
         .arrange = [](const TempDir& work) { writeFile(work.file(kRegionFile), int32Bytes(0)); },
         .out = "Cannot open file " + kImagePath + " for reading\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt},
        undecodable("ImageThatIsNoImage", "not a picture"),
        undecodable("CutPng", cutPng),
        {.name = "GradientImageNotWritable",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 0, "");
                 fs::create_directory(work.file("gradientMag.png"));
             },
         .out = gradient + "Cannot open file gradientMag.png for writing\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt},
        {.name = "GradientImageOnAFullDisk",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 0, "");
                 fs::create_symlink("/dev/full", work.file("gradientMag.png"));
             },
         .out = gradient + "Cannot write file gradientMag.png\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt},
        {.name = "MissingRegionFile",
         .arrange =
             [](const TempDir& work) { writePng(work.file(kImageFile), contrastTestImage()); },
         .out = gradient + "Cannot open file " + kRegionPath + " for reading\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = std::nullopt},
        {.name = "DescriptorFileNotCreatable",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 0, "");
                 fs::create_directory(work.file(kDescriptorFile));
             },
         .out = gradient + "Cannot open file " + kDescriptorPath + " for writing\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = std::nullopt},
        {.name = "CutRegionFile",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 2, regionRecord(7, kRectangle) + int32Bytes(5) + int32Bytes(3));
             },
         .out = gradient + "numRegions: 2\nRegion file " + kRegionPath + ", region 2 of 2: ",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(2) + int32Bytes(13) + rectangleOutput(),
         .readerDetailFollows = true},
        {.name = "PointOutsideTheImage",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 2,
                             regionRecord(7, kRectangle) + regionRecord(5, {{0, 0}, {4, 1}}));
             },
         .out = gradient + "numRegions: 2\nRegion file " + kRegionPath +
                ", region 2 of 2: its point at index 1, (4, 1), lies outside the image " +
                kImagePath + " of 4 x 3 pixels\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(2) + int32Bytes(13) + rectangleOutput()},
        undecodable("EmptyImage", ""),
        undecodable("ImageOfBinaryGarbage",
                    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xff", 18)),
        {.name = "DirectoryAsImage",
         .arrange =
             [](const TempDir& work) {
                 fs::create_directory(work.file(kImageFile));
                 writeFile(work.file(kRegionFile), int32Bytes(0));
             },
         .out = "Cannot open file " + kImagePath + " for reading\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt},
        {.name = "UnreadableImage",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 0, "");
                 fs::permissions(work.file(kImageFile), fs::perms::none);
             },
         .out = "Cannot open file " + kImagePath + " for reading\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt,
         .skipAsRoot = true},
        {.name = "EmptyRegionFile",
         .arrange =
             [](const TempDir& work) {
                 writePng(work.file(kImageFile), contrastTestImage());
                 writeFile(work.file(kRegionFile), "");
             },
         .out = gradient + "Region file " + kRegionPath +
                ": its numRegions is missing (0 bytes remain where 4 are needed)\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = ""},
        {.name = "RegionFileOfBinaryGarbage",
         .arrange =
             [](const TempDir& work) {
                 writePng(work.file(kImageFile), contrastTestImage());
                 writeFile(work.file(kRegionFile),
                           std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
             },
         .out = gradient + "numRegions: 1196314761\nRegion file " + kRegionPath +
                ", region 1 of 1196314761: pointCount 218103808 needs 1744830464 bytes of points, "
                "but only 4 remain\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(1196314761) + int32Bytes(13)},
        {.name = "MaximalRegionCountInATinyFile",
         .arrange = [](const TempDir& work) { writeInputs(work, 2147483647, "ab"); },
         .out = gradient + "numRegions: 2147483647\nRegion file " + kRegionPath +
                ", region 1 of 2147483647: the file ends before this region's record\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(2147483647) + int32Bytes(13)},
        {.name = "MaximalPointCountInATinyFile",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 1, int32Bytes(7) + int32Bytes(2147483647));
             },
         .out =
             gradient + "numRegions: 1\nRegion file " + kRegionPath +
             ", region 1 of 1: pointCount 2147483647 needs 17179869176 bytes of points, but only "
             "0 remain\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(1) + int32Bytes(13)},
        {.name = "NegativeRegionCount",
         .arrange = [](const TempDir& work) { writeInputs(work, -3, "ignored"); },
         .out = gradient + "numRegions: -3\n",
         .exitStatus = 0,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(-3) + int32Bytes(13)},
        {.name = "DirectoryAsRegionFile",
         .arrange =
             [](const TempDir& work) {
                 writePng(work.file(kImageFile), contrastTestImage());
                 fs::create_directory(work.file(kRegionFile));
             },
         .out = gradient + "Cannot open file " + kRegionPath + " for reading\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = std::nullopt},
        {.name = "UnreadableRegionFile",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 0, "");
                 fs::permissions(work.file(kRegionFile), fs::perms::none);
             },
         .out = gradient + "Cannot open file " + kRegionPath + " for reading\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = std::nullopt,
         .skipAsRoot = true},
        {.name = "CoordinatesNearTheInt32Limits",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(
                     work, 1,
                     regionRecord(7, {{0, 0}, {2147483647, -2147483647}, {-2147483648, 2}}));
             },
         .out =
             gradient + "numRegions: 1\nRegion file " + kRegionPath +
             ", region 1 of 1: its point at index 1, (2147483647, -2147483647), lies outside the "
             "image " +
             kImagePath + " of 4 x 3 pixels\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(1) + int32Bytes(13)},
        {.name = "FailedWrite",
         .arrange =
             [](const TempDir& work) {
                 writeInputs(work, 1, regionRecord(7, kRectangle));
                 fs::create_symlink("/dev/full", work.file(kDescriptorFile));
             },
         .out = gradient + "numRegions: 1\nCannot write file " + kDescriptorPath + "\n",
         .exitStatus = 255,
         .gradientWritten = true,
         .descriptorFile = std::nullopt},
        // A directory without its closing "/" gets one; a relative one is taken from the working
        // directory, and the console names a file as the run reaches it.
        {.name = "DirectoriesWithoutTheirSlash",
         .arrange =
             [](const TempDir& work) { writeInputs(work, 1, regionRecord(7, kRectangle, 3)); },
         .out = gradient + "numRegions: 1\n",
         .exitStatus = 0,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(1) + int32Bytes(13) + rectangleOutput(),
         .args = {"{dir}/images", "{dir}/regions", "{dir}/descriptors"}},
        {.name = "RelativeDirectories",
         .arrange =
             [](const TempDir& work) { writeInputs(work, 1, regionRecord(7, kRectangle, 3)); },
         .out = gradient + "numRegions: 1\n",
         .exitStatus = 0,
         .gradientWritten = true,
         .descriptorFile = int32Bytes(1) + int32Bytes(13) + rectangleOutput(),
         .args = {"images", "./regions/", "descriptors"}},
        {.name = "RelativeDirectoryNamedAsGiven",
         .arrange = [](const TempDir& work) { writeFile(work.file(kRegionFile), int32Bytes(0)); },
         .out = "Cannot open file images/img2.png for reading\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt,
         .args = {"images", "regions", "descriptors"}},
        // Refused before anything is read: the inputs are there, and nothing is written.
        {.name = "OneArgument",
         .arrange = [](const TempDir& work) { writeInputs(work, 0, ""); },
         .out = std::string(kContrastUsageLine) + "\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt,
         .args = {"{dir}/images/"}},
        {.name = "TwoArguments",
         .arrange = [](const TempDir& work) { writeInputs(work, 0, ""); },
         .out = std::string(kContrastUsageLine) + "\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt,
         .args = {"{dir}/images/", "{dir}/regions/"}},
        {.name = "FourArguments",
         .arrange = [](const TempDir& work) { writeInputs(work, 0, ""); },
         .out = std::string(kContrastUsageLine) + "\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt,
         .args = {"{dir}/images/", "{dir}/regions/", "{dir}/descriptors/", "{dir}/descriptors/"}},
        // An empty directory would otherwise put the descriptor file in the root directory.
        {.name = "EmptyDescriptorDirectory",
         .arrange = [](const TempDir& work) { writeInputs(work, 0, ""); },
         .out = "Empty argument for descriptorDirectory: give . for the current directory\n",
         .exitStatus = 255,
         .gradientWritten = false,
         .descriptorFile = std::nullopt,
         .args = {"{dir}/images/", "{dir}/regions/", ""}},
    };

    // The cut region file at several thread counts: the same line after the same whole record.
    const ContrastCase cut = *std::find_if(cases.begin(), cases.end(), [](const ContrastCase& c) {
        return std::string(c.name) == "CutRegionFile";
    });
    for (const auto& [name, threads] :
         std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"CutRegionFileOnOneThread", {"--threads", "1"}},
             {"CutRegionFileOnThreeThreads", {"--threads=3"}},
             {"CutRegionFileOnEightThreads", {"--threads", "8"}}}) {
        ContrastCase row = cut;
        row.name = name;
        row.args.insert(row.args.end(), threads.begin(), threads.end());
        cases.push_back(row);
    }

    // A --threads that is no whole number of at least 1, before, between or after the
    // directories: refused before anything is read or written, whatever the directories.
    const auto threadsRefused = [](const char* name, std::vector<std::string> args,
                                   const std::string& given) {
        return ContrastCase{
            .name = name,
            .arrange =
                [](const TempDir& work) { writeInputs(work, 1, regionRecord(7, kRectangle, 3)); },
            .out = "--threads needs a whole number of at least 1 (got " + given + ")\n",
            .exitStatus = 255,
            .gradientWritten = false,
            .descriptorFile = std::nullopt,
            .args = std::move(args)};
    };
    const auto after = [](std::vector<std::string> option) {
        std::vector<std::string> args = kDirectoryArgs;
        args.insert(args.end(), option.begin(), option.end());
        return args;
    };
    for (ContrastCase row : {
             threadsRefused("ThreadsZero", after({"--threads", "0"}), "0"),
             threadsRefused("ThreadsNegative", after({"--threads", "-1"}), "-1"),
             threadsRefused("ThreadsLetters", after({"--threads", "abc"}), "abc"),
             threadsRefused("ThreadsEmpty", after({"--threads", ""}), ""),
             threadsRefused("ThreadsEmptyInTheEqualsForm", after({"--threads="}), ""),
             threadsRefused("ThreadsFraction", after({"--threads=1.5"}), "1.5"),
             threadsRefused("ThreadsBeyondInt32", after({"--threads", "99999999999"}),
                            "99999999999"),
             threadsRefused("ThreadsPlusSign", after({"--threads", "+4"}), "+4"),
             threadsRefused("ThreadsLeadingBlank", after({"--threads", " 4"}), " 4"),
             threadsRefused("ThreadsMissingValue", after({"--threads"}), ""),
             threadsRefused("ThreadsZeroFirst", {"--threads=0", "{dir}/images/"}, "0"),
             threadsRefused(
                 "ThreadsLettersBetween",
                 {"{dir}/images/", "--threads", "x", "{dir}/regions/", "{dir}/descriptors/"}, "x"),
         }) {
        cases.push_back(std::move(row));
    }
    return cases;
}

void PrintTo(const ContrastCase& row, std::ostream* os) { *os << row.name; }

// The run starts in the row's folder and may create or replace only its two outputs; everything
// else under that folder stays as it was.
const testing::ProcessLayout kLayout = {
    .executable = DESCRIBE_REGIONS_CONTRAST_EXE,
    .folders = {"images", "regions", "descriptors"},
    .files = {{"other.png", "unrelated"},
              {"images/img1.png", "unrelated"},
              {"regions/img1.region", int32Bytes(0)},
              {"descriptors/img1.beam_desc", "unrelated"}},
    .outputs = {kDescriptorFile, "gradientMag.png"},
    .workingDirectory = ".",
};

// The gradient image the run writes in its working directory, when it does.
void expectGradientImage(bool written, const TempDir& work) {
    const std::string gradientPath = work.file("gradientMag.png");
    ASSERT_EQ(fs::is_regular_file(gradientPath), written);
    if (!written) return;
    const cv::Mat gradient = cv::imread(gradientPath, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(gradient.type(), CV_8UC1);
    ASSERT_EQ(gradient.size(), cv::Size(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(gradient.at<std::uint8_t>(y, x), contrastTestMagnitude(x, y))
                << "row " << y << ", column " << x;
        }
    }
}

class ContrastProcess : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ContrastProcess, PrintsItsConsoleAndLeavesItsFiles) {
    const ContrastCase& row = GetParam();
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, row.consoleCase(), [&row](const TempDir& work, const testing::ProcessResult&) {
            expectGradientImage(row.gradientWritten, work);
        });
}

INSTANTIATE_TEST_SUITE_P(Each, ContrastProcess, ::testing::ValuesIn(processCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// An output that is one of the run's other files under another name (a link, or a hard link) is
// refused once it is opened, before anything in it changes: the image and the region file keep
// their bytes (every file but the outputs is compared), and so does a descriptor file that
// gradientMag.png is a link to.
std::vector<testing::ConsoleCase> sameFileCases() {
    const std::string gradient = kContrastTestGradientLine;
    const auto row = [](const char* name, std::function<void(const TempDir&)> link, std::string out,
                        std::optional<std::string> descriptorFile) {
        return testing::ConsoleCase{.name = name,
                                    .input = "",
                                    .args = kDirectoryArgs,
                                    .status = 255,
                                    .console = std::move(out),
                                    .leaves = {{kDescriptorFile, std::move(descriptorFile)}},
                                    .prepare = [link](const TempDir& work) {
                                        writeInputs(work, 0, "");
                                        link(work);
                                    }};
    };
    return {
        row(
            "GradientImageIsTheImage",
            [](const TempDir& work) {
                fs::create_symlink(kImageFile, work.file("gradientMag.png"));
            },
            gradient + "Cannot open file gradientMag.png for writing: it is the image " +
                kImagePath + "\n",
            std::nullopt),
        row(
            "GradientImageIsTheRegionFile",
            [](const TempDir& work) {
                fs::create_symlink(kRegionFile, work.file("gradientMag.png"));
            },
            gradient + "Cannot open file gradientMag.png for writing: it is the region file " +
                kRegionPath + "\n",
            std::nullopt),
        row(
            "GradientImageIsTheDescriptorFile",
            [](const TempDir& work) {
                writeFile(work.file(kDescriptorFile), "unrelated");
                fs::create_hard_link(work.file(kDescriptorFile), work.file("gradientMag.png"));
            },
            gradient + "Cannot open file gradientMag.png for writing: it is the descriptor file " +
                kDescriptorPath + "\n",
            "unrelated"),
    };
}

class ContrastSameFile : public ::testing::TestWithParam<testing::ConsoleCase> {};

TEST_P(ContrastSameFile, IsRefusedAndNothingIsWritten) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(kLayout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Each, ContrastSameFile, ::testing::ValuesIn(sameFileCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// The descriptor file that is the image under another name: refused as the region file is, after
// gradientMag.png is written, and the image keeps its bytes.
TEST(ContrastSameFile, DescriptorFileThatIsTheImageIsRefused) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout,
        {.name = "DescriptorFileIsTheImage",
         .input = "",
         .args = kDirectoryArgs,
         .status = 255,
         .console = std::string(kContrastTestGradientLine) + "Cannot open file " + kDescriptorPath +
                    " for writing: it is the image " + kImagePath + "\n",
         .prepare =
             [](const TempDir& work) {
                 writeInputs(work, 0, "");
                 fs::create_symlink("../" + kImageFile, work.file(kDescriptorFile));
             }},
        [](const TempDir& work, const testing::ProcessResult&) {
            expectGradientImage(true, work);
        });
}

// Without directories the run uses the ones it was built with: here a build whose directories lie
// in the build tree, the only test that uses them; with no argument at all, and with --threads
// alone.
TEST(ContrastProcessWithoutArguments, RunsFromTheConfiguredDirectories) {
    const std::string descriptorPath = std::string(CONTRAST_TEST_DESCRIPTOR_DIR) + "img2.beam_desc";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--threads", "4"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        fs::remove_all(CONTRAST_TEST_IMAGE_DIR);
        fs::create_directories(CONTRAST_TEST_REGION_DIR);
        fs::create_directories(CONTRAST_TEST_DESCRIPTOR_DIR);
        writeFile(std::string(CONTRAST_TEST_IMAGE_DIR) + "img1.png", "unrelated");
        testing::expectPrintsItsConsoleAndTouchesNothingElse(
            {.executable = DESCRIBE_REGIONS_CONTRAST_IN_BUILD_TREE_EXE,
             .outputs = {descriptorPath, "gradientMag.png"},
             .alsoWatched = {CONTRAST_TEST_IMAGE_DIR},
             .workingDirectory = "."},
            {.name = "NoDirectories",
             .input = "",
             .args = args,
             .status = 0,
             .console = std::string(kContrastTestGradientLine) + "numRegions: 1\n",
             .leaves = {{descriptorPath, int32Bytes(1) + int32Bytes(13) + rectangleOutput()}},
             .prepare =
                 [](const TempDir&) {
                     writePng(std::string(CONTRAST_TEST_IMAGE_DIR) + "img2.png",
                              contrastTestImage());
                     writeFile(std::string(CONTRAST_TEST_REGION_DIR) + "img2.region",
                               int32Bytes(1) + regionRecord(7, kRectangle, 3));
                 }},
            [](const TempDir& work, const testing::ProcessResult&) {
                expectGradientImage(true, work);
            });
    }
    fs::remove_all(CONTRAST_TEST_IMAGE_DIR);
}

// The installed program keeps the directories it was configured with.
TEST(ContrastProcessWithoutArguments, BuiltInDirectoriesAreTheConfiguredOnes) {
    const std::string imagePath = std::string(CONTRAST_BUILT_IN_IMAGE_DIR) + "img2.png";
    if (fs::exists(imagePath)) GTEST_SKIP() << imagePath << " exists on this machine";
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        {.executable = DESCRIBE_REGIONS_CONTRAST_EXE, .workingDirectory = "."},
        {"NoImage", "", {}, 255, "Cannot open file " + imagePath + " for reading\n"},
        [](const TempDir& work, const testing::ProcessResult&) {
            EXPECT_FALSE(fs::exists(work.file("gradientMag.png")));
        });
}

// ---- Threads ------------------------------------------------------------------------------------

// 400 x 400 pixels of noise, so that every point has a contrast of its own.
cv::Mat noiseImage() {
    cv::Mat image(400, 400, CV_8UC1);
    cv::RNG(11).fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// Inside the noise image: three laps of a blob (about 3,300 points, which the pool splits into
// blocks), a rectangle, a region of no points, one of one point, and a blob of about 600; then,
// when `cutLast`, a region that announces more points than the file holds.
std::string threadsRegionFile(bool cutLast) {
    const Contour lap = testing::walkBlob({.radius = 170.0, .samples = 3000, .centre = 200.0});
    Contour laps;
    for (int k = 0; k < 3; ++k) laps.insert(laps.end(), lap.begin(), lap.end());
    const Contour small = testing::walkBlob({.radius = 90.0, .samples = 1000, .centre = 200.0});
    std::string bytes = int32Bytes(cutLast ? 6 : 5) + regionRecord(1, laps) +
                        regionRecord(2, kRectangle) + emptyRegionRecord(3, 0) +
                        regionRecord(4, {{7, 9}}) + regionRecord(5, small);
    if (cutLast) bytes += int32Bytes(6) + int32Bytes(4000) + int32Bytes(1);
    return bytes;
}

// The run in-process with the literal loop on one thread, in a folder of its own laid out as a
// row's: its status, console (the folder given back as {dir}), descriptor file and gradient image.
struct LiteralRun {
    int status = 0;
    std::string console;
    std::string descriptor;
    std::string gradient;
};
LiteralRun literalRunOf(const std::string& regionBytes) {
    const TempDir work;
    fs::create_directories(work.file("images"));
    fs::create_directories(work.file("regions"));
    fs::create_directories(work.file("descriptors"));
    writePng(work.file(kImageFile), noiseImage());
    writeFile(work.file(kRegionFile), regionBytes);
    const fs::path previous = fs::current_path();
    fs::current_path(work.path());  // gradientMag.png goes to the working directory
    std::istringstream input("x");
    std::ostringstream console;
    LiteralRun run;
    run.status = runContrastDescription(
        {work.file("images/"), work.file("regions/"), work.file("descriptors/")},
        kDefaultMaxImagePixels, input, console,
        {.threads = 1, .kernel = DescriptorKernel::kLiteral});
    fs::current_path(previous);
    run.console = testing::replaceAll(console.str(), {{work.path().string(), "{dir}"}});
    run.descriptor = testing::readFile(work.file(kDescriptorFile));
    run.gradient = testing::readFile(work.file("gradientMag.png"));
    return run;
}

// Every thread count, with --threads before, between and after the directories, and --threads=N:
// the console, status, descriptor file and gradient image of the literal loop, byte for byte.
TEST(ContrastProcessThreads, EveryCountWritesTheLiteralLoopsBytes) {
    const std::vector<std::vector<std::string>> argLists = {
        kDirectoryArgs,
        {"{dir}/images/", "{dir}/regions/", "{dir}/descriptors/", "--threads", "1"},
        {"{dir}/images/", "{dir}/regions/", "{dir}/descriptors/", "--threads", "2"},
        {"{dir}/images/", "{dir}/regions/", "{dir}/descriptors/", "--threads", "3"},
        {"{dir}/images/", "{dir}/regions/", "{dir}/descriptors/", "--threads", "8"},
        {"{dir}/images/", "{dir}/regions/", "{dir}/descriptors/", "--threads=4"},
        {"--threads", "5", "{dir}/images/", "{dir}/regions/", "{dir}/descriptors/"},
        {"{dir}/images/", "--threads=6", "{dir}/regions/", "{dir}/descriptors/"},
        {"{dir}/images/", "{dir}/regions/", "--threads", "7", "{dir}/descriptors/"},
    };
    for (const bool cutLast : {false, true}) {
        const std::string regionBytes = threadsRegionFile(cutLast);
        const LiteralRun literal = literalRunOf(regionBytes);
        ASSERT_EQ(literal.status, cutLast ? -1 : 0) << literal.console;
        ASSERT_GT(literal.descriptor.size(), std::size_t{104 * 3000});
        for (const std::vector<std::string>& args : argLists) {
            SCOPED_TRACE(::testing::PrintToString(args) + (cutLast ? " cut" : ""));
            testing::expectPrintsItsConsoleAndTouchesNothingElse(
                kLayout, {.name = "Threads",
                          .input = "",
                          .args = args,
                          .status = cutLast ? 255 : 0,
                          .console = literal.console,
                          .leaves = {{kDescriptorFile, literal.descriptor},
                                     {"gradientMag.png", literal.gradient}},
                          .prepare = [&regionBytes](const TempDir& work) {
                              writePng(work.file(kImageFile), noiseImage());
                              writeFile(work.file(kRegionFile), regionBytes);
                          }});
        }
    }
}

// With standard error on a terminal the run draws its progress line there and takes it off at
// the end, whether it succeeds or stops at a cut region; standard output, the descriptor file and
// the gradient image are those of a run without a terminal, whose standard error stays empty.
TEST(ContrastProcessTerminal, ProgressLineOnTheTerminalLeavesTheConsoleAsItIs) {
    for (const bool cutLast : {false, true}) {
        SCOPED_TRACE(cutLast ? "cut" : "whole");
        const TempDir work;
        for (const char* folder : {"images", "regions", "descriptors"}) {
            fs::create_directories(work.file(folder));
        }
        writePng(work.file(kImageFile), noiseImage());
        writeFile(work.file(kRegionFile), threadsRegionFile(cutLast));
        const std::vector<std::string> args = {work.file("images"), work.file("regions"),
                                               work.file("descriptors"), "--threads=3"};
        testing::ProcessOptions options;
        options.workingDirectory = work.path().string();
        const testing::ProcessResult plain =
            testing::runProcess(DESCRIBE_REGIONS_CONTRAST_EXE, args, options);
        EXPECT_EQ(plain.err, "");
        const std::string plainDescriptor = testing::readFile(work.file(kDescriptorFile));
        const std::string plainGradient = testing::readFile(work.file("gradientMag.png"));

        const testing::ProcessResult shown =
            testing::runProcessWithTerminalError(DESCRIBE_REGIONS_CONTRAST_EXE, args, options);
        EXPECT_EQ(shown.signal, 0);
        EXPECT_EQ(shown.exitStatus, plain.exitStatus);
        EXPECT_EQ(shown.out, plain.out);
        EXPECT_TRUE(testing::readFile(work.file(kDescriptorFile)) == plainDescriptor);
        EXPECT_TRUE(testing::readFile(work.file("gradientMag.png")) == plainGradient);

        const testing::ProgressOutput progress = testing::splitProgressOutput(shown.err);
        EXPECT_EQ(progress.fault, "") << shown.err;
        EXPECT_EQ(progress.console, "") << shown.err;
        ASSERT_FALSE(progress.drawn.empty()) << shown.err;
        EXPECT_EQ(progress.drawn.front(),
                  "0 of " + std::string(cutLast ? "6" : "5") + " regions, 0 points");
        EXPECT_TRUE(shown.err.ends_with("\r\033[K")) << shown.err;
    }
}

}  // namespace
}  // namespace salient
