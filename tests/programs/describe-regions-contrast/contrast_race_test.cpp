// describe-regions-contrast's outputs raced: while the run goes again and again in its folder, a
// second thread keeps switching gradientMag.png, or the descriptor file, between a plain file and a
// symbolic link to the image or the region file. Both inputs come out of every run byte for byte
// as they went in, and each run ends with status 0 or 255, never a signal. The descriptor file
// raced against the region file is describe-regions' row (tests/programs/kit/output_race_test.cpp):
// the two runs open their files through the same code.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "programs/describe-regions-contrast/contrast_test_files.hpp"
#include "support/name_flipper.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;

// Long enough that the runs which opened their outputs by name with truncation lost an input in
// every trial, short enough for the suite.
constexpr std::chrono::milliseconds kRaceTime{3000};

struct ContrastRace {
    const char* name;
    const char* switched;  // the output name switched, below the row's folder
    const char* input;     // the input it is switched to a link to
};

void PrintTo(const ContrastRace& row, std::ostream* os) { *os << row.name; }

class ContrastOutputRace : public ::testing::TestWithParam<ContrastRace> {};

TEST_P(ContrastOutputRace, InputsKeepTheirBytesWhileAnOutputNameIsSwitched) {
    const ContrastRace& row = GetParam();
    const TempDir dir;
    for (const char* folder : {"images", "regions", "descriptors"}) {
        std::filesystem::create_directory(dir.file(folder));
    }
    const std::string image = dir.file("images/img2.png");
    const std::string region = dir.file("regions/img2.region");
    testing::writePng(image, testing::contrastTestImage());
    testing::writeFile(region, testing::int32Bytes(1) +
                                   testing::regionRecord(7, {{0, 0}, {1, 0}, {1, 2}, {0, 2}}, 3));
    const std::string imageBytes = testing::readFile(image);
    const std::string regionBytes = testing::readFile(region);
    const std::string target = dir.file(row.input);
    const testing::RacedRuns raced = testing::raceOutputAgainstInput(
        dir.file(row.switched), target, testing::readFile(target),
        [&] {
            testing::ProcessOptions options;
            options.workingDirectory = dir.path().string();
            return testing::runProcess(
                DESCRIBE_REGIONS_CONTRAST_EXE,
                {dir.file("images/"), dir.file("regions/"), dir.file("descriptors/")}, options);
        },
        kRaceTime);
    EXPECT_FALSE(raced.inputLost) << "after " << raced.runs << " runs";
    EXPECT_EQ(testing::readFile(image), imageBytes);
    EXPECT_EQ(testing::readFile(region), regionBytes);
}

INSTANTIATE_TEST_SUITE_P(
    EachOutput, ContrastOutputRace,
    ::testing::Values(
        ContrastRace{"GradientImageAndTheImage", "gradientMag.png", "images/img2.png"},
        ContrastRace{"GradientImageAndTheRegionFile", "gradientMag.png", "regions/img2.region"},
        ContrastRace{"DescriptorFileAndTheImage", "descriptors/img2.beam_desc", "images/img2.png"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
