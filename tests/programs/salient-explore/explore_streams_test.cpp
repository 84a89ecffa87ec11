// salient-explore's streams and its picture's file: "-" for the contour and the picture, a picture
// on standard output under any name with every line on standard error, a background streamed from
// its file under a memory limit, and a picture name switched to the contour while runs go on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "explore/png_image.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::ProcessResult;
using testing::TempDir;

const std::string kContour = "12\n0 0 4 1 8 0 12 2 16 0 17 6 16 12 10 11 8 6 6 11 0 12 1 6 ";

// `command` run by bash with standard input from /dev/null.
ProcessResult shell(const std::string& command) {
    return testing::runProcess("/bin/bash", {"-c", command});
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct StandardOutputRow {
    const char* name;
    const char* svgName;  // the --svg argument
    bool pipe;            // standard output a pipe, else a file
};

class SalientExplorePictureOnStandardOutput : public ::testing::TestWithParam<StandardOutputRow> {};

// The picture is a whole SVG document and the run's line is on standard error, so nothing but
// the picture reaches standard output.
TEST_P(SalientExplorePictureOnStandardOutput, HoldsOnlyThePicture) {
    const StandardOutputRow& row = GetParam();
    const TempDir dir;
    testing::writeFile(dir.file("in.txt"), kContour);
    const std::string run = quoted(SALIENT_EXPLORE_EXE) + " " + quoted(dir.file("in.txt")) +
                            " --svg " + row.svgName + " 2> " + quoted(dir.file("err.txt"));
    const std::string picture = quoted(dir.file("picture.svg"));
    const ProcessResult result = shell(
        "set -o pipefail; " + (row.pipe ? run + " | cat > " + picture : run + " > " + picture));
    ASSERT_EQ(0, result.exitStatus) << result.err;
    EXPECT_EQ(std::string(row.svgName) + " written: 8 salient points of 12 at precision 2.5\n",
              testing::readFile(dir.file("err.txt")));
    const ProcessResult lint =
        testing::runProcess("/usr/bin/xmllint", {"--noout", dir.file("picture.svg")});
    EXPECT_EQ(0, lint.exitStatus) << lint.err;
    EXPECT_EQ(0u, testing::readFile(dir.file("picture.svg")).rfind("<?xml", 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExplorePictureOnStandardOutput,
    ::testing::Values(
        StandardOutputRow{.name = "DashToAFile", .svgName = "-", .pipe = false},
        StandardOutputRow{.name = "DashToAPipe", .svgName = "-", .pipe = true},
        StandardOutputRow{.name = "DevStdoutToAFile", .svgName = "/dev/stdout", .pipe = false},
        StandardOutputRow{.name = "DevStdoutToAPipe", .svgName = "/dev/stdout", .pipe = true},
        StandardOutputRow{.name = "ProcFdToAFile", .svgName = "/proc/self/fd/1", .pipe = false},
        StandardOutputRow{.name = "ProcFdToAPipe", .svgName = "/proc/self/fd/1", .pipe = true}),
    [](const auto& row) { return std::string(row.param.name); });

// A picture on standard output that is the contour file itself, opened for appending, is refused
// under every name, and the contour keeps its bytes.
TEST(SalientExplorePictureOnStandardOutput, ThatIsTheContourIsRefused) {
    for (const std::string name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        const TempDir dir;
        testing::writeFile(dir.file("in.txt"), kContour);
        const ProcessResult inDir =
            shell("cd " + quoted(dir.path().string()) + " && " + quoted(SALIENT_EXPLORE_EXE) +
                  " in.txt --svg " + name + " >> in.txt");
        EXPECT_EQ(1, inDir.exitStatus) << name;
        EXPECT_EQ(
            "salient-explore: Cannot write file " + name + ": it is the contour file in.txt\n",
            inDir.err)
            << name;
        EXPECT_EQ(kContour, testing::readFile(dir.file("in.txt"))) << name;
    }
}

// "-" as the contour reads standard input: the same answer as the named file gives.
TEST(SalientExploreStandardInput, DashReadsTheContourFromStandardInput) {
    const TempDir dir;
    testing::writeFile(dir.file("in.txt"), kContour);
    const ProcessResult named =
        testing::runProcess(SALIENT_EXPLORE_EXE, {dir.file("in.txt"), "--points", "4"});
    ASSERT_EQ(0, named.exitStatus) << named.err;
    testing::ProcessOptions options;
    options.stdinPath = dir.file("in.txt");
    const ProcessResult piped =
        testing::runProcess(SALIENT_EXPLORE_EXE, {"-", "--points", "4"}, options);
    EXPECT_EQ(0, piped.exitStatus) << piped.err;
    EXPECT_EQ(named.out, piped.out);
    EXPECT_EQ("", piped.err);
}

// A PNG of `size` bytes that takes no disk: signature, IHDR, one chunk of zeros up to the IEND
// chunk at the end.
void writeSparsePng(const std::string& path, std::uint64_t size) {
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string bytes;
        const std::uint32_t length = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift);
        const std::string body = type + data;
        const std::uint32_t crc = pngCrc32(body);
        bytes += body;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(crc >> shift);
        return bytes;
    };
    std::string head = "\x89PNG\r\n\x1a\n";
    head += chunk("IHDR", std::string("\0\0\x10\0\0\0\x10\0\x08\x02\0\0\0", 13));
    const std::string end = chunk("IEND", "");
    const std::uint64_t filler = size - head.size() - 12 - end.size();
    for (int shift = 24; shift >= 0; shift -= 8) head += static_cast<char>(filler >> shift);
    head += "zzZz";
    testing::writeFile(path, head);
    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(size - end.size())));
    FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(nullptr, file);
    std::fwrite(end.data(), 1, end.size(), file);
    std::fclose(file);
}

// A background of 512 MiB is embedded under an address-space limit of 256 MiB: its bytes are
// streamed from the file, never held.
TEST(SalientExploreBackgroundUnderMemoryLimit, IsStreamedFromItsFile) {
    const TempDir dir;
    testing::writeFile(dir.file("in.txt"), kContour);
    writeSparsePng(dir.file("big.png"), std::uint64_t{512} << 20);
    testing::ProcessOptions options;
    options.conditions.limits = {{RLIMIT_AS, 256ull << 20}};
    const ProcessResult run = testing::runProcess(
        SALIENT_EXPLORE_EXE,
        {dir.file("in.txt"), "--svg", dir.file("out.svg"), "--background", dir.file("big.png")},
        options);
    ASSERT_EQ(0, run.exitStatus) << run.err;
    const std::uint64_t base64 = ((std::uint64_t{512} << 20) + 2) / 3 * 4;
    EXPECT_GT(std::filesystem::file_size(dir.file("out.svg")), base64);
    EXPECT_EQ("", run.err);
}

// A second thread switches the picture's name between a plain file and a link to the contour
// while runs go on: the contour is never written, whatever each run ends with.
TEST(SalientExplorePictureName, SwitchedToTheContourNeverReachesIt) {
    const TempDir dir;
    const std::string contour = dir.file("in.txt");
    testing::writeFile(contour, kContour);
    const std::string svg = dir.file("out.svg");
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        const std::string link = dir.file("link.tmp");
        const std::string plain = dir.file("plain.tmp");
        while (!stop) {
            std::filesystem::remove(link);
            std::filesystem::create_symlink(contour, link);
            std::filesystem::rename(link, svg);
            testing::writeFile(plain, "");
            std::filesystem::rename(plain, svg);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        const ProcessResult run = testing::runProcess(SALIENT_EXPLORE_EXE, {contour, "--svg", svg});
        ++runs;
        if (testing::readFile(contour) != kContour) break;
        EXPECT_EQ(0, run.signal);
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(kContour, testing::readFile(contour)) << "after " << runs << " runs";
}

}  // namespace
}  // namespace salient
