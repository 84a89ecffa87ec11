// Little-endian fields pinned by hand-written bytes; readInt32 over io's reader and the writer's
// failed writes.
#include "describe/binary_io.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::string bytesOf(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

struct Int32Row {
    std::int32_t value;
    const char* bytes;  // 4 bytes, least significant first
};

TEST(BinaryFields, Int32IsFourBytesLeastSignificantFirst) {
    const Int32Row rows[] = {
        {0, "\x00\x00\x00\x00"},
        {10, "\x0A\x00\x00\x00"},
        {12, "\x0C\x00\x00\x00"},
        {0x0A0B0C0D, "\x0D\x0C\x0B\x0A"},
        {-1, "\xFF\xFF\xFF\xFF"},
        {-5, "\xFB\xFF\xFF\xFF"},
        {std::numeric_limits<std::int32_t>::min(), "\x00\x00\x00\x80"},
        {std::numeric_limits<std::int32_t>::max(), "\xFF\xFF\xFF\x7F"},
    };
    for (const Int32Row& row : rows) {
        SCOPED_TRACE(row.value);
        unsigned char out[kInt32Bytes];
        encodeInt32(row.value, out);
        EXPECT_EQ(std::string(row.bytes, 4), bytesOf(out, 4));
        EXPECT_EQ(row.value, decodeInt32(reinterpret_cast<const unsigned char*>(row.bytes)));
    }
}

struct DoubleRow {
    double value;
    const char* bytes;  // the IEEE 754 pattern, least significant byte first
};

TEST(BinaryFields, DoubleIsItsBitPatternLeastSignificantByteFirst) {
    const DoubleRow rows[] = {
        {0.0, "\x00\x00\x00\x00\x00\x00\x00\x00"},
        {-0.0, "\x00\x00\x00\x00\x00\x00\x00\x80"},
        {1.0, "\x00\x00\x00\x00\x00\x00\xF0\x3F"},
        {0.5, "\x00\x00\x00\x00\x00\x00\xE0\x3F"},
        {-2.0, "\x00\x00\x00\x00\x00\x00\x00\xC0"},
        {6.283185307179586, "\x18\x2D\x44\x54\xFB\x21\x19\x40"},
        {std::numeric_limits<double>::infinity(), "\x00\x00\x00\x00\x00\x00\xF0\x7F"},
        {std::numeric_limits<double>::denorm_min(), "\x01\x00\x00\x00\x00\x00\x00\x00"},
    };
    std::vector<double> values;
    std::string all;
    for (const DoubleRow& row : rows) {
        SCOPED_TRACE(row.value);
        unsigned char out[kDoubleBytes];
        encodeDouble(row.value, out);
        EXPECT_EQ(std::string(row.bytes, 8), bytesOf(out, 8));
        const double back = decodeDouble(reinterpret_cast<const unsigned char*>(row.bytes));
        EXPECT_EQ(row.value, back);
        EXPECT_EQ(std::signbit(row.value), std::signbit(back));
        values.push_back(row.value);
        all += std::string(row.bytes, 8);
    }
    // encodeDoubles: each value as encodeDouble encodes it, one after another.
    std::vector<unsigned char> encoded(values.size() * kDoubleBytes);
    encodeDoubles(values, encoded.data());
    EXPECT_EQ(all, bytesOf(encoded.data(), encoded.size()));
}

// The reader itself is io's FileReader (tests/io/file_reader_test.cpp); readInt32 decodes through
// it, a cut field being a short read.
TEST(BinaryReader, ReadInt32DecodesAndStopsAtACutField) {
    TempDir dir;
    writeFile(dir.file("f"), std::string("\x01\x00\x00\x00\xFB\xFF\xFF\xFF\x02\x00", 10));
    BinaryReader in(dir.file("f"));
    ASSERT_TRUE(in.isOpen());
    std::int32_t value = 0;
    ASSERT_TRUE(in.readInt32(value));
    EXPECT_EQ(1, value);
    ASSERT_TRUE(in.readInt32(value));
    EXPECT_EQ(-5, value);
    EXPECT_FALSE(in.readInt32(value));
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(std::optional<std::uint64_t>(0), in.remaining());
    EXPECT_FALSE(BinaryReader(dir.path().string()).isOpen()) << "a directory is not open";
}

TEST(BinaryWriter, WritesFieldsInOrderAndEmptiesAnOldFile) {
    TempDir dir;
    writeFile(dir.file("out"), "old contents that must go");
    Result<BinaryWriter> created = BinaryWriter::create(dir.file("out"));
    ASSERT_TRUE(created.ok()) << created.message();
    BinaryWriter out = std::move(created).value();
    out.writeInt32(-2);
    out.writeDouble(0.5);
    const std::int32_t ints[] = {1, 2};
    out.writeInt32s(ints);
    const Status closed = out.close();
    ASSERT_TRUE(closed.ok()) << closed.message();
    EXPECT_EQ(std::string("\xFE\xFF\xFF\xFF"
                          "\x00\x00\x00\x00\x00\x00\xE0\x3F"
                          "\x01\x00\x00\x00\x02\x00\x00\x00",
                          20),
              readFile(dir.file("out")));
}

TEST(BinaryWriter, FailedWriteIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Result<BinaryWriter> created = BinaryWriter::create("/dev/full");
    ASSERT_TRUE(created.ok()) << created.message();
    BinaryWriter out = std::move(created).value();
    // More than one buffer, so the failure is seen before close().
    for (int i = 0; i < 300'000; ++i) out.writeDouble(1.0);
    EXPECT_FALSE(out.ok());
    const Status closed = out.close();
    EXPECT_FALSE(closed.ok());
    EXPECT_EQ("Cannot write file /dev/full", closed.message());
}

// The description runs stop at the first region after a failed write; a buffer that a record
// fills exactly is written only with the next field, as it always was.
TEST(BinaryWriter, FullBufferIsWrittenWithTheNextField) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Result<BinaryWriter> created = BinaryWriter::create("/dev/full");
    ASSERT_TRUE(created.ok()) << created.message();
    BinaryWriter out = std::move(created).value();
    for (std::size_t i = 0; i < (std::size_t{1} << 20) / kDoubleBytes; ++i) out.writeDouble(1.0);
    EXPECT_TRUE(out.ok()) << "a megabyte is still buffered";
    out.writeInt32(0);
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.close().ok());
}

// A run stopped inside a record by something other than a write (memory that runs out) leaves the
// file with the records before it; with nothing marked, nothing stays.
TEST(BinaryWriter, CloseKeepingRecordsTakesAnUnfinishedRecordOff) {
    TempDir dir;
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        Result<BinaryWriter> created = BinaryWriter::create(dir.file("out"));
        ASSERT_TRUE(created.ok()) << created.message();
        BinaryWriter out = std::move(created).value();
        out.writeInt32(1);
        out.writeInt32(2);
        if (marked) out.endRecord();
        out.writeDouble(0.5);
        const Status closed = out.closeKeepingRecords();
        EXPECT_TRUE(closed.ok()) << closed.message();
        EXPECT_EQ(marked ? std::string("\x01\0\0\0\x02\0\0\0", 8) : std::string(),
                  readFile(dir.file("out")));
    }
}

// Every record marked, so nothing is cut; records past the writer's megabyte are all kept.
TEST(BinaryWriter, CloseKeepingRecordsKeepsAFinishedFile) {
    TempDir dir;
    Result<BinaryWriter> created = BinaryWriter::create(dir.file("out"));
    ASSERT_TRUE(created.ok()) << created.message();
    BinaryWriter out = std::move(created).value();
    for (int i = 0; i < 200'000; ++i) {
        out.writeDouble(1.0);
        out.endRecord();
    }
    const Status closed = out.closeKeepingRecords();
    ASSERT_TRUE(closed.ok()) << closed.message();
    EXPECT_EQ(200'000 * kDoubleBytes, readFile(dir.file("out")).size());
    EXPECT_FALSE(out.closeKeepingRecords().ok()) << "closed already";
}

TEST(BinaryWriter, UncreatableFileIsNotOpen) {
    TempDir dir;
    const Result<BinaryWriter> created = BinaryWriter::create(dir.file("no/such/dir/out"));
    EXPECT_FALSE(created.ok());
    EXPECT_EQ("Cannot write file " + dir.file("no/such/dir/out"), created.message());
}

}  // namespace
}  // namespace salient
