// The run in-process: the one-character wait reads from the given stream only on errors.
#include "describe/describe_regions_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;
using testing::writeFile;

int runWith(const TempDir& dir, std::istream& input, std::ostream& console) {
    const std::string in = dir.path().string();
    const char* args[] = {"describe-regions", in.c_str(), in.c_str(), "a"};
    return runDescribeRegions(args, input, console);
}

TEST(DescribeRegionsRun, ErrorWaitsForOneCharacter) {
    TempDir dir;
    std::istringstream input("xy");
    std::ostringstream console;
    EXPECT_EQ(-1, runWith(dir, input, console));
    EXPECT_EQ("Cannot open file " + dir.file("a.region") + " for reading\n", console.str());
    EXPECT_EQ('y', input.get());
}

TEST(DescribeRegionsRun, SuccessReadsNoInput) {
    TempDir dir;
    writeFile(dir.file("a.region"), std::string(4, '\0'));
    std::istringstream input("xy");
    std::ostringstream console;
    EXPECT_EQ(0, runWith(dir, input, console));
    EXPECT_EQ("numRegions: 0\n", console.str());
    EXPECT_EQ('x', input.get());
    EXPECT_EQ(std::string("\0\0\0\0\x0C\0\0\0", 8), testing::readFile(dir.file("a.beam_desc")));
}

}  // namespace
}  // namespace salient
