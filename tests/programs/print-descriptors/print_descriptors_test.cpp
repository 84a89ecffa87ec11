// print-descriptors: the CSV of both layouts from hand-written descriptor bytes, every value read
// back as the double it was, and the descriptor files that are wrong in every way a script can get
// them wrong, each ending with one clear line naming the record.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_case.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::doubleBytes;
using testing::int32Bytes;
using testing::TempDir;

// The rows expected when the file's valuesPerPoint is 12. The trailing key column is a flag worked
// out for each row: 1 when the point's index is among its record's key indices, 0 otherwise.
const std::string kHeader12 = "label,point,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,key\n";
// The heading for 13 values per point, where the thirteenth value gets the contrast column between
// v11 and key.
const std::string kHeader13 = "label,point,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,contrast,key\n";

// A record of `points` points whose values are all `value`, then its key indices.
std::string recordBytes(std::int32_t label, std::int32_t points, std::int32_t valuesPerPoint,
                        double value, const std::vector<std::int64_t>& keys) {
    // The record is built in file order: label, pointCount, the values as doubles, keyCount, then
    // the key indices. One point of 12 values with one key therefore takes 8 + 96 + 4 + 4 = 112
    // bytes. The product of points and valuesPerPoint is 32-bit, so this helper suits small
    // records only; the very large ones are made by extending a file instead.
    std::string bytes = int32Bytes({label, points});
    for (std::int32_t i = 0; i < points * valuesPerPoint; ++i) bytes += doubleBytes(value);
    // The count is written even when there are no keys, as a 0 that closes the record. Leaving it
    // out would make the reader take the next record's label for this count.
    bytes += int32Bytes(static_cast<std::int64_t>(keys.size()));
    for (const std::int64_t key : keys) bytes += int32Bytes(key);
    return bytes;
}

// The bytes go to a fixed name, a.beam_desc, and stay in the folder after the run, so a test can
// run the program again on the same file with other arguments. A second call in the same folder
// replaces them.
testing::ProcessResult printFile(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("a.beam_desc");
    testing::writeFile(path, bytes);
    return testing::runProcess(PRINT_DESCRIPTORS_EXE, {path});
}

TEST(PrintDescriptors, TwelveValueRowsCarryLabelPointAndKeyFlag) {
    TempDir dir;
    // The header's count of 3 includes the record {6, 0}, which has no points and ends right after
    // its pointCount, with neither values nor a keyCount. It must give no row and must not shift
    // the reading of the record behind it. The keys {2, 0} are deliberately out of order: points 0
    // and 2 are flagged all the same, and point 1 is not.
    const testing::ProcessResult result =
        printFile(dir, int32Bytes({3, 12}) + recordBytes(5, 3, 12, 0.5, {2, 0}) +
                           int32Bytes({6, 0}) + recordBytes(-7, 1, 12, 0.25, {}));
    ASSERT_EQ(0, result.exitStatus) << result.out;
    const std::string half = ",0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5";
    const std::string quarter = ",0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25";
    EXPECT_EQ(kHeader12 + "5,0" + half + ",1\n" + "5,1" + half + ",0\n" + "5,2" + half + ",1\n" +
                  "-7,0" + quarter + ",0\n",
              result.out);
    EXPECT_EQ("", result.err);
}

// Every value, whatever its magnitude or sign, reads back with from_chars as the same bits.
TEST(PrintDescriptors, ThirteenValueRowsReadBackExactly) {
    // Values that a fixed number of digits would lose: the smallest subnormal, the largest finite
    // double, a negative zero, and 0.30000000000000004, which six digits would turn into 0.3.
    // There must be exactly 13 of them, to match the valuesPerPoint written below.
    const std::vector<double> values = {0.1,   1.0 / 3, -0.0,    5e-324,    1.7976931348623157e308,
                                        1e-17, 2.0 / 3, 1.0 / 7, 123456.75, 0.30000000000000004,
                                        1.0,   1e21,    0.0};
    // One record of 13 values per point, with label 4 and a single point. The values follow, and
    // then {1, 0} says one key, at index 0, so the row has to end in 1.
    std::string bytes = int32Bytes({1, 13, 4, 1});
    for (const double value : values) bytes += doubleBytes(value);
    bytes += int32Bytes({1, 0});
    TempDir dir;
    const testing::ProcessResult result = printFile(dir, bytes);
    ASSERT_EQ(0, result.exitStatus) << result.out;
    // These three checks stop the test on failure because the steps after them rely on them: the
    // header must be there before it is cut off, and the row must hold at least the 4 characters
    // of "4,0," before its last 3 are taken and the pointer is moved past them.
    ASSERT_EQ(kHeader13, result.out.substr(0, kHeader13.size()));
    const std::string row = result.out.substr(kHeader13.size());
    ASSERT_EQ("4,0,", row.substr(0, 4));
    ASSERT_EQ(",1\n", row.substr(row.size() - 3));
    const char* p = row.data() + 4;
    for (const double value : values) {
        double read = 0;
        // The end given is that of the whole row, not of the field: from_chars stops by itself at
        // the comma, and end.ptr shows where.
        const std::from_chars_result end = std::from_chars(p, row.data() + row.size(), read);
        ASSERT_EQ(std::errc(), end.ec) << row;
        // The bytes are compared rather than the doubles, because -0.0 == 0.0 holds and a lost
        // sign would go unnoticed.
        EXPECT_EQ(doubleBytes(value), doubleBytes(read)) << std::string(p, end.ptr);
        // Steps over the comma that follows each value, including the one between the last value
        // and the key flag.
        p = end.ptr + 1;
    }
    // After 13 values the pointer must stand on the key flag, the second character from the end of
    // "1\n". A row with one value more or fewer would leave it elsewhere.
    EXPECT_EQ(row.data() + row.size() - 2, p) << row;
}

// With --regions, each row gains the piece of its region and its point's x and y, and keeps every
// other value as it was; a region of no points takes its piece number and gives no row.
TEST(PrintDescriptors, RegionsAddPieceAndPlace) {
    TempDir dir;
    const std::string regions = dir.file("a.region");
    // Three regions share label 5, and the middle one has no points. The regions stand in the same
    // order, with the same labels and point counts, as the descriptor records below, since the
    // program refuses a pair that differs. The coordinates include negative ones and the largest
    // 32-bit integer.
    testing::writeFile(regions, int32Bytes(4) + testing::regionRecord(5, {{10, -20}, {11, 21}}) +
                                    testing::emptyRegionRecord(5, 0, 3) +
                                    testing::regionRecord(5, {{2147483647, 0}}, 1) +
                                    testing::regionRecord(-7, {{-1, -2}}));
    const std::string bytes = int32Bytes({4, 12}) + recordBytes(5, 2, 12, 0.5, {1}) +
                              int32Bytes({5, 0}) + recordBytes(5, 1, 12, 0.25, {0}) +
                              recordBytes(-7, 1, 12, 1.0, {});
    // This run has to come first: printFile writes the a.beam_desc that the run with --regions
    // then reads.
    const testing::ProcessResult plain = printFile(dir, bytes);
    const testing::ProcessResult placed =
        testing::runProcess(PRINT_DESCRIPTORS_EXE, {"--regions", regions, dir.file("a.beam_desc")});
    ASSERT_EQ(0, placed.exitStatus) << placed.out;
    EXPECT_EQ("", placed.err);
    const std::string half = ",0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5";
    const std::string quarter = ",0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25";
    const std::string one = ",1,1,1,1,1,1,1,1,1,1,1,1";
    // The row "5,2,0" shows the numbering: the regions of label 5 are pieces 0, 1 and 2, and piece
    // 1 is the one without points, so the rows go from piece 0 straight to piece 2. Label -7
    // starts again at piece 0.
    EXPECT_EQ(
        "label,piece,point,x,y,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,key\n"
        "5,0,0,10,-20" +
            half + ",0\n" + "5,0,1,11,21" + half + ",1\n" + "5,2,0,2147483647,0" + quarter +
            ",1\n" + "-7,0,0,-1,-2" + one + ",0\n",
        placed.out);
    // The same file without --regions prints today's columns.
    EXPECT_EQ(kHeader12 + "5,0" + half + ",0\n" + "5,1" + half + ",1\n" + "5,0" + quarter + ",1\n" +
                  "-7,0" + one + ",0\n",
              plain.out);
}

using BadInput = testing::ProcessCase;
using testing::under;

// The row's descriptor file is {in}; the run writes no file.
const testing::ProcessLayout kLayout = {
    .executable = PRINT_DESCRIPTORS_EXE,
    .inputFile = "a.beam_desc",
    .files = {{"other.beam_desc", "unrelated"}},
    .placeholders = {{"{in}", "a.beam_desc"}},
};

// Holds no state of its own; it only ties the rows to the test below. The rows with --regions have
// a separate fixture, because every TEST_P of a fixture runs with all the rows instantiated for
// it, and each set needs its own layout.
class PrintDescriptorsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PrintDescriptorsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

// {in} stays a placeholder here and is filled in through the layout's placeholders, so the same
// prefix serves the rows of both suites.
const std::string kBad = "Bad descriptor file {in}";

// A record of 100,000,000 points whose values fit the file's size (holes up to 9.7 GB) but not
// the process's memory. Outside every row's folder, which a snapshot reads whole.
const TempDir& sparseFolder() {
    // Made on the first call, which comes while the path constants of this file are being
    // initialized. A function-local static is ready at that moment, and both large files share the
    // one folder.
    static const TempDir folder;
    return folder;
}
const std::string kLargeRecordFile = sparseFolder().file("large.beam_desc");

void makeLargeRecordFile(const TempDir&) {
    // The header and the record's first two numbers are all that is really written. The values
    // need 100,000,000 x 12 x 8 = 9.6 GB, so the 9.7 GB length set next leaves enough bytes after
    // them. With a shorter file the run would end on the line about missing bytes and never get as
    // far as asking for the memory.
    testing::writeFile(kLargeRecordFile, int32Bytes({1, 12, 1, 100000000}));
    ASSERT_EQ(0, ::truncate(kLargeRecordFile.c_str(), 9'700'000'000));
}

// Ten regions of 60 points, the third cut inside its values.
std::string cutThirdRecord() {
    std::string bytes = int32Bytes({10, 12});
    for (int label = 1; label <= 2; ++label) bytes += recordBytes(label, 60, 12, 0.125, {0, 59});
    // Of the 3000 bytes kept, 8 are the label and pointCount, which leaves the 2992 that the
    // expected line names, against the 60 x 12 x 8 = 5760 needed. The seven records after this one
    // are never written, as the run must stop here.
    return bytes + recordBytes(3, 60, 12, 0.125, {0}).substr(0, 3000);
}

// Each row gives a name, the bytes of {in}, the arguments, the exit status and the expected line,
// then an optional prepare step. The numbers in a line follow from its bytes: a region file begins
// with its count and a first label, so label 5 is read as valuesPerPoint, and a record of 3 points
// takes key indices 0 to 2, so 3 is the first one outside. NoRegions is the row that succeeds,
// printing just the heading.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrintDescriptorsBadInput,
    ::testing::Values(
        BadInput{"NoArguments", "", {}, 255, "Usage: print-descriptors descriptors.beam_desc"},
        BadInput{"MissingFile", "", {"{dir}/none"}, 255, "Cannot open file {dir}/none for reading"},
        BadInput{"Directory", "", {"{dir}"}, 255, "Cannot open file {dir} for reading"},
        BadInput{"UnreadableFile",
                 int32Bytes({0, 12}),
                 {"{in}"},
                 255,
                 "Cannot open file {in} for reading",
                 [](const TempDir& dir) { ::chmod(dir.file("a.beam_desc").c_str(), 0); },
                 true},
        BadInput{"EmptyFile", "", {"{in}"}, 255, kBad + ": the file ends inside its 8-byte header"},
        BadInput{"RegionFileGivenInstead",
                 int32Bytes({1, 5, 3, 0, 0, 1, 0, 1, 1, 0}),
                 {"{in}"},
                 255,
                 kBad + ": valuesPerPoint is 5, where 12 or 13 is expected"},
        BadInput{"CutThirdOfTenRecords",
                 cutThirdRecord(),
                 {"{in}"},
                 255,
                 kBad + ", record 3 of 10: pointCount 60 needs 5760 bytes of values, but only "
                        "2992 remain"},
        BadInput{"MissingRecord",
                 int32Bytes({2, 13}) + recordBytes(1, 1, 13, 1.0, {0}),
                 {"{in}"},
                 255,
                 kBad + ", record 2 of 2: the file ends before this record"},
        BadInput{"KeyIndexOutsideTheContour",
                 int32Bytes({1, 12}) + recordBytes(1, 3, 12, 1.0, {3}),
                 {"{in}"},
                 255,
                 kBad + ", record 1 of 1: key index 0 is 3, outside 0 to 2"},
        BadInput{"BytesAfterTheLastRecord",
                 int32Bytes({1, 12}) + recordBytes(1, 1, 12, 1.0, {}) + int32Bytes({9}),
                 {"{in}"},
                 255,
                 kBad + ": 4 bytes follow the last of its 1 records"},
        BadInput{"NoRegions",
                 int32Bytes({0, 13}),
                 {"{in}"},
                 0,
                 "label,point,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,contrast,key"},
        BadInput{"EmptyDevice",
                 "",
                 {"/dev/null"},
                 255,
                 "Bad descriptor file /dev/null: the file ends inside its 8-byte header"},
        // The rows are the run's data: rows that cannot be delivered fail the run.
        under(BadInput{"ReaderOfTheRowsGone",
                       int32Bytes({1, 12}) + recordBytes(1, 2, 12, 1.0, {0}),
                       {"{in}"},
                       255,
                       ""},
              {.consoleReaderGone = true}),
        // The record's values fit the file's size, but not the process's memory.
        under(BadInput{"UnderMemoryLimit",
                       "",
                       {kLargeRecordFile},
                       255,
                       "Not enough memory for the 100000000 points of record 1 of 1 of " +
                           kLargeRecordFile,
                       makeLargeRecordFile},
              {.limits = {{RLIMIT_AS, 1ULL << 30}}})),
    [](const auto& row) { return std::string(row.param.name); });

// The rows with --regions: the descriptor file is {in}, the region file {regions}, written by the
// row's prepare step.
const testing::ProcessLayout kRegionsLayout = {
    .executable = PRINT_DESCRIPTORS_EXE,
    .inputFile = "a.beam_desc",
    .files = {{"other.beam_desc", "unrelated"}},
    .placeholders = {{"{in}", "a.beam_desc"}, {"{regions}", "a.region"}},
};

class PrintDescriptorsRegionsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PrintDescriptorsRegionsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kRegionsLayout, GetParam());
}

// A prepare step that writes the region file {regions}.
std::function<void(const TempDir&)> regionFile(std::string bytes) {
    // The step runs long after this function has returned, so the lambda owns its copy of the
    // bytes. The name a.region must stay the one that {regions} stands for in kRegionsLayout.
    return [bytes = std::move(bytes)](const TempDir& dir) {
        testing::writeFile(dir.file("a.region"), bytes);
    };
}

// Two descriptor records of labels 1 and 2, of 2 and 3 points, and region files against them.
const std::string kTwoRecords =
    int32Bytes({2, 12}) + recordBytes(1, 2, 12, 0.5, {0}) + recordBytes(2, 3, 12, 0.5, {0});
// Agrees with the first record of kTwoRecords, label 1 with 2 points, so that rows built on it
// fail at region 2. It is declared before kMatching, which is initialized from it.
const std::string kFirstRegion = testing::regionRecord(1, {{0, 0}, {1, 0}});
const std::string kMatching =
    int32Bytes(2) + kFirstRegion + testing::regionRecord(2, {{0, 1}, {1, 1}, {2, 1}});
const std::string kMismatch = "Region file {regions} does not match descriptor file {in}: ";

// A region of 200,000,000 points whose bytes fit the file's size (holes up to 1.7 GB) but not the
// process's memory, beside a descriptor record of one point.
const std::string kLargeRegionFile = sparseFolder().file("large.region");

void makeLargeRegionFile(const TempDir&) {
    // One region of label 1, whose points need 200,000,000 x 8 = 1.6 GB: less than the 1.7 GB
    // length, more than the 1 GiB limit of its row. The label matches the descriptor record but
    // the point count does not, and the row still expects the line about memory, not the mismatch.
    testing::writeFile(kLargeRegionFile, int32Bytes({1, 1, 200000000}));
    ASSERT_EQ(0, ::truncate(kLargeRegionFile.c_str(), 1'700'000'000));
}

// Most rows change one thing in a matching pair. RegionCut declares 3 points, or 24 bytes, but
// holds one point of 8. DescriptorFileCut drops the last 4 bytes, which are the only key index of
// record 2. Matching succeeds, and its line is the last row printed: label 2, piece 0, point 2 at
// x 2 and y 1, with key 0 because that record's only key is point 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrintDescriptorsRegionsBadInput,
    ::testing::Values(
        BadInput{"RegionsValueMissing",
                 kTwoRecords,
                 {"{in}", "--regions"},
                 255,
                 "--regions needs the region file the descriptors were made from"},
        BadInput{"RegionFileMissing",
                 kTwoRecords,
                 {"{in}", "--regions", "{dir}/none"},
                 255,
                 "Cannot open file {dir}/none for reading"},
        BadInput{"RegionFileEmpty",
                 kTwoRecords,
                 {"{in}", "--regions", "{regions}"},
                 255,
                 "Region file {regions}: its numRegions is missing (0 bytes remain where 4 are "
                 "needed)",
                 regionFile("")},
        BadInput{"FewerRegions",
                 kTwoRecords,
                 {"{in}", "--regions", "{regions}"},
                 255,
                 kMismatch + "it holds 1 region, the descriptor file 2",
                 regionFile(int32Bytes(1) + kFirstRegion)},
        BadInput{"MoreRegions",
                 int32Bytes({0, 12}),
                 {"{in}", "--regions={regions}"},
                 255,
                 kMismatch + "it holds 2 regions, the descriptor file 0",
                 regionFile(kMatching)},
        BadInput{"LabelDiffers",
                 kTwoRecords,
                 {"{in}", "--regions", "{regions}"},
                 255,
                 kMismatch + "region 2 of 2 has label 3, its descriptor record label 2",
                 regionFile(int32Bytes(2) + kFirstRegion +
                            testing::regionRecord(3, {{0, 1}, {1, 1}, {2, 1}}))},
        BadInput{
            "PointCountDiffers",
            kTwoRecords,
            {"{in}", "--regions", "{regions}"},
            255,
            kMismatch + "region 2 of 2 has 2 points, its descriptor record 3",
            regionFile(int32Bytes(2) + kFirstRegion + testing::regionRecord(2, {{0, 1}, {1, 1}}))},
        BadInput{"RegionCut",
                 kTwoRecords,
                 {"{in}", "--regions", "{regions}"},
                 255,
                 "Region file {regions}, region 2 of 2: pointCount 3 needs 24 bytes of points, "
                 "but only 8 remain",
                 regionFile(int32Bytes(2) + kFirstRegion + int32Bytes({2, 3, 0, 1}))},
        BadInput{"DescriptorFileCut",
                 kTwoRecords.substr(0, kTwoRecords.size() - 4),
                 {"{in}", "--regions", "{regions}"},
                 255,
                 kBad + ", record 2 of 2: keyCount 1 needs 4 bytes of key indices, "
                        "but only 0 remain",
                 regionFile(kMatching)},
        BadInput{"Matching",
                 kTwoRecords,
                 {"{in}", "--regions", "{regions}"},
                 0,
                 "2,0,2,2,1,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0",
                 regionFile(kMatching)},
        under(BadInput{"RegionUnderMemoryLimit",
                       int32Bytes({1, 12}) + recordBytes(1, 1, 12, 0.5, {}),
                       {"{in}", "--regions", kLargeRegionFile},
                       255,
                       "Not enough memory for the 200000000 points of region 1 of " +
                           kLargeRegionFile,
                       makeLargeRegionFile},
              {.limits = {{RLIMIT_AS, 1ULL << 30}}})),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
