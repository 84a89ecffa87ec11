// The region file writer against the hand-built bytes of region_bytes.hpp, and back through the
// reader; a run that stops early leaves no region file behind.
#include "describe/region_file_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "describe/region_file.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::readFile;
using testing::TempDir;

TEST(RegionFileWriter, WritesTheHandBuiltBytesAndReadsBack) {
    // Points at the int32 limits, an empty contour, and a traced blob long enough to cross the
    // writer's blocks of points.
    const std::vector<Contour> contours = {
        {{10, 20}, {11, 20}, {-2147483647 - 1, 2147483647}},
        {},
        testing::traceShape({.approxPoints = 9000, .seed = 4}),
    };
    ASSERT_GT(contours[2].size(), 8192u);
    TempDir dir;
    const std::string path = dir.file("out.region");
    Result<RegionFileWriter> created =
        RegionFileWriter::create(path, static_cast<std::int32_t>(contours.size()));
    ASSERT_TRUE(created.ok()) << created.message();
    RegionFileWriter writer = std::move(created).value();
    std::string expected = int32Bytes({static_cast<std::int64_t>(contours.size())});
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const auto label = static_cast<std::int32_t>(i) + 1;
        writer.writeRegion(label, contours[i]);
        expected += testing::regionRecord(label, contours[i]);
    }
    ASSERT_TRUE(writer.close().ok());
    ASSERT_EQ(expected, readFile(path));

    BinaryReader in(path);
    RegionRecord region;
    std::int32_t count = 0;
    std::vector<RegionRecord> read;
    const Status readBack = readRegionFile(
        in, region, [&](std::int32_t numRegions) { count = numRegions; },
        [&](std::int32_t /*regionIndex*/, const RegionRecord& got) {
            read.push_back(got);
            return true;
        });
    ASSERT_TRUE(readBack.ok()) << readBack.message();
    ASSERT_EQ(3, count);
    ASSERT_EQ(contours.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(static_cast<std::int32_t>(i) + 1, read[i].label);
        EXPECT_EQ(contours[i], read[i].contour);
    }
    EXPECT_EQ(std::uint64_t{0}, in.remaining().value());
}

TEST(RegionFileWriter, DiscardLeavesTheFileEmptyEvenPastItsBuffer) {
    TempDir dir;
    const std::string path = dir.file("out.region");
    testing::writeFile(path, "old contents");
    Result<RegionFileWriter> created = RegionFileWriter::create(path, 2);
    ASSERT_TRUE(created.ok()) << created.message();
    RegionFileWriter writer = std::move(created).value();
    // 200,000 points are 1.6 MB: more than the writer buffers, so part is in the file already.
    writer.writeRegion(1, Contour(200000, Point(3, 4)));
    writer.discard();
    EXPECT_FALSE(writer.ok());
    EXPECT_EQ("", readFile(path));
    EXPECT_FALSE(writer.close().ok());
}

TEST(RegionFileWriter, UncreatableFileIsFileWritersMessage) {
    TempDir dir;
    const std::string path = dir.file("missing/out.region");
    const Result<RegionFileWriter> created = RegionFileWriter::create(path, 1);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ("Cannot write file " + path, created.message());
}

}  // namespace
}  // namespace salient
