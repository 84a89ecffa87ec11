// The region file readers over hand-written bytes: record sizes, the stream position after each
// record, and every way a file can hold less than its counts announce.
#include "describe/region_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <thread>

#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::TempDir;
using testing::writeFile;

// A file holding `bytes`, opened for reading.
struct FileFixture {
    // Keep dir declared before path: members are initialised in declaration order, and path is
    // built from dir.
    TempDir dir;
    std::string path;
    explicit FileFixture(const std::string& bytes) : path(dir.file("in.region")) {
        writeFile(path, bytes);
    }
};

TEST(ContourBinaryReader, PointsAreXThenYLittleEndian) {
    // The length 16 is given because the literal holds zero bytes; without it the string would end
    // after 0x0A. Bytes 0A 00 00 00 are x = 10 and 14 00 00 00 are y = 20, so swapped coordinates
    // or the other byte order would fail the comparison.
    FileFixture file(int32Bytes({2}) + std::string("\x0A\x00\x00\x00\x14\x00\x00\x00"
                                                   "\x0B\x00\x00\x00\x14\x00\x00\x00",
                                                   16));
    BinaryReader in(file.path);
    const Result<ContourRecord> read = readContourBinary(in);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(2, read.value().pointCount);
    EXPECT_EQ((Contour{{10, 20}, {11, 20}}), read.value().contour);
    // Count and points take 4 + 2 * 8 = 20 bytes, the whole file, so nothing may remain.
    EXPECT_EQ(std::optional<std::uint64_t>(0), in.remaining());
}

TEST(ContourBinaryReader, CountOfZeroOrLessIsFourBytesAndKeptAsStored) {
    for (const std::int32_t count : {0, -5}) {
        SCOPED_TRACE(count);
        // The 77 stands where a first coordinate would be. Reading it back below shows that a
        // count of 0 or -5 consumed its own four bytes and no more.
        FileFixture file(int32Bytes({count, 77}));
        BinaryReader in(file.path);
        const Result<ContourRecord> read = readContourBinary(in);
        ASSERT_TRUE(read.ok()) << read.message();
        EXPECT_EQ(count, read.value().pointCount);
        EXPECT_TRUE(read.value().contour.empty());
        std::int32_t next = 0;
        ASSERT_TRUE(in.readInt32(next));
        EXPECT_EQ(77, next);
    }
}

TEST(ContourBinaryReader, CutRecordNamesTheFile) {
    // Three points need 3 * 8 = 24 bytes; four coordinates and one stray byte leave 4 * 4 + 1 = 17
    // after the count.
    FileFixture file(int32Bytes({3, 1, 2, 3, 4}) + "\x05");
    BinaryReader in(file.path);
    const Result<ContourRecord> read = readContourBinary(in);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(
        "Contour file " + file.path + ": pointCount 3 needs 24 bytes of points, but only 17 remain",
        read.message());
}

// Names each row of a table after its `name`.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row) {
    // GoogleTest builds the test's name from this, so names must be unique within a suite and hold
    // only letters, digits and underscores.
    return row.param.name;
}

struct RecordRow {
    const char* name;
    std::string record;  // one RegionRecord
    std::int32_t label;
    std::int32_t pointCount;
    // Only the first list is expected here; entries of the second list are consumed by the reader
    // but not compared.
    Contour contour;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const RecordRow& row, std::ostream* os) { *os << row.name; }

class RegionRecordLayout : public ::testing::TestWithParam<RecordRow> {};

// Each record is followed by a marker; after readRegion the marker must be next.
TEST_P(RegionRecordLayout, ReadsTheFieldsAndStopsAtTheNextRecord) {
    const RecordRow& row = GetParam();
    FileFixture file(row.record + int32Bytes({0x5EED}));
    BinaryReader in(file.path);
    const Result<RegionRecord> read = readRegion(in, 0, 1);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(row.label, read.value().label);
    EXPECT_EQ(row.pointCount, read.value().pointCount);
    EXPECT_EQ(row.contour, read.value().contour);
    std::int32_t marker = 0;
    // A reader that failed to skip the second list would find 100 here in the first row, and one
    // that read too far would find no marker.
    ASSERT_TRUE(in.readInt32(marker));
    EXPECT_EQ(0x5EED, marker);
}

// The rows combine present, empty and negative lists. In BothListsPresent, label 7 and count 2 are
// followed by 16 bytes of points, then a second count of 1 whose entry is 8, 9. A negative second
// count, like a negative pointCount, has no entries after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionRecordLayout,
    ::testing::Values(
        // 28 bytes: label, pointCount 0, secondPointCount 2, two entries.
        RecordRow{"NoPointsTwoSecondEntries", int32Bytes({9, 0, 2, 100, 101, 102, 103}), 9, 0, {}},
        // 36 bytes: three points, a negative second count followed by nothing.
        RecordRow{"ThreePointsNegativeSecondCount",
                  int32Bytes({-4, 3, 1, 2, 3, 4, 5, 6, -1}),
                  -4,
                  3,
                  {{1, 2}, {3, 4}, {5, 6}}},
        RecordRow{"NegativePointCountKeptAsStored", int32Bytes({1, -3, 0}), 1, -3, {}},
        RecordRow{"BothListsPresent",
                  int32Bytes({7, 2, -10, 20, 2147483647, -2147483648LL, 1, 8, 9}),
                  7,
                  2,
                  {{-10, 20}, {2147483647, -2147483647 - 1}}}),
    rowName<RecordRow>);

TEST(RegionCountReader, ReadsTheCountAndRefusesAShortFile) {
    {
        FileFixture file(int32Bytes({-7}));
        BinaryReader in(file.path);
        const Result<std::int32_t> read = readRegionCount(in);
        ASSERT_TRUE(read.ok()) << read.message();
        EXPECT_EQ(-7, read.value());
    }
    // Zero and three bytes are both too short for a 32-bit count. The message must give the bytes
    // that were left before the failed read.
    for (const std::string& bytes : {std::string(), std::string("\x01\x00\x00", 3)}) {
        FileFixture file(bytes);
        BinaryReader in(file.path);
        EXPECT_EQ("Region file " + file.path + ": its numRegions is missing (" +
                      std::to_string(bytes.size()) + " bytes remain where 4 are needed)",
                  readRegionCount(in).message());
    }
}

struct CutRow {
    const char* name;
    std::string bytes;    // the second region's record, cut or with a count too large
    std::string message;  // after "Region file <path>, region 2 of 3: "
};

void PrintTo(const CutRow& row, std::ostream* os) { *os << row.name; }

class RegionFileHoldsLess : public ::testing::TestWithParam<CutRow> {};

TEST_P(RegionFileHoldsLess, IsAnErrorNamingTheFileAndTheRegion) {
    const CutRow& row = GetParam();
    // The first region is whole: label 1, one point (5, 6) and a second count of 0. The failure
    // must therefore come from the second record, read from where the first ended.
    FileFixture file(int32Bytes({1, 1, 5, 6, 0}) + row.bytes);
    BinaryReader in(file.path);
    const Result<RegionRecord> first = readRegion(in, 0, 3);
    ASSERT_TRUE(first.ok()) << first.message();
    // The index counts from 0 while the message counts from 1, so index 1 of 3 is reported as
    // "region 2 of 3".
    const Result<RegionRecord> second = readRegion(in, 1, 3);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ("Region file " + file.path + ", region 2 of 3: " + row.message, second.message());
}

// A missing or cut label counts as no record; after a whole label, the message names the field or
// list that falls short. CutPointList announces 2 * 8 = 16 bytes but holds three integers, 12
// bytes. The huge counts need 2147483647 * 8 = 17179869176 bytes, which overflows 32-bit
// arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionFileHoldsLess,
    ::testing::Values(
        CutRow{"NoRecord", "", "the file ends before this region's record"},
        CutRow{"CutLabel", "\x01\x02", "the file ends before this region's record"},
        CutRow{"NoPointCount", int32Bytes({8}),
               "its pointCount is missing (0 bytes remain where 4 are needed)"},
        CutRow{"CutPointCount", int32Bytes({8}) + "\x03",
               "its pointCount is missing (1 bytes remain where 4 are needed)"},
        CutRow{"CutPointList", int32Bytes({8, 2, 1, 1, 2}),
               "pointCount 2 needs 16 bytes of points, but only 12 remain"},
        // The largest count cannot make the reader reserve 16 GiB for a file of a few bytes.
        CutRow{"HugePointCount", int32Bytes({8, 2147483647, 0}),
               "pointCount 2147483647 needs 17179869176 bytes of points, but only 4 remain"},
        CutRow{"NoSecondPointCount", int32Bytes({8, 1, 4, 4}),
               "its secondPointCount is missing (0 bytes remain where 4 are needed)"},
        CutRow{"CutSecondList", int32Bytes({8, 1, 4, 4, 3, 1, 2, 3, 4}),
               "secondPointCount 3 needs 24 bytes, but only 16 remain"},
        CutRow{"HugeSecondCount", int32Bytes({8, 0, 2147483647}),
               "secondPointCount 2147483647 needs 17179869176 bytes, but only 0 remain"}),
    rowName<CutRow>);

// A pipe has no length to check a count against: memory must follow the bytes that arrive.
TEST(RegionReaderOverPipe, ReadsWholeRecordsAndReportsACutOne) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string bytes = int32Bytes({3, 5000});
    for (std::int32_t i = 0; i < 5000; ++i) bytes += int32Bytes({i, -i});
    bytes += int32Bytes({0});
    bytes += int32Bytes({4, 2147483647, 1, 2});  // announces 2^31 - 1 points, holds one
    // Opening a FIFO blocks until its other end is opened too, so writer and reader need separate
    // threads. Closing the descriptor at the end is what lets the reader see the end of the file
    // inside the second record.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write to a pipe may take fewer bytes than asked, so the loop continues from done.
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    });
    BinaryReader in(fifo);
    ASSERT_TRUE(in.isOpen());
    const Result<RegionRecord> first = readRegion(in, 0, 2);
    const Result<RegionRecord> second = readRegion(in, 1, 2);
    // Joined before the assertions below: a failed ASSERT returns from the test, and destroying a
    // joinable thread ends the process.
    writer.join();
    ASSERT_TRUE(first.ok()) << first.message();
    EXPECT_EQ(3, first.value().label);
    ASSERT_EQ(5000u, first.value().contour.size());
    EXPECT_EQ(salient::Point(4999, -4999), first.value().contour.back());
    // Unlike the message for a regular file, this one gives no byte counts, only the announced
    // pointCount.
    EXPECT_EQ("Region file " + fifo +
                  ", region 2 of 2: the file ends inside its points (pointCount 2147483647)",
              second.message());
}

}  // namespace
}  // namespace salient
