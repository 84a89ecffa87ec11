// The label-file reader: files of every kind libtiff and libpng write give their samples back as
// stored, read from a file and from memory alike; every other file is refused with its one line,
// and neither decoder prints a word.
#include "images/label_file.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "images/label_test_files.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::LabelSamples;
using testing::TempDir;
using testing::TiffLayout;

// That is 1048576 pixels. The refusal rows quote the number in their expected lines, so it can't
// change alone: 1025 x 1024 is 1049600 pixels, one column's worth over the limit.
constexpr std::uint64_t kMaxPixels = 1U << 20;

// Standard error as written while `work` runs: the decoders' own handlers would print there.
std::string standardErrorOf(const std::function<void()>& work) {
    // Text still buffered from earlier must reach the real standard error before descriptor 2 is
    // turned away, or it would be counted as the work's own output.
    std::fflush(stderr);
    // The capture works on the descriptor and not on the stream, so it holds what C code writes
    // through stdio as well as direct writes to descriptor 2.
    std::FILE* capture = std::tmpfile();
    // The duplicate keeps the real standard error open, since dup2 closes what descriptor 2
    // referred to before. It is put back from here once the work is done.
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    work();
    // This flush comes before the descriptor is restored, so that text still in the stream's
    // buffer lands in the capture and not on the terminal.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    // Descriptor 2 and the capture shared one file offset, which now stands behind the last byte
    // written. Without the rewind the loop would read nothing.
    std::rewind(capture);
    // The character is held as an int so that a byte of 0xFF stays distinct from EOF.
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// The sample at (x, y) of a decoded image, as the tracer reads it.
std::int64_t sampleAt(const LabelImageView& view, int x, int y) {
    // Rows are found by the view's own stride and not by columns times sample size, so an image
    // whose rows carry padding is still read at the right place.
    const auto* row =
        static_cast<const unsigned char*>(view.data) + static_cast<std::size_t>(y) * view.rowBytes;
    const auto at = static_cast<std::size_t>(x);
    // Each case reads the row as its own type and widens to 64 bits, which holds the whole
    // unsigned and the whole signed 32-bit range exactly. The byte 0xFF, for example, gives 255 as
    // kUint8 and -1 as kInt8.
    switch (view.pixel) {
        case LabelPixel::kUint8:
            return row[at];
        case LabelPixel::kInt8:
            return reinterpret_cast<const std::int8_t*>(row)[at];
        case LabelPixel::kUint16:
            return reinterpret_cast<const std::uint16_t*>(row)[at];
        case LabelPixel::kInt16:
            return reinterpret_cast<const std::int16_t*>(row)[at];
        case LabelPixel::kUint32:
            return reinterpret_cast<const std::uint32_t*>(row)[at];
        case LabelPixel::kInt32:
            return reinterpret_cast<const std::int32_t*>(row)[at];
    }
    // Reached only by a pixel kind outside the cases above. Having no default case lets the
    // compiler warn when an enumerator is added and not handled here.
    return -1;
}

// One file that must decode. The row carries a function for the bytes, so the file is written when
// its test runs and not while the rows are being set up, while the expected samples are held ready
// for comparison.
struct KindRow {
    const char* name;
    std::function<std::string()> bytes;
    LabelSamples samples;  // what the file holds, on the page read
    // The sample type the decoder must report. It follows the stored width and sign, except that
    // samples of 1, 2 or 4 bits are expected widened to kUint8.
    LabelPixel pixel;
    // Left empty, the request names no page, which suits files that hold just one.
    std::optional<std::uint32_t> page = std::nullopt;
    // The number of pages in the whole file, expected in the result whichever page is read.
    std::uint32_t pages = 1;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. Without it
// a failure would print the row as raw bytes.
void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }

class LabelFileKinds : public ::testing::TestWithParam<KindRow> {};

// The same bytes go through readLabelFile and decodeLabelBytes, and both results must pass the
// same checks on type, page count, size and every sample. What readLabelFile leaves in its reading
// is checked at the end.
TEST_P(LabelFileKinds, GiveEverySampleAsStoredFromAFileAndFromMemory) {
    const KindRow& row = GetParam();
    // The bytes are built once, so both readers are given the identical file and its length can be
    // compared below.
    const std::string bytes = row.bytes();
    const TempDir dir;
    // The name has no extension, so the format has to be told from the content.
    testing::writeFile(dir.file("labels"), bytes);
    const LabelFileRequest request{.maxPixels = kMaxPixels, .page = row.page};
    // The optionals let the lambda fill in results that outlive it, without needing a Result that
    // can be built empty.
    std::optional<Result<LabelPixels>> fromFile;
    std::optional<Result<LabelPixels>> fromMemory;
    LabelFileReading fileReading;
    LabelFileReading memoryReading;
    // Both decodes run inside one capture, and no assertion is made there, so GoogleTest's output
    // can't mix with that of the decoders.
    const std::string err = standardErrorOf([&] {
        fromFile.emplace(readLabelFile(dir.file("labels"), request, fileReading));
        fromMemory.emplace(
            decodeLabelBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                             "labels", request, memoryReading));
    });
    EXPECT_EQ("", err);
    for (const Result<LabelPixels>* decoded : {&*fromFile, &*fromMemory}) {
        // A failed ASSERT leaves the test here, so value() is not asked of a result that holds an
        // error.
        ASSERT_TRUE(decoded->ok()) << decoded->message();
        const LabelPixels& image = decoded->value();
        EXPECT_EQ(row.pixel, image.pixel);
        EXPECT_EQ(row.pages, image.pages);
        const LabelImageView view = image.view();
        // The sizes must agree before the loop starts, because the loop runs over the view's size
        // and uses the same coordinates to index the expected samples.
        ASSERT_EQ(row.samples.rows, view.rows);
        ASSERT_EQ(row.samples.cols, view.cols);
        for (int y = 0; y < view.rows; ++y) {
            for (int x = 0; x < view.cols; ++x) {
                // ASSERT stops at the first wrong sample. A misread type or stride would otherwise
                // report up to 777 failures for a 21 x 37 image.
                ASSERT_EQ(row.samples.at(x, y), sampleAt(view, x, y))
                    << "at (" << x << ", " << y << ")";
            }
        }
    }
    // A missing byte count becomes 0, which fails the comparison, since no file in these rows is
    // empty.
    EXPECT_EQ(bytes.size(), fileReading.bytes.value_or(0));
    ASSERT_TRUE(fileReading.size.has_value());
    // The size is that of the page read and not of the first page: the middle page of the stack
    // must report width 11 and height 9.
    EXPECT_EQ(static_cast<std::uint64_t>(row.samples.cols), fileReading.size->width);
    EXPECT_EQ(static_cast<std::uint64_t>(row.samples.rows), fileReading.size->height);
}

// Sizes that no strip, tile or byte fits evenly.
LabelSamples samples(int bits, bool isSigned = false) {
    // The image has 21 rows of 37 columns. At one bit a row takes 5 bytes with 5 bits used in the
    // last, and tiles of side 16 form a grid 3 across and 2 down whose last column and row each
    // hold just 5 pixels.
    return testing::rangeSamples(21, 37, bits, isSigned);
}

// The samples take their width and sign from the layout, where sample format 2 means signed, while
// the expected pixel type is stated by the caller as an independent check. The lambda captures by
// value because it runs long after this function has returned.
KindRow tiffRow(const char* name, TiffLayout layout, LabelPixel pixel) {
    const LabelSamples held = samples(layout.bits, layout.sampleFormat == 2);
    return {name, [held, layout] { return testing::tiffFile({held}, layout); }, held, pixel};
}

// Colour type 0 is plain grey. Depths below 8 still expect kUint8, because the reader gives one
// byte per sample and the stored value unscaled: a 1-bit sample is 0 or 1, not 0 or 255.
KindRow pngRow(const char* name, int bits, bool interlaced = false) {
    const LabelSamples held = samples(bits);
    return {name, [held, bits, interlaced] { return testing::pngFile(held, bits, 0, interlaced); },
            held, bits == 16 ? LabelPixel::kUint16 : LabelPixel::kUint8};
}

// A stack of three pages, each its own samples.
std::vector<LabelSamples> stack() {
    // The middle page differs in size and the last in its values, so reading the wrong page shows
    // up. All three are written with one layout, so the last page's 8-bit range is stored in
    // 16-bit samples.
    return {samples(16), testing::rangeSamples(9, 11, 16, false), samples(8)};
}

// The rows vary one property at a time where they can: depth, sign, byte order, tiling, strip
// height, compression, page. The closing lambda turns each row's name into part of the test's
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, LabelFileKinds,
    ::testing::Values(
        pngRow("OneBitPng", 1), pngRow("TwoBitPng", 2), pngRow("FourBitPng", 4),
        pngRow("EightBitPng", 8), pngRow("SixteenBitPng", 16),
        pngRow("OneBitPngInterlaced", 1, true), pngRow("SixteenBitPngInterlaced", 16, true),
        tiffRow("OneBitTiffMinIsBlack", {.bits = 1}, LabelPixel::kUint8),
        // No inversion: a white-is-zero mask still gives its stored 0 and 1.
        tiffRow("OneBitTiffMinIsWhite", {.bits = 1, .photometric = 0}, LabelPixel::kUint8),
        tiffRow("OneBitTiffLeastBitFirst", {.bits = 1, .fillOrder = 2}, LabelPixel::kUint8),
        tiffRow("OneBitTiffTiled", {.bits = 1, .tileSide = 16}, LabelPixel::kUint8),
        tiffRow("OneBitTiffFax",
                {.bits = 1, .photometric = 0, .compression = COMPRESSION_CCITTFAX4},
                LabelPixel::kUint8),
        tiffRow("EightBitTiff", {.bits = 8}, LabelPixel::kUint8),
        tiffRow("SignedEightBitTiff", {.bits = 8, .sampleFormat = 2}, LabelPixel::kInt8),
        tiffRow("SixteenBitTiff", {.bits = 16}, LabelPixel::kUint16),
        tiffRow("SignedSixteenBitTiff", {.bits = 16, .sampleFormat = 2}, LabelPixel::kInt16),
        tiffRow("ThirtyTwoBitTiff", {.bits = 32}, LabelPixel::kUint32),
        tiffRow("SignedThirtyTwoBitTiff", {.bits = 32, .sampleFormat = 2}, LabelPixel::kInt32),
        tiffRow("ThirtyTwoBitBigTiff", {.bits = 32, .bigTiff = true}, LabelPixel::kUint32),
        tiffRow("ThirtyTwoBitTiffBigEndian", {.bits = 32, .bigEndian = true}, LabelPixel::kUint32),
        tiffRow("SignedSixteenBitBigTiffBigEndian",
                {.bits = 16, .sampleFormat = 2, .bigTiff = true, .bigEndian = true},
                LabelPixel::kInt16),
        tiffRow("SixteenBitTiffStripsOfThreeRows", {.bits = 16, .rowsPerStrip = 3},
                LabelPixel::kUint16),
        tiffRow("ThirtyTwoBitTiffTiled", {.bits = 32, .tileSide = 16}, LabelPixel::kUint32),
        tiffRow("SixteenBitTiffTiledBigEndianDeflate",
                {.bits = 16,
                 .compression = COMPRESSION_ADOBE_DEFLATE,
                 .tileSide = 32,
                 .bigEndian = true},
                LabelPixel::kUint16),
        tiffRow("ThirtyTwoBitTiffLzw", {.bits = 32, .compression = COMPRESSION_LZW},
                LabelPixel::kUint32),
        tiffRow("SixteenBitTiffDeflatePredictor",
                {.bits = 16,
                 .compression = COMPRESSION_ADOBE_DEFLATE,
                 .predictor = 2,
                 .rowsPerStrip = 4},
                LabelPixel::kUint16),
        tiffRow("EightBitTiffPackBits", {.bits = 8, .compression = COMPRESSION_PACKBITS},
                LabelPixel::kUint8),
        tiffRow("SignedThirtyTwoBitTiffZstd",
                {.bits = 32, .sampleFormat = 2, .compression = COMPRESSION_ZSTD},
                LabelPixel::kInt32),
        tiffRow("SixteenBitTiffLzma", {.bits = 16, .compression = COMPRESSION_LZMA},
                LabelPixel::kUint16),
        KindRow{"HandMadeThirtyTwoBitTiff",
                [] { return testing::handMadeUint32Tiff(samples(32), false); }, samples(32),
                LabelPixel::kUint32},
        KindRow{"HandMadeThirtyTwoBitTiffBigEndian",
                [] { return testing::handMadeUint32Tiff(samples(32), true); }, samples(32),
                LabelPixel::kUint32},
        KindRow{"FirstPageOfAStack", [] { return testing::tiffFile(stack(), {.bits = 16}); },
                stack()[0], LabelPixel::kUint16, 0, 3},
        KindRow{"MiddlePageOfAStack", [] { return testing::tiffFile(stack(), {.bits = 16}); },
                stack()[1], LabelPixel::kUint16, 1, 3},
        KindRow{"OnlyPageAskedFor", [] { return testing::pngFile(samples(8), 8); }, samples(8),
                LabelPixel::kUint8, 0, 1}),
    [](const ::testing::TestParamInfo<KindRow>& row) { return std::string(row.param.name); });

// One file that must be refused, with the full message expected. As above, the bytes are made only
// when the test runs.
struct RefusalRow {
    const char* name;
    std::function<std::string()> bytes;
    std::string line;  // {file} standing for the file's name
    // Empty means that no page was asked for, which is itself the cause of the refusal for a stack
    // of several pages.
    std::optional<std::uint32_t> page = std::nullopt;
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.name; }

class LabelFileRefusals : public ::testing::TestWithParam<RefusalRow> {};

// Both readers must fail with the same kind and exactly the same text. The text is compared whole,
// so rewording a message in the reader means changing its row here.
TEST_P(LabelFileRefusals, EndWithTheirOneLineAndPrintNothing) {
    const RefusalRow& row = GetParam();
    const std::string bytes = row.bytes();
    const TempDir dir;
    const std::string path = dir.file("labels");
    testing::writeFile(path, bytes);
    const LabelFileRequest request{.maxPixels = kMaxPixels, .page = row.page};
    std::optional<Result<LabelPixels>> fromFile;
    std::optional<Result<LabelPixels>> fromMemory;
    // One reading serves both calls, since nothing in it is checked after a refusal.
    LabelFileReading reading;
    const std::string err = standardErrorOf([&] {
        fromFile.emplace(readLabelFile(path, request, reading));
        // The bytes in memory are given the file's path as their name, so that one expected line
        // fits both results.
        fromMemory.emplace(
            decodeLabelBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                             path, request, reading));
    });
    EXPECT_EQ("", err);
    // The path is known only once the temporary directory exists, so the placeholder is replaced
    // here and not in the table.
    const std::string line = testing::replaceAll(row.line, {{"{file}", path}});
    for (const Result<LabelPixels>* decoded : {&*fromFile, &*fromMemory}) {
        // The result has to be a failure before its kind and message are looked at, so this check
        // ends the test when a file was accepted.
        ASSERT_FALSE(decoded->ok());
        EXPECT_EQ(StatusKind::kBadData, decoded->kind());
        EXPECT_EQ(line, decoded->message());
    }
}

// Used alone when there is nothing more to tell, and with a colon and the decoder's own reason
// added in the rows where libpng or libtiff gives one.
const std::string kNoImage = "Cannot read file {file} as an image";
// Follows directly after the channel count, which is why it starts with a space.
const std::string kChannels = " channels, and labels are one channel of 8-, 16- or 32-bit integers";

// A length beyond the end keeps the whole string, so a row must ask for less than the file holds
// to cut anything.
std::string cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

// The bytes with the one at `at` changed.
std::string flipped(std::string bytes, std::size_t at) {
    // XOR with a nonzero mask changes the byte whatever it held, where storing a fixed value might
    // leave it as it was.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

// The vector's elements start as zero. The samples don't matter here, because the file made from
// them is refused for its size.
LabelSamples zeros(int rows, int cols) {
    return {.rows = rows,
            .cols = cols,
            .values = std::vector<std::int64_t>(static_cast<std::size_t>(rows) *
                                                static_cast<std::size_t>(cols))};
}

// The size rows are one step over the limit, and their messages give width before height, so
// zeros(1024, 1025) reads as 1025 x 1024. Page numbers count from 0, so page 3 of a stack of 3 is
// the first that doesn't exist.
INSTANTIATE_TEST_SUITE_P(
    Rows, LabelFileRefusals,
    ::testing::Values(
        RefusalRow{"Jpeg", testing::jpegStart,
                   "Bad label image {file}: it is a JPEG file, a lossy format that cannot carry "
                   "labels; labels are read from PNG or TIFF files"},
        RefusalRow{"Bmp", testing::bmpStart,
                   "Bad label image {file}: it is a BMP file, a colour format that cannot carry "
                   "labels; labels are read from PNG or TIFF files"},
        RefusalRow{"WebP", testing::webpStart,
                   "Bad label image {file}: it is a WebP file, a colour format that cannot carry "
                   "labels; labels are read from PNG or TIFF files"},
        RefusalRow{"Gif", testing::gifStart,
                   "Bad label image {file}: it is a GIF file, a colour format that cannot carry "
                   "labels; labels are read from PNG or TIFF files"},
        RefusalRow{"Text", [] { return std::string("1 2 3\n"); }, kNoImage},
        RefusalRow{"Empty", [] { return std::string(); }, kNoImage},
        RefusalRow{"RiffThatIsNoWebP", [] { return std::string("RIFF\x10\0\0\0WAVEfmt ", 16); },
                   kNoImage},
        RefusalRow{"RgbPng", [] { return testing::pngFile(samples(8), 8, 2); },
                   "Bad label image {file}: it has 3" + kChannels},
        RefusalRow{"GreyAndAlphaPng", [] { return testing::pngFile(samples(8), 8, 4); },
                   "Bad label image {file}: it has 2" + kChannels},
        RefusalRow{"RgbaPng", [] { return testing::pngFile(samples(8), 8, 6); },
                   "Bad label image {file}: it has 4" + kChannels},
        RefusalRow{
            "PalettePng", [] { return testing::pngFile(samples(8), 8, 3); },
            "Bad label image {file}: it is a palette image, and labels are one channel of 8-, "
            "16- or 32-bit integers"},
        RefusalRow{"RgbTiff",
                   [] {
                       // Three samples per pixel go with photometric 2, which is RGB. The writer
                       // repeats the one label value in each channel, so it is the channel count
                       // that must be refused, not the values.
                       return testing::tiffFile({samples(8)},
                                                {.photometric = 2, .samplesPerPixel = 3});
                   },
                   "Bad label image {file}: it has 3" + kChannels},
        RefusalRow{
            "PaletteTiff", [] { return testing::tiffFile({samples(8)}, {.photometric = 3}); },
            "Bad label image {file}: it is a palette image, and labels are one channel of 8-, "
            "16- or 32-bit integers"},
        RefusalRow{
            "FloatTiff",
            [] { return testing::tiffFile({samples(8)}, {.bits = 32, .sampleFormat = 3}); },
            "Bad label image {file}: its pixels are 32-bit floating-point numbers, and labels "
            "are 8-, 16- or 32-bit integers"},
        RefusalRow{
            "DoubleTiff",
            [] { return testing::tiffFile({samples(8)}, {.bits = 64, .sampleFormat = 3}); },
            "Bad label image {file}: its pixels are 64-bit floating-point numbers, and labels "
            "are 8-, 16- or 32-bit integers"},
        RefusalRow{
            "FourBitTiff", [] { return testing::tiffFile({samples(4)}, {.bits = 4}); },
            "Bad label image {file}: its pixels are 4-bit integers, and labels are 1-, 8-, 16- "
            "or 32-bit integers"},
        RefusalRow{"StackWithNoPageAskedFor",
                   [] { return testing::tiffFile(stack(), {.bits = 16}); },
                   "Bad label image {file}: it has 3 pages; choose one with --page P, from 0 to 2"},
        RefusalRow{
            "PagePastTheLast", [] { return testing::tiffFile(stack(), {.bits = 16}); },
            "Bad label image {file}: it has 3 pages, and page 3 is past its last (pages count "
            "from 0)",
            3},
        RefusalRow{
            "PagePastTheOnlyOne", [] { return testing::pngFile(samples(8), 8); },
            "Bad label image {file}: it has 1 page, and page 1 is past its last (pages count "
            "from 0)",
            1},
        RefusalRow{"PngOverThePixelLimit", [] { return testing::pngFile(zeros(1024, 1025), 8); },
                   "Image {file} is 1025 x 1024 pixels, more than the 1048576 this build allows "
                   "(CONTRAST_MAX_PIXELS)"},
        RefusalRow{"TiffOverThePixelLimit", [] { return testing::tiffHeaderOnly(1025, 1024); },
                   "Image {file} is 1025 x 1024 pixels, more than the 1048576 this build allows "
                   "(CONTRAST_MAX_PIXELS)"},
        RefusalRow{"TiffOfNoRowOrColumnLimit",
                   [] { return testing::tiffHeaderOnly(4294967295U, 1); },
                   "Image {file} is 4294967295 x 1 pixels, more than the 1048576 this build allows "
                   "(CONTRAST_MAX_PIXELS)"},
        RefusalRow{"CutPng",
                   [] {
                       const std::string whole = testing::pngFile(samples(16), 16);
                       return cut(whole, whole.size() / 2);
                   },
                   kNoImage},
        RefusalRow{"PngCutInItsSignature", [] { return cut(testing::pngFile(samples(8), 8), 6); },
                   kNoImage},
        RefusalRow{"CutTiff",
                   [] {
                       // libtiff writes the directory after the pixel data. The half that is kept
                       // therefore has an intact header whose offset points past the end of the
                       // file.
                       const std::string whole = testing::tiffFile({samples(16)}, {.bits = 16});
                       return cut(whole, whole.size() / 2);
                   },
                   kNoImage},
        RefusalRow{"CutCompressedTiff",
                   [] {
                       const std::string whole = testing::tiffFile(
                           {samples(16)}, {.bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE});
                       return cut(whole, 200);
                   },
                   kNoImage},
        RefusalRow{"PngWithABadChecksum",
                   [] {
                       const std::string whole = testing::pngFile(samples(8), 8);
                       // Index 10 from the chunk's name passes 4 bytes of type and 2 of zlib
                       // header, so the fifth byte of the deflate data is changed. The stream
                       // still opens, and the damage is found while inflating.
                       return flipped(whole, whole.find("IDAT") + 10);
                   },
                   kNoImage + ": IDAT: incorrect data check"},
        RefusalRow{"TiffOfAnUnknownCompression",
                   [] {
                       std::string bytes = testing::handMadeUint32Tiff(samples(32), false);
                       // The directory's entries start at byte 10, after the 8-byte header and
                       // 2-byte count, and Compression is entry 3. Its value sits 8 bytes into the
                       // entry, at byte 54, low byte first in this little-endian file: 0x3039 is
                       // 12345.
                       bytes[10 + 3 * 12 + 8] = 0x39;  // Compression 12345
                       bytes[10 + 3 * 12 + 9] = 0x30;
                       return bytes;
                   },
                   kNoImage + ": Compression scheme 12345 strip decoding is not implemented"},
        RefusalRow{"TiffCutInItsHeader", [] { return cut(testing::tiffFile({samples(8)}, {}), 5); },
                   kNoImage}),
    [](const ::testing::TestParamInfo<RefusalRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
