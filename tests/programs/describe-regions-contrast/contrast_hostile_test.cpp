// describe-regions-contrast run as a process where the world works against it: closed standard
// streams, a console whose reader has gone, a FIFO where the image should be, an image over the
// build's pixel limit, a file-size limit that stops gradientMag.png, and a memory limit below what
// a region or an image needs. Each row names its directories as arguments, inside a folder of its
// own, on a build of the run for tests: pixel limit 1,000,000, and the default 2^28 for the memory
// rows.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "programs/describe-regions-contrast/contrast_test_files.hpp"
#include "support/process_case.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

namespace fs = std::filesystem;
using testing::contrastTestImage;
using testing::emptyRegionRecord;
using testing::int32Bytes;
using testing::ProcessCase;
using testing::ProcessConditions;
using testing::readFile;
using testing::regionRecord;
using testing::TempDir;
using testing::under;
using testing::writeFile;
using testing::writePng;

const Contour kRectangle = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};

// Where a row's files lie: the image and descriptor directories in the row's folder, the region
// directory there too unless `regionDir` is absolute (a test's folder outside the row's).
struct ContrastFiles {
    std::string regionDir = "regions/";
    [[nodiscard]] static std::string image(const TempDir& work) {
        return work.file("images/img2.png");
    }
    [[nodiscard]] std::string region(const TempDir& work) const {
        return work.file(regionDir + "img2.region");
    }
    [[nodiscard]] static std::string descriptor(const TempDir& work) {
        return work.file("descriptors/img2.beam_desc");
    }
    // The image file as the console names it.
    static constexpr const char* kImageLine = "{dir}/images/img2.png";
    [[nodiscard]] std::vector<std::string> args() const {
        return {"{dir}/images/",
                fs::path(regionDir).is_absolute() ? regionDir : "{dir}/" + regionDir,
                "{dir}/descriptors/"};
    }

    // The run may create or replace only its two outputs; everything else under the row's folder
    // stays as it was.
    [[nodiscard]] testing::ProcessLayout layout(const std::string& executable) const {
        return {
            .executable = executable,
            .folders = {"images", regionDir, "descriptors"},
            .files = {{"images/img1.png", "unrelated"}},
            .outputs = {"descriptors/img2.beam_desc", "gradientMag.png"},
            .workingDirectory = ".",
        };
    }
};

// A row and what else it must leave: `check` sees the working directory once the run is over.
struct HostileRow {
    ProcessCase row;
    std::function<void(const TempDir& work)> check = nullptr;
};

// The data files of one run, to compare a run in a hostile world with a normal one.
struct DataFiles {
    std::optional<std::string> gradient;
    std::optional<std::string> descriptor;
};
DataFiles dataFilesOf(const TempDir& work) {
    DataFiles data;
    const std::string gradient = work.file("gradientMag.png");
    if (fs::is_regular_file(gradient)) data.gradient = readFile(gradient);
    const std::string descriptor = ContrastFiles::descriptor(work);
    if (fs::is_regular_file(descriptor)) data.descriptor = readFile(descriptor);
    return data;
}

// The rows in order, each in a folder of its own, with the files' directories as its arguments,
// then `more`.
void runEachInTurn(const ContrastFiles& files, const std::string& executable,
                   const std::vector<HostileRow>& rows, const std::vector<std::string>& more = {}) {
    const testing::ProcessLayout layout = files.layout(executable);
    for (const HostileRow& hostile : rows) {
        SCOPED_TRACE(hostile.row.name);
        ProcessCase row = hostile.row;
        row.args = files.args();
        row.args.insert(row.args.end(), more.begin(), more.end());
        testing::expectEndsWithItsLineAndTouchesNothingElse(
            layout, row, [&](const TempDir& work, const testing::ProcessResult&) {
                if (hostile.check) hostile.check(work);
            });
    }
}

// 300 x 300 pixels of noise, whose gradientMag.png takes tens of kilobytes.
cv::Mat noiseImage() {
    cv::Mat image(300, 300, CV_8UC1);
    cv::RNG(7).fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

TEST(ContrastHostile, EachRowInTurn) {
    const ContrastFiles f;
    const auto writeInputs = [f](const TempDir& work) {
        writePng(f.image(work), contrastTestImage());
        writeFile(f.region(work),
                  int32Bytes(2) + regionRecord(7, kRectangle, 3) + emptyRegionRecord(8, -2));
    };
    const ProcessCase normal{.name = "Normal",
                             .input = "",
                             .args = {},
                             .status = 0,
                             .lastLine = "numRegions: 2",
                             .prepare = [writeInputs](const TempDir& work) { writeInputs(work); }};
    // What the normal run writes, which a run without a console must write byte for byte too.
    DataFiles expected;
    const auto sameAsNormal = [f, &expected](const TempDir& work) {
        const DataFiles data = dataFilesOf(work);
        ASSERT_TRUE(expected.gradient && expected.descriptor) << "the normal row runs first";
        EXPECT_EQ(data.gradient, expected.gradient);
        EXPECT_EQ(data.descriptor, expected.descriptor);
    };
    ProcessCase silent = normal;
    silent.lastLine = "";  // nothing reaches the test: the console is /dev/null or gone

    ProcessCase missingRegionFile = silent;
    missingRegionFile.status = 255;
    missingRegionFile.prepare = [f](const TempDir& work) {
        writePng(f.image(work), contrastTestImage());
    };

    const auto imageOf = [f](int cols, int rows) {
        return [f, cols, rows](const TempDir& work) {
            writePng(f.image(work), cv::Mat(rows, cols, CV_8UC1, cv::Scalar(40)));
            writeFile(f.region(work), int32Bytes(0));
        };
    };
    const auto nothingWritten = [f](const TempDir& work) {
        EXPECT_FALSE(fs::exists(work.file("gradientMag.png")));
        EXPECT_FALSE(fs::exists(f.descriptor(work)));
    };

    const std::vector<HostileRow> rows = {
        {normal, [f, &expected](const TempDir& work) { expected = dataFilesOf(work); }},
        // prepareStandardStreams puts /dev/null on the closed descriptors: the run's files do not
        // take their numbers, and the wait for a character reads the end of /dev/null.
        {under(silent, {.closedDescriptors = {0, 1}}), sameAsNormal},
        {under(silent, {.consoleReaderGone = true}), sameAsNormal},
        {under(missingRegionFile, {.consoleReaderGone = true}),
         [f, &expected](const TempDir& work) {
             EXPECT_EQ(dataFilesOf(work).gradient, expected.gradient);
             EXPECT_FALSE(fs::exists(f.descriptor(work)));
         }},
        {under(missingRegionFile, {.closedDescriptors = {0, 1}}),
         [f, &expected](const TempDir& work) {
             EXPECT_EQ(dataFilesOf(work).gradient, expected.gradient);
             EXPECT_FALSE(fs::exists(f.descriptor(work)));
         }},
        // With no writer the FIFO would block the first open for ever; with one, the first of
        // two opens would take the data and the second block. Nothing opens it.
        {{.name = "FifoAsImage",
          .input = "",
          .args = {},
          .status = 255,
          .lastLine = "Cannot read file " + std::string(ContrastFiles::kImageLine) + " as an image",
          .prepare =
              [f](const TempDir& work) {
                  ASSERT_EQ(::mkfifo(f.image(work).c_str(), 0600), 0);
                  writeFile(f.region(work), int32Bytes(0));
              }},
         nothingWritten},
        {{.name = "ImageOfTheLimit",
          .input = "",
          .args = {},
          .status = 0,
          .lastLine = "numRegions: 0",
          .prepare = imageOf(1000, 1000)}},
        {{.name = "ImageOneRowOverTheLimit",
          .input = "",
          .args = {},
          .status = 255,
          .lastLine = "Image " + std::string(ContrastFiles::kImageLine) +
                      " is 1000 x 1001 pixels, more than the 1000000 this build allows "
                      "(CONTRAST_MAX_PIXELS)",
          .prepare = imageOf(1000, 1001)},
         nothingWritten},
        // The file-size limit cuts gradientMag.png's write short; the run leaves it empty.
        {under({.name = "GradientImageOverTheFileSizeLimit",
                .input = "",
                .args = {},
                .status = 255,
                .lastLine = "Cannot write file gradientMag.png",
                .prepare =
                    [f](const TempDir& work) {
                        writePng(f.image(work), noiseImage());
                        writeFile(f.region(work), int32Bytes(0));
                    }},
               {.limits = {{RLIMIT_FSIZE, 4096}}, .ignoredSignals = {SIGXFSZ}}),
         [f](const TempDir& work) {
             EXPECT_EQ(readFile(work.file("gradientMag.png")), "");
             EXPECT_FALSE(fs::exists(f.descriptor(work)));
         }},
    };
    runEachInTurn(f, DESCRIBE_REGIONS_CONTRAST_IN_BUILD_TREE_EXE, rows);
}

// 256 MiB of address space: enough for the run and OpenCV's libraries (about 190 MiB as measured
// on Debian 12), not for a region of 20,000,000 points, whose contour alone takes 160 MB, nor for
// a 10,000 x 10,000 image, whose colour pixels alone take 300 MB. The first row shows that a small
// run fits. At several thread counts.
constexpr unsigned long long kAddressSpace = 256ULL << 20;

TEST(ContrastHostile, LargeRegionAndLargeImageFailUnderMemoryLimit) {
    // The sparse region file of a hundred and sixty megabytes lies outside the rows' folders, which
    // are read whole before and after each run.
    const TempDir regions;
    const ContrastFiles f{.regionDir = regions.path().string() + "/"};
    const ProcessConditions limited{.limits = {{RLIMIT_AS, kAddressSpace}}};
    constexpr std::int32_t kPoints = 20000000;
    const std::vector<HostileRow> rows = {
        {under({.name = "SmallRun",
                .input = "",
                .args = {},
                .status = 0,
                .lastLine = "numRegions: 1",
                .prepare =
                    [f](const TempDir& work) {
                        writePng(f.image(work), contrastTestImage());
                        writeFile(f.region(work), int32Bytes(1) + regionRecord(7, kRectangle));
                    }},
               limited)},
        // A rectangle, then 20,000,000 points (0, 0): all zero bytes, which a sparse file takes no
        // disk for. The rectangle's record stays in the descriptor file.
        {under({.name = "TwentyMillionPoints",
                .input = "",
                .args = {},
                .status = 255,
                .lastLine = "Not enough memory for the 20000000 points of region 2 of " +
                            f.regionDir + "img2.region",
                .prepare =
                    [f](const TempDir& work) {
                        writePng(f.image(work), contrastTestImage());
                        const std::string start = int32Bytes(2) + regionRecord(7, kRectangle) +
                                                  int32Bytes(8) + int32Bytes(kPoints);
                        writeFile(f.region(work), start);
                        fs::resize_file(f.region(work),
                                        start.size() + std::uintmax_t{8} * kPoints + 4);
                    }},
               limited),
         [f](const TempDir& work) {
             EXPECT_TRUE(fs::is_regular_file(work.file("gradientMag.png")));
             const testing::DescriptorFile written =
                 testing::parseDescriptorFile(readFile(f.descriptor(work)));
             EXPECT_EQ(written.numRegions, 2);
             ASSERT_EQ(written.records.size(), 1u);
             EXPECT_EQ(written.records[0].label, 7);
             EXPECT_EQ(written.error, "record 1 is missing");
         }},
        // Within the pixel limit, and a file of a few hundred kilobytes.
        {under({.name = "TenThousandSquareImage",
                .input = "",
                .args = {},
                .status = 255,
                .lastLine = "Not enough memory for the 10000 x 10000 image " +
                            std::string(ContrastFiles::kImageLine),
                .prepare =
                    [f](const TempDir& work) {
                        writePng(f.image(work), cv::Mat(10000, 10000, CV_8UC1, cv::Scalar(0)));
                        writeFile(f.region(work), int32Bytes(0));
                    }},
               limited),
         [f](const TempDir& work) {
             EXPECT_FALSE(fs::exists(work.file("gradientMag.png")));
             EXPECT_FALSE(fs::exists(f.descriptor(work)));
         }},
    };
    for (const std::vector<std::string>& threads :
         std::vector<std::vector<std::string>>{{}, {"--threads", "1"}, {"--threads=8"}}) {
        SCOPED_TRACE(::testing::PrintToString(threads));
        runEachInTurn(f, DESCRIBE_REGIONS_CONTRAST_MEMORY_EXE, rows, threads);
    }
}

// Threads asked for beyond what the address space holds: a region of a few thousand points at
// 1,024 threads under 400 MB and 300 MB of address space (OpenCV's libraries take about 190 MB)
// gives the bytes of one thread, where the workers once took the address space and the run blamed
// the region.
TEST(ContrastHostile, ManyThreadsUnderMemoryLimitGiveTheBytesOfOne) {
    const ContrastFiles f;
    const Contour blob = testing::walkBlob({.radius = 500.0, .samples = 4000, .centre = 600.0});
    ASSERT_GT(blob.size(), 3000u);
    const auto writeInputs = [f, blob](const TempDir& work) {
        cv::Mat image(1200, 1200, CV_8UC1);
        cv::RNG(3).fill(image, cv::RNG::UNIFORM, 0, 256);
        writePng(f.image(work), image);
        writeFile(f.region(work), int32Bytes(1) + regionRecord(5, blob));
    };
    DataFiles expected;
    const std::vector<HostileRow> one = {
        {{.name = "OneThread",
          .input = "",
          .args = {},
          .status = 0,
          .lastLine = "numRegions: 1",
          .prepare = writeInputs},
         [&expected](const TempDir& work) { expected = dataFilesOf(work); }}};
    runEachInTurn(f, DESCRIBE_REGIONS_CONTRAST_MEMORY_EXE, one, {"--threads", "1"});
    ASSERT_TRUE(expected.descriptor);
    for (const unsigned long long limit : {400000ULL << 10, 300000ULL << 10}) {
        SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
        const std::vector<HostileRow> many = {{under({.name = "ManyThreads",
                                                      .input = "",
                                                      .args = {},
                                                      .status = 0,
                                                      .lastLine = "numRegions: 1",
                                                      .prepare = writeInputs},
                                                     {.limits = {{RLIMIT_AS, limit}}}),
                                               [&expected](const TempDir& work) {
                                                   const DataFiles data = dataFilesOf(work);
                                                   EXPECT_EQ(data.descriptor, expected.descriptor);
                                                   EXPECT_EQ(data.gradient, expected.gradient);
                                               }}};
        runEachInTurn(f, DESCRIBE_REGIONS_CONTRAST_MEMORY_EXE, many, {"--threads=1024"});
    }
}

}  // namespace
}  // namespace salient
