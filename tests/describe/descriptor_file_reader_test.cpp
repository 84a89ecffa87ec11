// The descriptor file reader over hand-written bytes: both layouts, the position after each
// record, and every way a file can hold less or other than its counts announce.
#include "describe/descriptor_file_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::doubleBytes;
using testing::int32Bytes;
using testing::TempDir;

// Only the values' bytes, back to back with no count in front, so a row can put any pointCount
// before them, even one that does not match.
std::string doublesBytes(const std::vector<double>& values) {
    std::string bytes;
    for (const double value : values) bytes += doubleBytes(value);
    return bytes;
}

// A record of `points` points of V values each (value v of point j is j + v / 16) and its keys.
std::string recordBytes(std::int32_t label, std::int32_t points, std::int32_t valuesPerPoint,
                        const std::vector<std::int64_t>& keys) {
    // Layout: label, pointCount, the values point by point, keyCount, keys. Use it for 1 point or
    // more: it always writes a key count, which a record of no points does not have.
    std::string bytes = int32Bytes({label, points});
    for (std::int32_t j = 0; j < points; ++j) {
        // Sixteenths are exact in binary, so the tests can compare these values with == and need
        // no tolerance.
        for (std::int32_t v = 0; v < valuesPerPoint; ++v) bytes += doubleBytes(j + v / 16.0);
    }
    bytes += int32Bytes(static_cast<std::int64_t>(keys.size()));
    for (const std::int64_t key : keys) bytes += int32Bytes(key);
    return bytes;
}

// Reads a whole file of `bytes`: the header, every record, the end; the first fault's message.
struct ReadAll {
    DescriptorHeader header;
    std::vector<DescriptorRecord> records;
    // Empty when the whole file was read; otherwise `records` holds what came before the fault.
    std::string fault;
};

// The file is written and closed before the reader opens it. One DescriptorRecord serves the whole
// read, as it would in a program that streams the file.
ReadAll readAll(const std::string& bytes, const std::string& path) {
    testing::writeFile(path, bytes);
    BinaryReader in(path);
    ReadAll all;
    DescriptorRecord record;
    all.fault = readDescriptorFile(
                    in, record, [&](const DescriptorHeader& header) { all.header = header; },
                    [&](std::int32_t /*recordIndex*/, const DescriptorRecord& read) {
                        // A copy, so that the kept records do not depend on the storage the reader
                        // goes on using.
                        all.records.push_back(read);
                        // True asks for the next record; the tests that expect several records
                        // rely on it.
                        return true;
                    })
                    .message();
    return all;
}

TEST(DescriptorFileReader, ReadsBothLayoutsRecordByRecord) {
    for (const std::int32_t v : {12, 13}) {
        SCOPED_TRACE(v);
        TempDir dir;
        // The 8-byte record stands between two full ones on purpose: a reader that looked for a
        // key count after it would take the third record's label for one and lose its place.
        const ReadAll all = readAll(int32Bytes({3, v}) + recordBytes(7, 2, v, {1, 0}) +
                                        int32Bytes({8, -4}) + recordBytes(-9, 1, v, {}),
                                    dir.file("a.beam_desc"));
        ASSERT_EQ("", all.fault);
        EXPECT_EQ(3, all.header.numRegions);
        EXPECT_EQ(v, all.header.valuesPerPoint);
        ASSERT_EQ(3u, all.records.size());
        EXPECT_EQ(7, all.records[0].label);
        ASSERT_EQ(static_cast<std::size_t>(2 * v), all.records[0].values.size());
        // Point 1 starts at index v, so v + 3 is its value 3, written as 1 + 3 / 16 = 1.1875. For
        // v = 12 that is index 15.
        EXPECT_EQ(1.0 + 3 / 16.0, all.records[0].values[static_cast<std::size_t>(v) + 3]);
        EXPECT_EQ((std::vector<std::int32_t>{1, 0}), all.records[0].keyIndices);
        // A count of zero or less is the 8-byte record: label and pointCount only.
        EXPECT_EQ(8, all.records[1].label);
        // The negative count is kept as it stands in the file, not raised to 0.
        EXPECT_EQ(-4, all.records[1].pointCount);
        // The record before it had 2 * v values; none of them may linger here.
        EXPECT_TRUE(all.records[1].values.empty());
        EXPECT_EQ(-9, all.records[2].label);
        EXPECT_EQ(static_cast<std::size_t>(v), all.records[2].values.size());
        // A record with points may still have no keys: its key count is present and 0.
        EXPECT_TRUE(all.records[2].keyIndices.empty());
    }
}

TEST(DescriptorFileReader, ValuesAreTheirBitPatterns) {
    TempDir dir;
    // Thirteen values, one point of the wider layout, among them fractions that binary rounds, a
    // negative zero, the smallest subnormal and one near the top of the range.
    const std::vector<double> values = {0.1, 1.0 / 3, -0.0, 5e-324, 1e308, 0.5,   0.25,
                                        2.0, 3.0,     4.0,  5.0,    1.0,   0.0625};
    const ReadAll all =
        readAll(int32Bytes({1, 13, 1, 1}) + doublesBytes(values) + int32Bytes({1, 0}),
                dir.file("a.beam_desc"));
    ASSERT_EQ("", all.fault);
    ASSERT_EQ(1u, all.records.size());
    ASSERT_EQ(13u, all.records[0].values.size());
    for (std::size_t i = 0; i < 13; ++i) {
        // Compared as bytes because == takes -0.0 and 0.0 for equal and would miss a lost sign.
        EXPECT_EQ(doubleBytes(values[i]), doubleBytes(all.records[0].values[i])) << i;
    }
}

struct BadFile {
    // Becomes the end of the test's name, so it must be unique among the rows and hold only
    // letters, digits or underscores.
    const char* name;
    std::string bytes;
    std::string message;  // after "Bad descriptor file F"
};

// GoogleTest finds this by argument lookup; without it a failing row would be printed as a dump of
// the struct's raw bytes.
void PrintTo(const BadFile& row, std::ostream* os) { *os << row.name; }

class DescriptorFileHoldsLess : public ::testing::TestWithParam<BadFile> {};

TEST_P(DescriptorFileHoldsLess, IsAnErrorNamingTheFileAndTheRecord) {
    TempDir dir;
    const std::string path = dir.file("a.beam_desc");
    // The whole message is compared, so each row carries its own leading punctuation: ": " for a
    // fault of the file, ", record n of m" for one inside a record.
    EXPECT_EQ("Bad descriptor file " + path + GetParam().message,
              readAll(GetParam().bytes, path).fault);
}

// Records are numbered from 1, key indices from 0. ValuesCut: 2 points of 13 doubles need 2 * 13 *
// 8 = 208 bytes, and 20 doubles give 160. HugePointCountInATinyFile: 2147483647 * 12 * 8 =
// 206158430112 does not fit 32 bits, so the size must be worked out in 64 and compared with what
// remains before anything is allocated for it. AByteAfterNoRecord: a header count of -3 is
// reported as 0 records.
INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptorFileHoldsLess,
    ::testing::Values(
        BadFile{"Empty", "", ": the file ends inside its 8-byte header"},
        BadFile{"CutHeader", int32Bytes({1}) + "ab", ": the file ends inside its 8-byte header"},
        BadFile{"OtherValueCount", int32Bytes({1, 14}),
                ": valuesPerPoint is 14, where 12 or 13 is expected"},
        BadFile{"NoRecord", int32Bytes({2, 12}) + recordBytes(1, 1, 12, {0}),
                ", record 2 of 2: the file ends before this record"},
        BadFile{"CutPointCount", int32Bytes({1, 12}) + int32Bytes({5}) + "ab",
                ", record 1 of 1: the file ends before its pointCount"},
        BadFile{"ValuesCut", int32Bytes({1, 13, 1, 2}) + doublesBytes(std::vector<double>(20)),
                ", record 1 of 1: pointCount 2 needs 208 bytes of values, but only 160 remain"},
        BadFile{"HugePointCountInATinyFile", int32Bytes({1, 12, 1, 2147483647}),
                ", record 1 of 1: pointCount 2147483647 needs 206158430112 bytes of values, but "
                "only 0 remain"},
        BadFile{"NoKeyCount", int32Bytes({1, 12, 1, 1}) + doublesBytes(std::vector<double>(12)),
                ", record 1 of 1: the file ends before its keyCount"},
        BadFile{
            "NegativeKeyCount",
            int32Bytes({1, 12, 1, 1}) + doublesBytes(std::vector<double>(12)) + int32Bytes({-1}),
            ", record 1 of 1: keyCount -1 is negative"},
        BadFile{
            "KeysCut",
            int32Bytes({1, 12, 1, 1}) + doublesBytes(std::vector<double>(12)) + int32Bytes({3, 0}),
            ", record 1 of 1: keyCount 3 needs 12 bytes of key indices, but only 4 remain"},
        BadFile{"KeyOutsideTheContour", int32Bytes({1, 12}) + recordBytes(1, 2, 12, {0, 2}),
                ", record 1 of 1: key index 1 is 2, outside 0 to 1"},
        BadFile{"NegativeKey", int32Bytes({1, 12}) + recordBytes(1, 2, 12, {-1}),
                ", record 1 of 1: key index 0 is -1, outside 0 to 1"},
        BadFile{"BytesAfterTheLastRecord", int32Bytes({1, 12}) + recordBytes(1, 1, 12, {0}) + "xyz",
                ": 3 bytes follow the last of its 1 records"},
        BadFile{"AByteAfterNoRecord", int32Bytes({-3, 13}) + "x",
                ": 1 byte follows the last of its 0 records"}),
    [](const ::testing::TestParamInfo<BadFile>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
