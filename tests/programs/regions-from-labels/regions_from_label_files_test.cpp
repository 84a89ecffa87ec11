// regions-from-labels run as a process on label files of the kinds the label-file reader adds:
// 1-, 2- and 4-bit PNGs and 1-bit TIFFs give their labels as stored (a white-is-zero mask is not
// inverted), BigTIFF, tiled, compressed and big-endian TIFFs the region file of their labels, a
// page of a stack with --page; files of other formats are refused by their content whatever their
// name, and --min-points leaves out small pieces and says how many in one line; README's loop over
// the pages of a stack runs as written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "images/label_test_files.hpp"
#include "labels/label_reference.hpp"
#include "support/process_case.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::LabelSamples;
using testing::TempDir;
using testing::TiffLayout;
using testing::under;

// Labels drawn on a small image: discs, a ring with a disc in its hole, pieces of one pixel, and
// one label on the border; `scale` multiplies each label, `most` caps it (1 for a mask).
LabelSamples drawnSamples(std::int64_t scale, std::int64_t most) {
    // Drawn as doubles, so every direct pixel access below must use at<double>, which takes the
    // row first, while cv::Point takes x first.
    cv::Mat m = cv::Mat::zeros(40, 56, CV_64F);
    cv::circle(m, {12, 12}, 8, 1, cv::FILLED);
    // The ring's stroke lies about 12 to 16 pixels from its centre, leaving background between it
    // and the disc of radius 4 drawn next.
    cv::circle(m, {36, 20}, 14, 2, 4);
    cv::circle(m, {36, 20}, 4, 3, cv::FILLED);
    // A second piece of label 1, apart from the disc and touching the left and bottom borders.
    cv::rectangle(m, cv::Rect(0, 30, 10, 10), 1, cv::FILLED);
    // A lone pixel at x 30, y 2, away from the other shapes of label 3, so it is a piece of its
    // own; the next line does the same for label 2.
    m.at<double>(2, 30) = 3;
    m.at<double>(38, 50) = 2;
    cv::circle(m, {55, 0}, 5, 4, cv::FILLED);
    LabelSamples samples{.rows = m.rows, .cols = m.cols, .values = {}};
    for (int y = 0; y < m.rows; ++y) {
        for (int x = 0; x < m.cols; ++x) {
            const auto label = static_cast<std::int64_t>(m.at<double>(y, x));
            // The cap applies after scaling: with scale 4 and cap 15, labels 1 to 4 become 4, 8,
            // 12 and 15. Capping can merge labels, as in a mask where all of them become 1, and
            // background stays 0.
            samples.values.push_back(std::min(label * scale, most));
        }
    }
    return samples;
}

// The reference tracing of `samples`, keeping the regions of at least `minPoints` points.
std::vector<testing::ReferenceRegion> referenceRegions(const LabelSamples& samples,
                                                       std::size_t minPoints = 0) {
    // The reference tracer is given signed 32-bit labels, so sample values must fit that type; the
    // caps used in this test keep to it.
    cv::Mat labels(samples.rows, samples.cols, CV_32S);
    for (int y = 0; y < samples.rows; ++y) {
        for (int x = 0; x < samples.cols; ++x) {
            // The matrix takes row then column, the samples x then y.
            labels.at<std::int32_t>(y, x) = static_cast<std::int32_t>(samples.at(x, y));
        }
    }
    std::vector<testing::ReferenceRegion> kept;
    for (testing::ReferenceRegion& region : testing::referenceLabelRegions(labels)) {
        // The limit is inclusive, so a region of exactly minPoints points stays, and the default
        // of 0 keeps them all.
        if (region.contour.size() >= minPoints) kept.push_back(std::move(region));
    }
    return kept;
}

// Builds the expected file: the number of regions as a 32-bit integer, then one record per region
// in the order the reference gives them. With no regions it is the count alone.
std::string regionFile(const std::vector<testing::ReferenceRegion>& regions) {
    std::string bytes = testing::int32Bytes(static_cast<std::int64_t>(regions.size()));
    for (const testing::ReferenceRegion& region : regions) {
        bytes += testing::regionRecord(region.label, region.contour);
    }
    return bytes;
}

// One case of the suite below: a file to write, the labels expected from it and any extra
// arguments.
struct FileRow {
    const char* name;
    // A function rather than the bytes themselves, so the file is encoded only when its test runs.
    std::function<std::string()> bytes;
    LabelSamples labels;  // what the run traces
    std::vector<std::string> options = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of the object's bytes.
void PrintTo(const FileRow& row, std::ostream* os) { *os << row.name; }

class RegionsFromLabelFileKinds : public ::testing::TestWithParam<FileRow> {};

// Runs the program on one file and compares its output byte for byte with the reference tracing. A
// successful run must also print nothing on either stream.
TEST_P(RegionsFromLabelFileKinds, WriteTheRegionsOfTheLabelsAsStored) {
    const FileRow& row = GetParam();
    const TempDir dir;
    // The name ends in .png for the TIFF rows too, so these cases also need the format to be told
    // from the content.
    testing::writeFile(dir.file("labels.png"), row.bytes());
    std::vector<std::string> args = {dir.file("labels.png"), dir.file("out.region")};
    // Options come after the two file names here; the --min-points test puts them before.
    args.insert(args.end(), row.options.begin(), row.options.end());
    const testing::ProcessResult run = testing::runProcess(REGIONS_FROM_LABELS_EXE, args);
    EXPECT_EQ(0, run.exitStatus) << run.out;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(regionFile(referenceRegions(row.labels)), testing::readFile(dir.file("out.region")));
}

// These constants must stay above kStack and kPng, which are built from them at start-up: within
// one source file such objects are initialised in order of definition.
const LabelSamples kMask = drawnSamples(1, 1);
const LabelSamples kSmall = drawnSamples(1, 3);
// Labels 500000000 to 2000000000, which need 32 bits and still fit a signed integer.
const LabelSamples kWide = drawnSamples(500000000, 2147483647);
// Labels 16000 to 64000; the two largest exceed 32767 and would turn negative if the samples were
// read as signed 16-bit numbers.
const LabelSamples kSixteen = drawnSamples(16000, 65535);

// The lambda captures copies, because it runs long after this call and some callers pass a
// temporary for the labels.
FileRow tiffRow(const char* name, const LabelSamples& labels, TiffLayout layout) {
    return {name, [labels, layout] { return testing::tiffFile({labels}, layout); }, labels};
}

// A stack whose pages hold different labels.
std::vector<LabelSamples> stack() { return {kSixteen, kSmall, kMask}; }

// Where a row changes only how samples are stored, its expected labels stay the plain ones: the
// white-is-zero TIFF expects the same mask as the black-is-zero one. Pages count from 0, so --page
// 1 gives kSmall, the second entry of stack(). Both spellings of the option are used, --page 1 and
// --page=0, the latter on a PNG, which has a single page.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegionsFromLabelFileKinds,
    ::testing::Values(
        FileRow{"OneBitPng", [] { return testing::pngFile(kMask, 1); }, kMask},
        FileRow{"TwoBitPng", [] { return testing::pngFile(kSmall, 2); }, kSmall},
        FileRow{"FourBitPng", [] { return testing::pngFile(drawnSamples(4, 15), 4); },
                drawnSamples(4, 15)},
        tiffRow("OneBitTiffMinIsBlack", kMask, {.bits = 1}),
        tiffRow("OneBitTiffMinIsWhite", kMask, {.bits = 1, .photometric = 0}),
        tiffRow("BigTiffOfUnsigned32BitLabels", kWide, {.bits = 32, .bigTiff = true}),
        tiffRow("TiledDeflateTiff", kSixteen,
                {.bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE, .tileSide = 16}),
        tiffRow("LzwTiffBigEndian", kWide,
                {.bits = 32, .compression = COMPRESSION_LZW, .predictor = 2, .bigEndian = true}),
        tiffRow("SignedSixteenBitTiff", drawnSamples(300, 32767), {.bits = 16, .sampleFormat = 2}),
        FileRow{"SecondPageOfAStack",
                [] { return testing::tiffFile(stack(), {.bits = 16}); },
                kSmall,
                {"--page", "1"}},
        FileRow{"PageOfAOnePageFile",
                [] { return testing::pngFile(kSmall, 8); },
                kSmall,
                {"--page=0"}}),
    [](const ::testing::TestParamInfo<FileRow>& row) { return std::string(row.param.name); });

// A fixed number of pieces under 12 points: the one-pixel pieces, and none else.
TEST(RegionsFromLabelsMinPoints, LeavesOutSmallPiecesAndSaysHowMany) {
    const TempDir dir;
    testing::writeFile(dir.file("labels.tif"), testing::tiffFile({kSmall}, {.bits = 8}));
    // Counted without a limit, so that subtracting the regions kept gives the number the program
    // must report.
    const std::size_t all = referenceRegions(kSmall).size();
    // A limit of 1 leaves nothing out, since every region has a point, and so covers the silent
    // case.
    for (const std::size_t minPoints : {std::size_t{1}, std::size_t{12}, std::size_t{200}}) {
        SCOPED_TRACE(minPoints);
        const std::vector<testing::ReferenceRegion> kept = referenceRegions(kSmall, minPoints);
        const testing::ProcessResult run = testing::runProcess(
            REGIONS_FROM_LABELS_EXE, {"--min-points", std::to_string(minPoints),
                                      dir.file("labels.tif"), dir.file("out.region")});
        EXPECT_EQ(0, run.exitStatus);
        EXPECT_EQ("", run.err);
        // The sentence goes to standard output, only when something was left out, and uses the
        // singular for exactly one piece.
        const std::size_t leftOut = all - kept.size();
        const std::string expected =
            leftOut == 0
                ? std::string()
                : "Left out " + std::to_string(leftOut) + (leftOut == 1 ? " piece" : " pieces") +
                      " of fewer than " + std::to_string(minPoints) + " points\n";
        EXPECT_EQ(expected, run.out);
        EXPECT_EQ(regionFile(kept), testing::readFile(dir.file("out.region")));
    }
}

// README's loop over the pages of a stack, pasted into bash with the built program and Debian's
// tiffinfo on PATH: one region file per page, each the reference tracing of that page.
TEST(RegionsFromLabelsPages, ReadmeLoopWritesOneRegionFilePerPage) {
    const TempDir dir;
    testing::writeFile(dir.file("stack.tif"), testing::tiffFile(stack(), {.bits = 16}));
    testing::ProcessOptions options;
    // The loop names its files by relative paths, so it has to start in the folder that holds
    // stack.tif.
    options.workingDirectory = dir.path().string();
    // The built program's folder comes first, so it wins over an installed program of the same
    // name; the system folders supply the other commands.
    options.environment = std::vector<std::string>{
        "PATH=" + std::filesystem::path(REGIONS_FROM_LABELS_EXE).parent_path().string() +
        ":/usr/bin:/bin"};
    // The script is taken from the documentation itself, so editing that block changes what is
    // tested. With -e, bash stops at the first simple command that fails outside a condition and
    // passes on its status.
    const testing::ProcessResult run = testing::runProcess(
        "/bin/bash",
        {"-ec", testing::markdownBlock(SALIENT_SOURCE_DIR "/docs/programs.md", "label-pages")},
        options);
    // Fatal, because without a successful run there may be no region files to compare.
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_EQ("", run.out);
    // Files are numbered like the pages, from stack-0.region to stack-2.region.
    for (std::size_t page = 0; page < stack().size(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(regionFile(referenceRegions(stack()[page])),
                  testing::readFile(dir.file("regions/stack-" + std::to_string(page) + ".region")));
    }
}

using BadInput = testing::ProcessCase;

// Shared by all the failing cases: a row's input bytes are stored as labels.png, {in} and {out}
// stand for the paths in arguments and expected messages, and other.region is a bystander whose
// content must survive the run.
const testing::ProcessLayout kLayout = {
    .executable = REGIONS_FROM_LABELS_EXE,
    .inputFile = "labels.png",
    .files = {{"other.region", "unrelated"}},
    .placeholders = {{"{in}", "labels.png"}, {"{out}", "out.region"}},
    .outputs = {"out.region"},
    .outputsEmptyOnFailure = true,
};

class RegionsFromLabelFilesBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RegionsFromLabelFilesBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

// Endings shared by several expected messages; each row supplies the part before them.
const std::string kRange = ", and a label is 0 (the background) or from 1 to 2147483647";
const std::string kNotCarried = " that cannot carry labels; labels are read from PNG or TIFF files";
const std::string kStack = testing::tiffFile(stack(), {.bits = 16});
const std::string kPng = testing::pngFile(kSmall, 8);

// Replaces one sample of a copy of kSmall. With 56 columns the index is 2 * 56 + 3 = 115, which is
// the pixel (3, 2) named in the expected messages.
LabelSamples withNegative(std::int64_t value) {
    LabelSamples samples = kSmall;
    samples.values[static_cast<std::size_t>(2 * samples.cols + 3)] = value;
    return samples;
}

// Each row gives a name, the input bytes, the arguments, the exit status and the expected line.
// The number cases sit at the edges: page 3 of a stack whose last page is 2, a --min-points of 0,
// and 2147483648, one past the largest 32-bit integer. A sign is refused even in +5, and a --page
// at the end of the line is reported with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegionsFromLabelFilesBadInput,
    ::testing::Values(
        BadInput{"JpegNamedPng",
                 testing::jpegStart(),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: it is a JPEG file, a lossy format" + kNotCarried},
        BadInput{"BmpNamedPng",
                 testing::bmpStart(),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: it is a BMP file, a colour format" + kNotCarried},
        BadInput{"WebPNamedPng",
                 testing::webpStart(),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: it is a WebP file, a colour format" + kNotCarried},
        BadInput{"SignedSixteenBitNegativeLabel",
                 testing::tiffFile({withNegative(-7)}, {.bits = 16, .sampleFormat = 2}),
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: pixel (3, 2) holds -7" + kRange},
        BadInput{
            "SignedThirtyTwoBitNegativeLabel",
            testing::tiffFile({withNegative(-2147483647 - 1)}, {.bits = 32, .sampleFormat = 2}),
            {"{in}", "{out}"},
            255,
            "Bad label image {in}: pixel (3, 2) holds -2147483648" + kRange},
        BadInput{"StackWithNoPage",
                 kStack,
                 {"{in}", "{out}"},
                 255,
                 "Bad label image {in}: it has 3 pages; choose one with --page P, from 0 to 2"},
        BadInput{"PagePastTheLast",
                 kStack,
                 {"{in}", "{out}", "--page", "3"},
                 255,
                 "Bad label image {in}: it has 3 pages, and page 3 is past its last (pages count "
                 "from 0)"},
        BadInput{"PageNotANumber",
                 kStack,
                 {"{in}", "{out}", "--page", "-1"},
                 255,
                 "--page needs a whole number of 0 or more (got -1)"},
        BadInput{"PageWithoutValue",
                 kStack,
                 {"{in}", "{out}", "--page"},
                 255,
                 "--page needs a whole number of 0 or more (got )"},
        BadInput{"MinPointsZero",
                 kPng,
                 {"{in}", "{out}", "--min-points", "0"},
                 255,
                 "--min-points needs a whole number of at least 1 (got 0)"},
        BadInput{"MinPointsWithASign",
                 kPng,
                 {"{in}", "{out}", "--min-points=+5"},
                 255,
                 "--min-points needs a whole number of at least 1 (got +5)"},
        // 256 MiB of address space hold the run, not the 576 MB of a 12000 x 12000 image of
        // 32-bit labels, asked for once the header is read.
        under({.name = "LargeImageUnderMemoryLimit",
               .input = testing::tiffHeaderOnly(12000, 12000),
               .args = {"{in}", "{out}"},
               .status = 255,
               .lastLine = "Not enough memory for the 12000 x 12000 image {in}"},
              {.limits = {{RLIMIT_AS, 256ULL << 20}}}),
        BadInput{"MinPointsPastInt32",
                 kPng,
                 {"{in}", "{out}", "--min-points", "2147483648"},
                 255,
                 "--min-points needs a whole number of at least 1 (got 2147483648)"}),
    [](const ::testing::TestParamInfo<BadInput>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
