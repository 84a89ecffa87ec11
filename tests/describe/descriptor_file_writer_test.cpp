// The descriptor file writer: its bytes pinned once by hand, what it writes read back by the
// reader, every record it refuses with its message, and a failed write keeping whole records.
#include "describe/descriptor_file_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "describe/descriptor_file_reader.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::doubleBytes;
using testing::int32Bytes;
using testing::TempDir;

TEST(DescriptorFileWriter, WritesTheLayoutTheReaderTakes) {
    const TempDir dir;
    const std::string path = dir.file("out.beam_desc");
    std::vector<double> values(2 * 13);
    // 0.5, 1.5, up to 25.5: all different and exact, so a value written out of place or twice
    // changes the bytes.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5 + static_cast<double>(i);
    const std::vector<std::int32_t> keys{1, 0};
    const std::vector<DescriptorRecordView> records{
        {.label = 7, .pointCount = 2, .values = values, .keyIndices = keys},
        {.label = -3, .pointCount = 0},
    };
    ASSERT_TRUE(checkDescriptorRecords(records, 13).ok());
    ASSERT_TRUE(writeDescriptorFile(path, 13, records).ok());

    // The header (2 records, 13 values per point), then the first record's label 7 and pointCount
    // 2.
    std::string expected = int32Bytes({2, 13, 7, 2});
    for (const double value : values) expected += doubleBytes(value);
    // Key count 2 and keys 1, 0 close the first record. The second is only its label -3 and
    // pointCount 0, with no key count after it.
    expected += int32Bytes({2, 1, 0, -3, 0});
    EXPECT_EQ(expected, testing::readFile(path));

    // The single steps of the reader must be taken in file order, as each starts where the one
    // before it stopped: header, record 0, record 1, end.
    Result<BinaryReader> opened = BinaryReader::open(path);
    ASSERT_TRUE(opened.ok());
    BinaryReader& file = opened.value();
    const Result<DescriptorHeader> header = readDescriptorHeader(file);
    ASSERT_TRUE(header.ok());
    DescriptorRecord record;
    ASSERT_TRUE(readDescriptorRecord(file, header.value(), 0, record).ok());
    EXPECT_EQ(values, record.values);
    EXPECT_EQ(keys, record.keyIndices);
    ASSERT_TRUE(readDescriptorRecord(file, header.value(), 1, record).ok());
    EXPECT_EQ(-3, record.label);
    // Holds only if the second record took exactly its 8 bytes and nothing follows it.
    EXPECT_TRUE(expectDescriptorFileEnd(file, header.value()).ok());
}

TEST(DescriptorFileWriter, RefusedRecordsAreNamedWithWhatIsWrong) {
    // Two points of the 12-value layout. Under 13 values per point the same 24 are too few, since
    // 2 * 13 = 26, which is the TooFewValues row.
    const std::vector<double> twoPoints(24, 0.25);
    const std::vector<std::int32_t> inRange{0, 1};
    const std::vector<std::int32_t> pastTheEnd{0, 2};
    const std::vector<std::int32_t> negative{-1};
    struct Row {
        const char* name;
        std::int32_t valuesPerPoint;
        DescriptorRecordView second;
        std::string message;
    };
    // ElevenValues names no record because the value count belongs to the whole file. In the key
    // rows the message gives the key's position first, then its value: {0, 2} has 2 at position 1,
    // while 2 points allow only 0 to 1.
    const Row rows[] = {
        {"ElevenValues",
         11,
         {.pointCount = 2, .values = twoPoints, .keyIndices = inRange},
         "valuesPerPoint is 11, where 12 or 13 is expected"},
        {"TooFewValues",
         13,
         {.pointCount = 2, .values = twoPoints, .keyIndices = inRange},
         "Descriptor record 2 of 2: pointCount 2 needs 26 values, but 24 are given"},
        {"ValuesOfNoPoints",
         12,
         {.pointCount = -1, .values = twoPoints},
         "Descriptor record 2 of 2: pointCount -1 needs 0 values, but 24 are given"},
        {"KeysOfNoPoints",
         12,
         {.pointCount = 0, .keyIndices = inRange},
         "Descriptor record 2 of 2: a record of pointCount 0 has no key indices, but 2 are given"},
        {"KeyPastTheEnd",
         12,
         {.pointCount = 2, .values = twoPoints, .keyIndices = pastTheEnd},
         "Descriptor record 2 of 2: key index 1 is 2, outside 0 to 1"},
        {"NegativeKey",
         12,
         {.pointCount = 2, .values = twoPoints, .keyIndices = negative},
         "Descriptor record 2 of 2: key index 0 is -1, outside 0 to 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A record that passes goes first, so "2 of 2" shows that the check moves on past it and
        // counts from 1.
        const std::vector<DescriptorRecordView> records{{.label = 1}, row.second};
        EXPECT_EQ(row.message, checkDescriptorRecords(records, row.valuesPerPoint).message());
    }
}

TEST(DescriptorFileWriter, FailedWriteIsReportedAndKeepsWholeRecords) {
    const TempDir dir;
    // The folder "no" is never made, so the file cannot even be created.
    EXPECT_EQ("Cannot write file " + dir.file("no/out"),
              writeDescriptorFile(dir.file("no/out"), 12, {}).message());
    // On Linux /dev/full opens normally and then refuses every write as if the disk were full,
    // which reaches the failure after opening. The 8-byte header is all there is to write here.
    // Systems without the device skip this part.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ("Cannot write file /dev/full",
                  writeDescriptorFile("/dev/full", 12, {}).message());
    }
    // A record left unfinished by the caller is taken off at the close, the header stays.
    const std::string path = dir.file("cut.beam_desc");
    Result<BinaryWriter> created = BinaryWriter::create(path);
    ASSERT_TRUE(created.ok());
    // The writer takes over the open file, so `created` must not be used from here on. The 2 is
    // the record count the header announces.
    DescriptorFileWriter writer(std::move(created).value(), 2, kTwelveValueLayout);
    (void)writer.beginRecord(1, 0);
    writer.endRecord();
    // All 12 values of the point are written, but no key indices follow and endRecord is not
    // called, so the record is still open at the close.
    writer.beginRecord(2, 1).writeValues(std::vector<double>(12, 1.0));
    ASSERT_TRUE(writer.closeKeepingRecords().ok());
    // 16 bytes remain: the header and the first record. The header still says 2, so a reader would
    // report that the file ends before record 2.
    EXPECT_EQ(int32Bytes({2, 12, 1, 0}), testing::readFile(path));
}

}  // namespace
}  // namespace salient
