// Each program's output guard raced: while the program runs again and again, a second thread keeps
// switching the output's name between a plain file and a symbolic link to the program's input. A
// guard that looks at the name and then opens it with truncation empties the input within a few
// dozen runs; the input must come out of every run byte for byte as it went in, and each run must
// end with its status (0 written, 255 refused), never a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>
#ifdef REGIONS_FROM_LABELS_EXE
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "support/name_flipper.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;

// Long enough that the guard which looked at the name lost its input in every trial (within at
// most a few hundred runs), short enough for the suite.
constexpr std::chrono::milliseconds kRaceTime{3000};

// A contour of 200 points on a square's sides, large enough that a run takes a moment.
std::string squareContourText() {
    std::string text = "200\n";
    for (int k = 0; k < 200; ++k) {
        const int side = k / 50;
        const int t = (k % 50) * 4;
        const int x = side == 0 ? t : side == 1 ? 200 : side == 2 ? 200 - t : 0;
        const int y = side == 0 ? 0 : side == 1 ? t : side == 2 ? 200 : 200 - t;
        text += std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    return text;
}

struct RaceRow {
    const char* name;
    const char* executable;
    std::string inputFile;          // below the row's folder
    std::string inputBytes;         // what it holds
    std::string outputFile;         // the name switched, below the row's folder
    std::vector<std::string> args;  // "{dir}" is the row's folder
};

void PrintTo(const RaceRow& row, std::ostream* os) { *os << row.name; }

class OutputGuardRace : public ::testing::TestWithParam<RaceRow> {};

TEST_P(OutputGuardRace, InputKeepsItsBytesWhileTheOutputNameIsSwitched) {
    const RaceRow& row = GetParam();
    const TempDir dir;
    const std::string input = dir.file(row.inputFile);
    testing::writeFile(input, row.inputBytes);
    std::vector<std::string> args;
    for (std::string arg : row.args) {
        if (const auto at = arg.find("{dir}"); at != std::string::npos) {
            arg.replace(at, 5, dir.path().string());
        }
        args.push_back(arg);
    }
    const testing::RacedRuns raced = testing::raceOutputAgainstInput(
        dir.file(row.outputFile), input, row.inputBytes,
        [&] { return testing::runProcess(row.executable, args); }, kRaceTime);
    EXPECT_FALSE(raced.inputLost) << "after " << raced.runs << " runs";
    EXPECT_GT(raced.runs, 0);
}

const std::string kRegionFile = [] {
    std::string bytes = testing::int32Bytes({1, 1, 200});
    for (int k = 0; k < 200; ++k) bytes += testing::int32Bytes({k, k % 13});
    return bytes + testing::int32Bytes({0});
}();

INSTANTIATE_TEST_SUITE_P(EachProgram, OutputGuardRace,
                         ::testing::Values(RaceRow{"SalientPoints",
                                                   SALIENT_POINTS_EXE,
                                                   "in.txt",
                                                   squareContourText(),
                                                   "out.txt",
                                                   {"{dir}/in.txt", "{dir}/out.txt", "1", "1"}},
                                           RaceRow{"MakeRegionFile",
                                                   MAKE_REGION_FILE_EXE,
                                                   "in.txt",
                                                   squareContourText(),
                                                   "out.region",
                                                   {"{dir}/out.region", "{dir}/in.txt"}},
                                           RaceRow{"DescribeRegions",
                                                   DESCRIBE_REGIONS_EXE,
                                                   "a.region",
                                                   kRegionFile,
                                                   "a.beam_desc",
                                                   {"{dir}", "{dir}", "a"}},
                                           RaceRow{"PrintRegions",
                                                   PRINT_REGIONS_EXE,
                                                   "a.region",
                                                   kRegionFile,
                                                   "out.csv",
                                                   {"{dir}/a.region", "{dir}/out.csv"}}),
                         [](const auto& row) { return std::string(row.param.name); });

#ifdef REGIONS_FROM_LABELS_EXE
// A label image of one disc, as a PNG.
std::string discLabelsPng() {
    cv::Mat labels = cv::Mat::zeros(200, 200, CV_8U);
    cv::circle(labels, {100, 100}, 80, 1, cv::FILLED);
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", labels, bytes);
    return {bytes.begin(), bytes.end()};
}

INSTANTIATE_TEST_SUITE_P(LabelImage, OutputGuardRace,
                         ::testing::Values(RaceRow{"RegionsFromLabels",
                                                   REGIONS_FROM_LABELS_EXE,
                                                   "labels.png",
                                                   discLabelsPng(),
                                                   "out.region",
                                                   {"{dir}/labels.png", "{dir}/out.region"}}),
                         [](const auto& row) { return std::string(row.param.name); });
#endif

}  // namespace
}  // namespace salient
