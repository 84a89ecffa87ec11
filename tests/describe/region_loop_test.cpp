// The region loop over a describer's form apart, held to the loop in turn: every thread count and
// path gives the file, the console lines and the status that the literal loop gives one region at
// a time, on files of thousands of tiny regions, of regions of 1 to 9 points and of regions cut
// into chunks, and a fault in the middle of a file leaves the records before it whole and nothing
// after.
#include "describe/region_loop.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "describe/description_files.hpp"
#include "describe/descriptor_pool.hpp"
#include "describe/twelve_value_describer.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::regionRecord;
using testing::TempDir;

// The twelve-value describer, its form apart offered or not, that can refuse a region or run out
// of memory on one: `refused` fails checkRegion for the region of that index (from 0); for the
// region of kShortSize points, which a file holds once, `apartShort` throws std::bad_alloc from
// its key indices made apart and `inTurnShort` from fillRecord.
class Describer final : public RegionDescriber {
public:
    struct Faults {
        std::optional<std::int32_t> refused;
        bool apartShort = false;
        bool inTurnShort = false;
        // Apart, from beforeRecordApart instead, as the record is about to be written.
        bool writingShort = false;
    };
    static constexpr std::size_t kShortSize = 777;

    Describer(DescriptorPool& pool, bool apart, Faults faults, std::vector<std::string>& console)
        : inner_(pool, [&console](std::int32_t n) { console.push_back(std::to_string(n)); }),
          apart_(apart),
          faults_(faults) {}

    Status checkRegion(const RegionRecord& region, std::int32_t regionIndex,
                       std::int32_t numRegions) override {
        if (faults_.refused == regionIndex) {
            return Status::error(StatusKind::kBadData, "refused " + std::to_string(regionIndex));
        }
        return inner_.checkRegion(region, regionIndex, numRegions);
    }
    void fillRecord(const Contour& contour, DescriptorRecordFill& record,
                    const PointsWritten& written) override {
        if (faults_.inTurnShort && contour.size() == kShortSize) throw std::bad_alloc();
        inner_.fillRecord(contour, record, written);
    }
    [[nodiscard]] std::int32_t threadsApart() const noexcept override {
        return apart_ ? inner_.threadsApart() : 0;
    }
    [[nodiscard]] DescriptorKernel kernelApart() const noexcept override {
        return inner_.kernelApart();
    }
    void encodeValuesApart(const Contour& contour, std::int32_t first, std::span<const double> rows,
                           unsigned char* out) const override {
        inner_.encodeValuesApart(contour, first, rows, out);
    }
    [[nodiscard]] std::vector<std::int32_t> keyIndicesApart(const Contour& contour) const override {
        if (faults_.apartShort && contour.size() == kShortSize) throw std::bad_alloc();
        return inner_.keyIndicesApart(contour);
    }
    void beforeRecordApart(std::int32_t pointCount) override {
        if (faults_.writingShort && static_cast<std::size_t>(pointCount) == kShortSize) {
            throw std::bad_alloc();
        }
        inner_.beforeRecordApart(pointCount);
    }

private:
    TwelveValueDescriber inner_;
    bool apart_;
    Faults faults_;
};

// What one run leaves.
struct Outcome {
    std::string status;  // "ok", the fault's line, or "memory"
    std::optional<std::int32_t> regionInHand;
    std::string descriptor;
    std::vector<std::string> fewPointLines;
    std::vector<std::int32_t> regionsReported;
};

Outcome describe(const std::string& regionBytes, std::int32_t threads, DescriptorKernel path,
                 bool apart, Describer::Faults faults = {}) {
    const TempDir dir;
    testing::writeFile(dir.file("a.region"), regionBytes);
    Outcome outcome;
    {
        Result<DescriptionFiles> files =
            openDescriptionFiles(dir.file("a.region"), dir.file("a.beam_desc"), kTwelveValueLayout);
        EXPECT_TRUE(files.ok()) << files.message();
        if (!files.ok()) return outcome;
        DescriptorPool pool(threads, path);
        Describer describer(pool, apart, faults, outcome.fewPointLines);
        RegionInHand inHand;
        try {
            const Status status = describeEachRegion(
                files.value(), describer,
                [&](const DescriptionProgress& p) {
                    outcome.regionsReported.push_back(p.regionsDone);
                },
                inHand);
            outcome.status = status.ok() ? "ok"
                                         : testing::replaceAll(status.message(),
                                                               {{dir.path().string(), "{dir}"}});
        } catch (const std::bad_alloc&) {
            outcome.status = "memory";
            outcome.regionInHand = inHand.regionIndex;
        }
    }
    outcome.descriptor = testing::readFile(dir.file("a.beam_desc"));
    return outcome;
}

// A random walk of `points` points, 8-connected, from (x, y).
Contour walk(std::mt19937& random, std::int32_t points, std::int32_t x, std::int32_t y) {
    Contour contour;
    std::uniform_int_distribution<int> step(-1, 1);
    for (std::int32_t k = 0; k < points; ++k) {
        contour.emplace_back(x, y);
        x += step(random);
        y += step(random);
    }
    return contour;
}

std::string regionFile(const std::vector<std::string>& records) {
    std::string bytes = int32Bytes({static_cast<std::int32_t>(records.size())});
    for (const std::string& record : records) bytes += record;
    return bytes;
}

// 3,000 regions of 1 to 60 points, a record of no points and one of a negative count among them.
std::string tinyRegions() {
    std::mt19937 random(11);
    std::vector<std::string> records;
    for (std::int32_t k = 0; k < 3000; ++k) {
        if (k % 500 == 7) {
            records.push_back(testing::emptyRegionRecord(k, k % 1000 == 7 ? 0 : -3, 1));
            continue;
        }
        const auto points = static_cast<std::int32_t>(1 + random() % 60);
        records.push_back(regionRecord(k, walk(random, points, k, 2 * k)));
    }
    return regionFile(records);
}

// Each count of 1 to 9 points five times, in turn.
std::string fewPointRegions() {
    std::mt19937 random(5);
    std::vector<std::string> records;
    for (std::int32_t round = 0; round < 5; ++round) {
        for (std::int32_t points = 1; points <= 9; ++points) {
            records.push_back(regionRecord(round * 10 + points, walk(random, points, 0, 0)));
        }
    }
    return regionFile(records);
}

// Regions the loop cuts into chunks (about 4,400, 2,000 and 777 points) among small ones.
std::string chunkedRegions() {
    std::mt19937 random(3);
    std::vector<std::string> records;
    records.push_back(regionRecord(1, testing::walkBlob({.radius = 700.0, .samples = 8000})));
    for (std::int32_t k = 0; k < 40; ++k) {
        records.push_back(regionRecord(10 + k, walk(random, 5 + 7 * k, 0, k)));
        if (k == 20) records.push_back(regionRecord(2, walk(random, 2000, 0, 0)));
        if (k == 30) {
            const auto points = static_cast<std::int32_t>(Describer::kShortSize);
            records.push_back(regionRecord(3, walk(random, points, 9, 9)));
        }
    }
    return regionFile(records);
}

struct Input {
    const char* name;
    std::function<std::string()> bytes;
    bool literal;  // the literal loop is quick enough to be the reference
};

const Input kInputs[] = {
    {"ThousandsOfTinyRegions", tinyRegions, true},
    {"OneToNinePoints", fewPointRegions, true},
    {"ChunkedAmongSmall", chunkedRegions, false},
};

const std::int32_t kThreadCounts[] = {1, 2, 3, 8, 64};

void expectSame(const Outcome& expected, const Outcome& actual) {
    EXPECT_EQ(expected.status, actual.status);
    EXPECT_EQ(expected.regionInHand, actual.regionInHand);
    EXPECT_TRUE(expected.descriptor == actual.descriptor)
        << expected.descriptor.size() << " bytes expected, " << actual.descriptor.size()
        << " written";
    EXPECT_EQ(expected.fewPointLines, actual.fewPointLines);
    // The progress counts regions as they are written: each report one more, or the same.
    ASSERT_FALSE(actual.regionsReported.empty());
    EXPECT_EQ(expected.regionsReported.back(), actual.regionsReported.back());
    for (std::size_t k = 1; k < actual.regionsReported.size(); ++k) {
        EXPECT_LE(actual.regionsReported[k] - actual.regionsReported[k - 1], 1) << k;
        EXPECT_GE(actual.regionsReported[k], actual.regionsReported[k - 1]) << k;
    }
}

// Every thread count apart, on the default and the portable path: the literal loop's file,
// console lines and status, one region at a time.
TEST(RegionLoopApart, EveryThreadCountGivesWhatTheLoopInTurnGives) {
    for (const Input& input : kInputs) {
        const std::string bytes = input.bytes();
        const Outcome reference = describe(
            bytes, 1, input.literal ? DescriptorKernel::kLiteral : DescriptorKernel::kAuto, false);
        ASSERT_EQ(reference.status, "ok");
        for (const DescriptorKernel path : {DescriptorKernel::kAuto, DescriptorKernel::kPortable}) {
            for (const std::int32_t threads : kThreadCounts) {
                SCOPED_TRACE(std::string(input.name) + ", " + kernelName(path) + ", " +
                             std::to_string(threads) + " threads");
                expectSame(reference, describe(bytes, threads, path, true));
            }
        }
    }
}

// A fault in the middle of a file: a refused region, a file cut inside a region, and memory that
// runs out for a region both apart and in turn, or as its record made apart is written. At every
// thread count the records before it are whole, nothing after it is written, and the run ends with
// what the loop in turn reports. Memory that runs out apart only sends the region through
// fillRecord, and the file is whole.
TEST(RegionLoopApart, FaultInTheMiddleKeepsEveryEarlierRecordAndNothingAfter) {
    const std::string chunked = chunkedRegions();
    std::string cut = tinyRegions();
    cut.resize(cut.size() / 2);
    struct Row {
        const char* name;
        const std::string& bytes;
        Describer::Faults faults;
        const char* expected;  // the status of the run
    };
    const Row rows[] = {
        {"Refused",
         chunked,
         {.refused = 23, .apartShort = false, .inTurnShort = false, .writingShort = false},
         "refused 23"},
        {"Cut", cut, {}, nullptr},
        {"ShortOfMemory",
         chunked,
         {.refused = std::nullopt, .apartShort = true, .inTurnShort = true, .writingShort = false},
         "memory"},
        {"ShortOfMemoryAsTheRecordIsWritten",
         chunked,
         {.refused = std::nullopt, .apartShort = false, .inTurnShort = true, .writingShort = true},
         "memory"},
        {"ShortOfMemoryApartOnly",
         chunked,
         {.refused = std::nullopt, .apartShort = true, .inTurnShort = false},
         "ok"},
    };
    for (const Row& row : rows) {
        const Outcome reference =
            describe(row.bytes, 1, DescriptorKernel::kAuto, false, row.faults);
        if (row.expected != nullptr) {
            EXPECT_EQ(reference.status, row.expected) << row.name;
        } else {
            EXPECT_TRUE(reference.status.starts_with("Region file {dir}/a.region, region "))
                << reference.status;
        }
        for (const std::int32_t threads : kThreadCounts) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(threads) + " threads");
            expectSame(reference,
                       describe(row.bytes, threads, DescriptorKernel::kAuto, true, row.faults));
        }
    }
}

}  // namespace
}  // namespace salient
