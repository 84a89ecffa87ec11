// Each reader and writer of the description files fails with the kind its callers decide by: the
// module's exception, a program's reaction. A read that fails is kCannotRead wherever in the file
// it happens (reading /proc/self/mem from offset 0 fails with EIO), never kBadData.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "describe/binary_io.hpp"
#include "describe/description_files.hpp"
#include "describe/descriptor_file_reader.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/region_file.hpp"
#include "describe/region_file_writer.hpp"
#include "io/status.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::TempDir;

// Linux lets a process open its own memory file, so the fault comes from the read itself and not
// from the opening, which MissingRegionFile covers.
constexpr const char* kFailingRead = "/proc/self/mem";

// The callbacks ignore what they get and return true, so the reading goes on until the end or the
// first fault, and only the Status comes back.
Status regionFileRead(const std::string& path) {
    BinaryReader file(path);
    RegionRecord region;
    return readRegionFile(
        file, region, [](std::int32_t) {}, [](std::int32_t, RegionRecord&) { return true; });
}

Status descriptorFileRead(const std::string& path) {
    BinaryReader file(path);
    DescriptorRecord record;
    return readDescriptorFile(
        file, record, [](const DescriptorHeader&) {},
        [](std::int32_t, DescriptorRecord&) { return true; });
}

struct KindCase {
    const char* name;
    // Gets a fresh, empty folder in each test, so rows may reuse file names such as d.beam_desc.
    std::function<Status(const TempDir&)> run;
    StatusKind kind;
};

class FailureKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FailureKinds, AreTheOnesCallersDecideBy) {
    const TempDir dir;
    const Status fault = GetParam().run(dir);
    // Stops here on success, as the kind of a Status without a fault says nothing about the row.
    ASSERT_FALSE(fault.ok());
    EXPECT_EQ(GetParam().kind, fault.kind()) << fault.message();
}

const KindCase kKindCases[] = {
    {"MissingRegionFile",
     [](const TempDir& d) { return BinaryReader::open(d.file("none.region")).status(); },
     StatusKind::kCannotRead},
    {"RegionReadFails", [](const TempDir&) { return regionFileRead(kFailingRead); },
     StatusKind::kCannotRead},
    {"CutRegionFile",
     [](const TempDir& d) {
         // These 20 bytes read without any system error and simply end too soon. That is a fault
         // of the content, hence kBadData, where a read that fails gives kCannotRead.
         testing::writeFile(d.file("cut.region"), int32Bytes({1, 7, 3, 0, 0}));
         return regionFileRead(d.file("cut.region"));
     },
     StatusKind::kBadData},
    {"DescriptorReadFails", [](const TempDir&) { return descriptorFileRead(kFailingRead); },
     StatusKind::kCannotRead},
    {"UnknownLayout",
     [](const TempDir& d) {
         // With 0 records announced, the value count 11 is the only thing that can be wrong.
         testing::writeFile(d.file("d.beam_desc"), int32Bytes({0, 11}));
         return descriptorFileRead(d.file("d.beam_desc"));
     },
     StatusKind::kBadData},
    {"BytesAfterTheLastRecord",
     [](const TempDir& d) {
         // The header is valid and announces no records, so the one extra byte is the whole fault.
         testing::writeFile(d.file("d.beam_desc"), int32Bytes({0, 12}) + "x");
         return descriptorFileRead(d.file("d.beam_desc"));
     },
     StatusKind::kBadData},
    {"RefusedRecords",
     [](const TempDir&) {
         // 2 points of 12 values need 24 values and the record gives none. No file is involved,
         // yet the kind is the same as for bad bytes read from one.
         const std::vector<DescriptorRecordView> records = {{.label = 1, .pointCount = 2}};
         return checkDescriptorRecords(records, 12);
     },
     StatusKind::kBadData},
    {"DescriptorFileInAMissingFolder",
     [](const TempDir& d) { return writeDescriptorFile(d.file("no/d.beam_desc"), 12, {}); },
     StatusKind::kCannotWrite},
    {"RegionFileInAMissingFolder",
     [](const TempDir& d) { return RegionFileWriter::create(d.file("no/r.region"), 0).status(); },
     StatusKind::kCannotWrite},
    {"DescriptorFileIsTheRegionFile",
     [](const TempDir& d) {
         // The file is written first so that there is something to open. Both paths then name it,
         // and writing descriptors there would destroy the regions being read; the refusal
         // concerns the output, hence kCannotWrite.
         testing::writeFile(d.file("a.region"), int32Bytes({0}));
         return openDescriptionFiles(d.file("a.region"), d.file("a.region"), kTwelveValueLayout)
             .status();
     },
     StatusKind::kCannotWrite},
};

INSTANTIATE_TEST_SUITE_P(Each, FailureKinds, ::testing::ValuesIn(kKindCases),
                         [](const ::testing::TestParamInfo<KindCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // no two rows may share a name.
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace salient
