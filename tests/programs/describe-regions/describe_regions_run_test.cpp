// The run in-process: the one-character wait reads from the given stream only on errors; the
// progress line, given a terminal, is taken off before every console line; and what the region
// loop reports of its progress.
#include "programs/describe_regions_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "describe/description_files.hpp"
#include "describe/region_loop.hpp"
#include "programs/progress_line.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::regionRecord;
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

// The outline of a w x h rectangle from (0, 0): 2w + 2h points.
Contour rectangleOutline(std::int32_t w, std::int32_t h) {
    Contour points;
    for (std::int32_t i = 0; i < w; ++i) points.emplace_back(i, 0);
    for (std::int32_t i = 0; i < h; ++i) points.emplace_back(w, i);
    for (std::int32_t i = 0; i < w; ++i) points.emplace_back(w - i, h);
    for (std::int32_t i = 0; i < h; ++i) points.emplace_back(0, h - i);
    return points;
}

// The descriptor file buffers a megabyte and writes it only with the field after the one that
// fills it. When a record ends exactly at the megabyte on a full disk, the run therefore reads the
// next region before any write fails, and a cut next region is what it reports.
TEST(DescribeRegionsRun, RecordEndingAtTheFullBufferIsFollowedByTheNextRegion) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<Contour> shapes = {rectangleOutline(16, 16), rectangleOutline(20, 9),
                                         rectangleOutline(7, 30),  rectangleOutline(33, 2),
                                         rectangleOutline(25, 25), rectangleOutline(13, 40)};
    // Each shape's descriptor record size, from a run on a regular file.
    std::vector<std::size_t> sizes;
    for (const Contour& shape : shapes) {
        TempDir dir;
        writeFile(dir.file("a.region"), int32Bytes({1}) + regionRecord(0, shape));
        std::istringstream input("x");
        std::ostringstream console;
        ASSERT_EQ(0, runWith(dir, input, console)) << console.str();
        sizes.push_back(testing::readFile(dir.file("a.beam_desc")).size() - 8);
    }
    // Two shapes whose records, after the 8-byte header, fill the megabyte exactly.
    const std::size_t target = (std::size_t{1} << 20) - 8;
    std::optional<std::vector<std::size_t>> counts;
    for (std::size_t a = 0; a < sizes.size() && !counts; ++a) {
        for (std::size_t b = a + 1; b < sizes.size() && !counts; ++b) {
            for (std::size_t ca = 0; ca * sizes[a] <= target; ++ca) {
                if ((target - ca * sizes[a]) % sizes[b] != 0) continue;
                counts.emplace(sizes.size(), 0);
                (*counts)[a] = ca;
                (*counts)[b] = (target - ca * sizes[a]) / sizes[b];
                break;
            }
        }
    }
    ASSERT_TRUE(counts.has_value()) << "no two shapes fill the megabyte exactly";
    std::string records;
    std::int32_t numRecords = 0;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        for (std::size_t c = 0; c < (*counts)[k]; ++c) {
            records += regionRecord(numRecords++, shapes[k]);
        }
    }
    TempDir dir;
    // After them, a region that announces 100 points and holds one.
    writeFile(dir.file("a.region"),
              int32Bytes({numRecords + 1}) + records + int32Bytes({7, 100, 1, 2}));
    std::filesystem::create_symlink("/dev/full", dir.file("a.beam_desc"));
    std::istringstream input("x");
    std::ostringstream console;
    EXPECT_EQ(-1, runWith(dir, input, console));
    EXPECT_EQ("numRegions: " + std::to_string(numRecords + 1) + "\nRegion file " +
                  dir.file("a.region") + ", region " + std::to_string(numRecords + 1) + " of " +
                  std::to_string(numRecords + 1) +
                  ": pointCount 100 needs 800 bytes of points, but only 8 remain\n",
              console.str());
}

// A region file of small regions, each a "We should not have ..." line, around one the pool
// splits into blocks.
std::string mixedRegions() {
    return int32Bytes({4}) + regionRecord(1, {{0, 0}, {4, 0}, {0, 3}}) +
           regionRecord(2, testing::walkBlob({.radius = 400.0, .samples = 5000})) +
           regionRecord(3, {{1, 1}}) + regionRecord(4, rectangleOutline(5, 6));
}

// The console and the terminal one stream, as on a terminal that shows both: each console line
// starts where no progress line is shown, and what is left once the progress line's draws and
// clears are taken out is the console of a run without a terminal.
TEST(DescribeRegionsRun, ProgressLineIsTakenOffBeforeEveryConsoleLine) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole");
        TempDir dir;
        writeFile(dir.file("a.region"), mixedRegions() + (cut ? "\x05" : ""));
        if (cut) {
            // One more region announced than the file holds.
            std::string bytes = testing::readFile(dir.file("a.region"));
            bytes.replace(0, 4, int32Bytes({5}));
            writeFile(dir.file("a.region"), bytes);
        }
        std::istringstream plainInput("x");
        std::ostringstream plainConsole;
        const int plainStatus = runWith(dir, plainInput, plainConsole);
        EXPECT_EQ(plainStatus, cut ? -1 : 0) << plainConsole.str();

        const std::string in = dir.path().string();
        const char* args[] = {"describe-regions", in.c_str(), in.c_str(), "a", "--threads", "3"};
        std::istringstream input("x");
        std::stringstream shared;
        const int status = runDescribeRegions(args, input, shared, DescriptorKernel::kAuto,
                                              {.stream = &shared, .columns = 0, .width = nullptr});
        EXPECT_EQ(status, plainStatus);
        const testing::ProgressOutput output = testing::splitProgressOutput(shared.str());
        EXPECT_EQ(output.fault, "") << shared.str();
        EXPECT_EQ(output.console, plainConsole.str());
        ASSERT_FALSE(output.drawn.empty());
        EXPECT_EQ(output.drawn.front(),
                  "0 of " + std::string(cut ? "5" : "4") + " regions, 0 points");
    }
}

// A terminal narrower than the line gets it cut one column short of the edge, so that it never
// wraps onto a second row.
TEST(DescribeRegionsRun, ProgressLineFitsTheTerminal) {
    TempDir dir;
    writeFile(dir.file("a.region"), mixedRegions());
    const std::string in = dir.path().string();
    const char* args[] = {"describe-regions", in.c_str(), in.c_str(), "a"};
    std::istringstream input("x");
    std::ostringstream console;
    std::ostringstream terminal;
    ASSERT_EQ(0, runDescribeRegions(args, input, console, DescriptorKernel::kAuto,
                                    {.stream = &terminal, .columns = 12, .width = nullptr}));
    const testing::ProgressOutput output = testing::splitProgressOutput(terminal.str());
    EXPECT_EQ(output.fault, "");
    ASSERT_FALSE(output.drawn.empty());
    EXPECT_EQ(output.drawn.front(), "0 of 4 regi");
}

// A terminal resized during a run: its width is asked before each redraw, so the line is cut to
// the width of the moment, down to one column; a line drawn on a wider terminal, which a rewrapping
// terminal (tmux) has spread over several rows, is redrawn and taken off from its first row, where
// its other rows were once left behind.
TEST(ProgressLine, FollowsTheTerminalAsItIsResized) {
    std::ostringstream console;
    std::ostringstream terminal;
    std::int32_t width = 80;
    const DescriptionProgress progress{.regionsDone = 22,
                                       .numRegions = 40,
                                       .pointsDone = 185589,
                                       .bytesDone = 0,
                                       .recordBytes = std::nullopt};
    const auto redrawLater = [](ProgressLine& line, const DescriptionProgress& shown) {
        std::this_thread::sleep_for(ProgressLine::kRedrawInterval + std::chrono::milliseconds(20));
        line.report(shown);
    };
    {
        ProgressLine line(console,
                          {.stream = &terminal, .columns = 0, .width = [&width] { return width; }});
        line.report(progress);
        width = 25;
        redrawLater(line, progress);
        width = 1;
        redrawLater(line, progress);
        width = 10;
        redrawLater(line, progress);
        width = 4;
    }
    EXPECT_EQ(terminal.str(),
              // 80 columns: the whole line.
              "\r22 of 40 regions, 185589 points\033[K"
              // 25: one row up, where the 31 characters now begin, and 24 of them.
              "\r\033[1A22 of 40 regions, 185589\033[J"
              // 1: 23 rows up, and nothing, since a character would wrap.
              "\r\033[23A\033[J"
              // 10: nothing was drawn, so the line starts where the cursor is.
              "\r22 of 40 \033[K"
              // 4 as the line goes: its 9 characters span three rows.
              "\r\033[2A\033[J");
    EXPECT_EQ(console.str(), "");
}

TEST(ProgressText, SaysRateAndTimeLeftOnceKnown) {
    DescriptionProgress progress{.regionsDone = 3,
                                 .numRegions = 10,
                                 .pointsDone = 5000,
                                 .bytesDone = 250,
                                 .recordBytes = 1000};
    EXPECT_EQ(progressText(progress, 0.0), "3 of 10 regions, 5000 points");
    EXPECT_EQ(progressText(progress, 2.0),
              "3 of 10 regions, 5000 points, 2500 points/s, about 6 s left");
    EXPECT_EQ(progressText(progress, 40.0),
              "3 of 10 regions, 5000 points, 125 points/s, about 2 min 0 s left");
    EXPECT_EQ(progressText(progress, 2400.0),
              "3 of 10 regions, 5000 points, 2 points/s, about 2 h 0 min left");
    // No size (a pipe), or nothing done yet: no time left.
    progress.recordBytes.reset();
    EXPECT_EQ(progressText(progress, 2.0), "3 of 10 regions, 5000 points, 2500 points/s");
    progress.recordBytes = 1000;
    progress.bytesDone = 0;
    EXPECT_EQ(progressText(progress, 2.0), "3 of 10 regions, 5000 points, 2500 points/s");
}

// A describer that writes nothing of its own and reports its points in blocks of 100.
class BlockReporter final : public RegionDescriber {
public:
    void fillRecord(const Contour& contour, DescriptorRecordFill& /*record*/,
                    const PointsWritten& written) override {
        const auto n = static_cast<std::int32_t>(contour.size());
        for (std::int32_t done = std::min(n, 100);; done = std::min(n, done + 100)) {
            written(done);
            if (done == n) break;
        }
    }
};

// Before the first region, within each region block by block and after each: regions and points
// only grow, the bytes behind them too, and the last report has every region, every point and
// every byte after numRegions.
TEST(RegionLoop, ReportsRegionsPointsAndBytesAsTheyAreDone) {
    TempDir dir;
    // 250, 0 (a record with a second point list, skipped), 3 and 1000 points.
    const std::vector<std::int32_t> counts = {250, 0, 3, 1000};
    const std::string bytes = int32Bytes({4}) + regionRecord(0, rectangleOutline(62, 63)) +
                              testing::emptyRegionRecord(1, 0, 2) +
                              regionRecord(2, {{0, 0}, {4, 0}, {0, 3}}, 1) +
                              regionRecord(3, rectangleOutline(250, 250));
    writeFile(dir.file("a.region"), bytes);
    Result<DescriptionFiles> files =
        openDescriptionFiles(dir.file("a.region"), dir.file("a.beam_desc"), kTwelveValueLayout);
    ASSERT_TRUE(files.ok()) << files.message();
    BlockReporter describer;
    std::vector<DescriptionProgress> reports;
    ASSERT_TRUE(describeEachRegion(files.value(), describer, [&](const DescriptionProgress& p) {
                    reports.push_back(p);
                }).ok());

    ASSERT_GE(reports.size(), 1 + counts.size());
    EXPECT_EQ(reports.front().regionsDone, 0);
    EXPECT_EQ(reports.front().pointsDone, 0);
    EXPECT_EQ(reports.front().bytesDone, 0u);
    std::int32_t regions = 0;
    std::int64_t points = 0;
    for (std::size_t k = 0; k < reports.size(); ++k) {
        SCOPED_TRACE(k);
        const DescriptionProgress& p = reports[k];
        EXPECT_EQ(p.numRegions, 4);
        EXPECT_EQ(p.recordBytes, bytes.size() - 4);
        if (k > 0) {
            EXPECT_GE(p.regionsDone, reports[k - 1].regionsDone);
            EXPECT_LE(p.regionsDone, reports[k - 1].regionsDone + 1);
            EXPECT_GE(p.pointsDone, reports[k - 1].pointsDone);
            EXPECT_GE(p.bytesDone, reports[k - 1].bytesDone);
        }
        if (p.regionsDone > regions) {
            // The report after a region: every point of the regions so far.
            points += std::max(counts[static_cast<std::size_t>(regions)], 0);
            regions = p.regionsDone;
            EXPECT_EQ(p.pointsDone, points);
        }
    }
    EXPECT_EQ(reports.back().regionsDone, 4);
    EXPECT_EQ(reports.back().pointsDone, 1253);
    EXPECT_EQ(reports.back().bytesDone, bytes.size() - 4);
    // The 1000-point region reports each of its ten blocks, then itself.
    EXPECT_EQ(reports.size(), 1 + (3 + 1) + 1 + (1 + 1) + (10 + 1));
}

// A describer whose memory runs out at the region of `failingRegion` points; the others as
// BlockReporter.
class FailingAt final : public RegionDescriber {
public:
    explicit FailingAt(std::size_t failingRegion) : failingRegion_(failingRegion) {}
    void fillRecord(const Contour& contour, DescriptorRecordFill& record,
                    const PointsWritten& written) override {
        if (contour.size() == failingRegion_) throw std::bad_alloc();
        BlockReporter().fillRecord(contour, record, written);
    }

private:
    std::size_t failingRegion_;
};

// A std::bad_alloc passes the loop as it is, the region it left named in RegionInHand, and the
// descriptor file keeps the whole records before that region, as many bytes as a whole run over
// those regions alone writes. After a whole run no region is in hand.
TEST(RegionLoop, MemoryThatRunsOutPassesWithTheRegionNamedAndWholeRecordsKept) {
    TempDir dir;
    const std::vector<std::string> records = {
        regionRecord(0, rectangleOutline(62, 63)), testing::emptyRegionRecord(1, 0, 2),
        regionRecord(2, {{0, 0}, {4, 0}, {0, 3}}, 1), regionRecord(3, rectangleOutline(250, 250))};
    // The descriptor file's bytes after describing the first `regions` records through
    // `describer`, with `inHand` as the loop left it.
    const auto describe = [&](std::size_t regions, RegionDescriber& describer,
                              RegionInHand& inHand) {
        std::string bytes = int32Bytes({static_cast<std::int32_t>(regions)});
        for (std::size_t k = 0; k < regions; ++k) bytes += records[k];
        writeFile(dir.file("a.region"), bytes);
        Result<DescriptionFiles> files =
            openDescriptionFiles(dir.file("a.region"), dir.file("a.beam_desc"), kTwelveValueLayout);
        EXPECT_TRUE(files.ok()) << files.message();
        EXPECT_TRUE(describeEachRegion(files.value(), describer, nullptr, inHand).ok());
        return testing::readFile(dir.file("a.beam_desc"));
    };

    struct Case {
        std::size_t failingRegion;  // its points
        std::int32_t regionIndex;
    };
    for (const Case c : {Case{250, 0}, Case{3, 2}, Case{1000, 3}}) {
        SCOPED_TRACE(c.regionIndex);
        BlockReporter whole;
        RegionInHand afterWholeRun{.regionIndex = 7, .pointCount = 5};
        const std::string before =
            describe(static_cast<std::size_t>(c.regionIndex), whole, afterWholeRun);
        EXPECT_EQ(std::nullopt, afterWholeRun.regionIndex);

        FailingAt failing(c.failingRegion);
        RegionInHand inHand;
        EXPECT_THROW((void)describe(records.size(), failing, inHand), std::bad_alloc);
        EXPECT_EQ(c.regionIndex, inHand.regionIndex);
        EXPECT_EQ(static_cast<std::int32_t>(c.failingRegion), inHand.pointCount);
        const std::string kept = testing::readFile(dir.file("a.beam_desc"));
        // The same records after a header that counts four regions.
        ASSERT_EQ(before.size(), kept.size());
        EXPECT_EQ(before.substr(4), kept.substr(4));
    }
}

}  // namespace
}  // namespace salient
