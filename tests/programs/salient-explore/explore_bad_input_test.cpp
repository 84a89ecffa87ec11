// salient-explore on the bad inputs its error table does not already hold: each run ends with one
// clear line (on standard error with status 1, or the last line of its answer with status 0),
// never a signal, and leaves every file as it was but the picture it is asked to write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "explore/png_image.hpp"
#include "explore/test_png.hpp"
#include "support/process_case.hpp"

namespace salient {
namespace {

using testing::findOnPath;

using testing::ProcessResult;
using testing::runProcess;
using testing::TempDir;

// A row's contour is {in}; {svg} is the one file a run may write; {bg} is where a row's background
// image goes. A failing run (status 1) prints
// its line on standard error after "salient-explore: ", a wrong option followed by the pointer to
// --help; a successful one (status 0) ends standard output with its line.
using BadInput = testing::ProcessCase;

// Arguments and expected lines share these placeholders. bg.png has one but is not among the files
// laid out here, so a row that needs a background image there creates it in its own setup, and
// BackgroundMissing leaves the setup out to get a missing file. No row names other.txt, so a
// change to it means that a run wrote where it was not asked to. The failure prefix and hint stand
// here once, which lets the rows hold the bare message.
const testing::ProcessLayout kLayout = {
    .executable = SALIENT_EXPLORE_EXE,
    .inputFile = "in.txt",
    .files = {{"other.txt", "unrelated"}},
    .placeholders = {{"{in}", "in.txt"}, {"{svg}", "out.svg"}, {"{bg}", "bg.png"}},
    .outputs = {"out.svg"},
    .failurePrefix = "salient-explore: ",
    .failureHint = "Try 'salient-explore --help' for more information.\n",
};

// Holds no state of its own: what a row needs on disk comes from kLayout and the row's setup, so
// rows can run alone or in any order.
class SalientExploreBadInput : public ::testing::TestWithParam<BadInput> {};

// Becomes one test per row, named by the lambda that ends the instantiation. GoogleTest needs
// those names to be non-empty, unique and free of spaces and punctuation, so a new row needs a
// fresh name of letters and digits.
TEST_P(SalientExploreBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

// Longer than Linux allows for one file name (255 bytes) or a whole path (4096), so opening it
// fails whatever the folder holds. The rows that use it expect all 5000 characters back in the
// message, unlike an over-long number inside a contour file, which the message cuts short with
// dots.
const std::string kLongName(5000, 'a');
// The points (0, 0), (5, 1), (9, 0) and (12, 7). Many expected numbers follow from them: the open
// length is 5.099 + 4.123 + 7.616 = 16.838, and closing it adds sqrt(193) = 13.892, giving 30.730.
// (5, 1) lies 1 from the segment (0, 0)-(9, 0), so precision 2 drops it and reports 3 points, a
// largest distance of 1.000 and a mean of 1/4 = 0.250. A changed coordinate therefore means new
// numbers in those rows.
const std::string kValid = "4\n0 0 5 1 9 0 12 7 ";
// Five points a few pixels from a corner of the 32-bit plane, and the same mirrored through the
// origin with the most negative coordinate as well.
const std::string kNearMax =
    "5\n2147483640 2147483640 2147483647 2147483647 2147483647 2147483600 2147483600 2147483647 "
    "2147483610 2147483620";
// Near 2^31 neighbouring 32-bit floats are 128 or more apart, so all five points of either contour
// would round to one point if their coordinates were held as floats; the expected distances show
// that they stay apart. The length here is 1.414 + 47 + 66.468 + 28.792 = 143.675, a tenth of
// which is the precision in RelativeNearTheInt32Minimum. Extreme coordinates are accepted because
// these spread over 48 at most, while SpreadBeyondTheInt32Range spans 4294967295.
const std::string kNearMin =
    "5\n-2147483648 -2147483648 -2147483647 -2147483647 -2147483647 -2147483600 -2147483600 "
    "-2147483647 -2147483610 -2147483620";

// The rows below cut and patch this image at fixed offsets: signature at 0-7, then IHDR with its
// length at 8-11, type at 12-15, 13 data bytes at 16-28 and CRC at 29-32, then IDAT from 33 and
// IEND from 58. Cutting to 32 bytes thus loses one byte of the IHDR's CRC, and cutting to 58 loses
// exactly the IEND chunk. An image with another layout would need new offsets and new messages.
const std::string& kPng = testing::kTwoPixelPng;

// {bg} holding `bytes`.
std::function<void(const TempDir&)> background(std::string bytes) {
    // Captures the bytes by value because the returned function runs after the parameter is gone.
    // An empty string still creates the file, which is how BackgroundEmpty differs from
    // BackgroundMissing.
    return [bytes](const TempDir& dir) { testing::writeFile(dir.file("bg.png"), bytes); };
}

// Overwrites four bytes in place, most significant first, the order PNG uses for its integers. It
// neither grows the string nor checks the range, so at + 4 must not exceed bytes.size().
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) {
        // The shift goes 24, 16, 8, 0 and the cast keeps the low eight bits. For 2147483648, which
        // is 0x80000000, the bytes written are 80 00 00 00.
        bytes[at + k] = static_cast<char>(value >> (24 - 8 * k));
    }
}

// kPng with its IHDR chunk's data bytes `from` on replaced, its CRC made to match them again.
std::string withIhdrData(std::size_t from, const std::string& replacement) {
    // Works on a copy, since other rows need the unchanged image.
    std::string bytes = kPng;
    // The data begins at byte 16, so `from` counts from the first byte of the width. As many bytes
    // go out as come in, which keeps the CRC at its offset; from + replacement.size() must stay
    // within the 13 data bytes, or the replacement runs into the CRC.
    bytes.replace(16 + from, replacement.size(), replacement);
    // A PNG CRC covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from byte
    // 12, with the CRC right after them at 12 + 17 = 29. Without this step the run would end at
    // the CRC message, as in BackgroundIhdrHeightChanged, and the check on the size would not be
    // reached.
    putBigEndian(bytes, 29, pngCrc32(std::string_view(bytes).substr(12, 17)));
    return bytes;
}

// Gives an image whose header is consistent but whose size no longer fits its pixel data. The rows
// using it expect the size itself to be refused, so the limits on width and height can be tested
// without building a huge image.
std::string withSize(std::uint32_t width, std::uint32_t height) {
    // Sized up front because putBigEndian writes into existing bytes.
    std::string size(8, '\0');
    putBigEndian(size, 0, width);
    putBigEndian(size, 4, height);
    // Width and height are the first eight data bytes of IHDR; the five after them keep their
    // values from kPng.
    return withIhdrData(0, size);
}

// A plain character pointer, so rows wrap it in std::string before adding a literal; two character
// pointers cannot be added.
const char* const kBadBackground = "Bad background image {bg}: ";

// MaximalCountInATinyFile expects 2147483647 points x 2 coordinates x 2 bytes (a blank and a
// digit) = 8589934588, against the 4 bytes of " 1 2". In SweepNearTheInt32Maximum 2 of 5 points
// stay (0.4000); the other three lie 9.899, 37.165 and 28.012 from the remaining segment, so the
// largest is 37.165 and the mean over five is 15.015. Strings with zero bytes are given their
// length, since construction from a bare literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExploreBadInput,
    ::testing::Values(
        BadInput{"BinaryGarbage",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                 {"{in}"},
                 1,
                 "Bad contour file {in}: the point count is not an integer (found \"\\x89PNG\")"},
        BadInput{"MaximalCountInATinyFile",
                 "2147483647 1 2",
                 {"{in}", "--points", "3"},
                 1,
                 "Bad contour file {in}: the point count 2147483647 needs at least 8589934588 "
                 "more bytes, but only 4 follow it"},
        BadInput{"FortyDigitCount",
                 std::string(40, '7') + " 1 2",
                 {"{in}", "--csv"},
                 1,
                 "Bad contour file {in}: the point count 777777777777777777777777... is outside "
                 "the 32-bit integer range"},
        BadInput{"FortyDigitCoordinate",
                 "1 -" + std::string(40, '1') + " 2",
                 {"{in}", "--svg", "{svg}"},
                 1,
                 "Bad contour file {in}: point 0: x -11111111111111111111111... is outside the "
                 "32-bit integer range"},
        BadInput{
            "NegativeCount", "-5 1 2", {"{in}"}, 1, "{in}: the contour has no points (count -5)"},
        BadInput{"FortyDigitPointCount",
                 kValid,
                 {"{in}", "--points", std::string(40, '9')},
                 1,
                 "--points: '" + std::string(40, '9') +
                     "' is not a number of points (a whole number of at least 0)"},
        BadInput{"FortyDigitFraction",
                 kValid,
                 {"{in}", "--relative", std::string(40, '9')},
                 1,
                 "--relative " + std::string(40, '9') +
                     " times the length 16.838 is not a precision below 1e30"},
        BadInput{"MaximalPointCountAsked",
                 kValid,
                 {"{in}", "--points", "2147483647"},
                 0,
                 "precision 0 gives 4 salient points, already at most 2147483647 (the contour "
                 "has 4 points)"},
        BadInput{"EmptyDeviceAsInput",
                 "",
                 {"/dev/null"},
                 1,
                 "Bad contour file /dev/null: the point count is missing (the file holds no "
                 "number)"},
        BadInput{"InputPathOf5000Characters",
                 "",
                 {"{dir}/" + kLongName},
                 1,
                 "Cannot read file {dir}/" + kLongName},
        BadInput{"UnreadableInput",
                 kValid,
                 {"{in}"},
                 1,
                 "Cannot read file {in}",
                 [](const TempDir& dir) { ::chmod(dir.file("in.txt").c_str(), 0); },
                 true},
        BadInput{"PictureOnAFullDisk",
                 kValid,
                 {"{in}", "--svg", "/dev/full"},
                 1,
                 "Cannot write file /dev/full"},
        BadInput{"PictureIsADirectory",
                 kValid,
                 {"{in}", "--svg", "{dir}"},
                 1,
                 "Cannot write file {dir}"},
        BadInput{"PicturePathOf5000Characters",
                 kValid,
                 {"{in}", "--svg", "{dir}/" + kLongName},
                 1,
                 "Cannot write file {dir}/" + kLongName},
        // Writing the picture would replace the contour it shows.
        BadInput{"PictureIsTheContourFile",
                 kValid,
                 {"{in}", "--svg", "{in}"},
                 1,
                 "Cannot write file {in}: it is the contour file {in}"},
        BadInput{"PictureIsTheContourFileThroughALink",
                 kValid,
                 {"{in}", "--svg", "{svg}"},
                 1,
                 "Cannot write file {svg}: it is the contour file {in}",
                 [](const TempDir& dir) {
                     // The two paths differ as text, so comparing names would not find the clash.
                     // Opening out.svg for writing would follow the link and empty the contour
                     // file.
                     std::filesystem::create_symlink(dir.file("in.txt"), dir.file("out.svg"));
                 }},
        BadInput{"SpreadBeyondTheInt32Range",
                 "4\n2147483647 -2147483648 -2147483648 2147483647 2147483646 2147483646 "
                 "-2147483647 -2147483647",
                 {"{in}"},
                 1,
                 "{in}: the contour's points spread over more than 2147483647 along x or y, "
                 "beyond what the approximation computes exactly"},
        BadInput{"SweepNearTheInt32Maximum",
                 kNearMax,
                 {"{in}", "--csv"},
                 0,
                 "64,2,37.165,15.015,0.4000"},
        BadInput{"PointsNearTheInt32Minimum",
                 kNearMin,
                 {"{in}", "--points", "3"},
                 0,
                 "precision 18.996906 gives 3 salient points (at most 3 asked; the float just "
                 "below it gives 4, found by bisection in 32 approximations)"},
        BadInput{"RelativeNearTheInt32Minimum",
                 kNearMin,
                 {"{in}", "--relative", "0.1"},
                 0,
                 "precision 14.367461 (0.1 of the length 143.675) gives 4 salient points"},
        BadInput{"PictureNearTheInt32Maximum",
                 kNearMax,
                 {"{in}", "--svg", "{svg}"},
                 0,
                 "{svg} written: 5 salient points of 5 at precision 2.5"},
        BadInput{"PrecisionsWithBlanksAround",
                 kValid,
                 {"{in}", "--precisions", " 1 ,\t2\n", "--csv"},
                 0,
                 "2,3,1.000,0.250,0.7500"},
        BadInput{"PictureWithBlanksAroundItsPrecision",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--precision", " 0 "},
                 0,
                 "{svg} written: 4 salient points of 4 at precision 0"},
        BadInput{"ClosedWithAValue",
                 kValid,
                 {"{in}", "--closed=yes"},
                 1,
                 "option '--closed' takes no value"},
        BadInput{"KeptIndicesWithAValue",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--kept-indices=1"},
                 1,
                 "option '--kept-indices' takes no value"},
        BadInput{"KeptIndicesWithoutPicture",
                 kValid,
                 {"{in}", "--kept-indices"},
                 1,
                 "--kept-indices needs --svg"},
        BadInput{"BackgroundWithoutPicture",
                 kValid,
                 {"{in}", "--points", "3", "--background", "{bg}"},
                 1,
                 "--background needs --svg",
                 background(kPng)},
        BadInput{"BackgroundNameEmpty",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background="},
                 1,
                 "--background: the file name is empty"},
        BadInput{"ClosedPointsZero",
                 kValid,
                 {"{in}", "--closed", "--points", "0"},
                 0,
                 "not searched: at most 0 salient points asked, and a closed approximation always "
                 "keeps a point"},
        BadInput{"ClosedPointsOne",
                 kValid,
                 {"{in}", "--points", "1", "--closed"},
                 0,
                 "precision 13.892445 gives 1 salient points (at most 1 asked; the float just "
                 "below it gives 2, found by bisection in 32 approximations)"},
        BadInput{"ClosedRelative",
                 kValid,
                 {"{in}", "--closed", "--relative", "0.1"},
                 0,
                 "precision 3.0730343 (0.1 of the closed length 30.730) gives 3 salient points"},
        BadInput{"ClosedRelativeTooLarge",
                 kValid,
                 {"{in}", "--closed", "--relative", "1e300"},
                 1,
                 "--relative 1e300 times the closed length 30.730 is not a precision below 1e30"},
        BadInput{"PictureOverABackground",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}", "--closed", "--kept-indices"},
                 0,
                 "{svg} written: 3 salient points of 4 at precision 2.5",
                 background(kPng)},
        BadInput{"BackgroundMissing",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 "Cannot read file {bg}"},
        BadInput{"BackgroundIsAFolder",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{dir}"},
                 1,
                 "Cannot read file {dir}"},
        // Neither is waited on for a writer or read without end.
        BadInput{
            "BackgroundIsAFifo",
            kValid,
            {"{in}", "--svg", "{svg}", "--background", "{bg}"},
            1,
            "Cannot read file {bg}: it is not a regular file",
            [](const TempDir& dir) { ASSERT_EQ(0, ::mkfifo(dir.file("bg.png").c_str(), 0600)); }},
        BadInput{"BackgroundIsADevice",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "/dev/zero"},
                 1,
                 "Cannot read file /dev/zero: it is not a regular file"},
        BadInput{"UnreadableBackground",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 "Cannot read file {bg}",
                 [](const TempDir& dir) {
                     // The image is written whole before its permissions are removed, so that
                     // permission is the one obstacle. Without this write the file would be
                     // missing, and the row would pass on the same message for the wrong reason.
                     testing::writeFile(dir.file("bg.png"), kPng);
                     ::chmod(dir.file("bg.png").c_str(), 0);
                 },
                 true},
        // The picture would replace the image it is drawn over.
        BadInput{"PictureIsTheBackground",
                 kValid,
                 {"{in}", "--svg", "{bg}", "--background", "{bg}"},
                 1,
                 "Cannot write file {bg}: it is the background image {bg}",
                 background(kPng)},
        BadInput{"BackgroundEmpty",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "the file is empty",
                 background("")},
        BadInput{"BackgroundIsTheContourFile",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{in}"},
                 1,
                 "Bad background image {in}: not a PNG file (it does not begin with the PNG "
                 "signature)"},
        BadInput{"BackgroundIsAJpeg",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) +
                     "not a PNG file (it does not begin with the PNG signature)",
                 background(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11))},
        BadInput{"BackgroundCutInItsSignature",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "cut short after 5 bytes, inside the PNG signature",
                 background(kPng.substr(0, 5))},
        BadInput{"BackgroundOnlyItsSignature",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "cut short after 8 bytes, before its IHDR chunk",
                 background(kPng.substr(0, 8))},
        BadInput{"BackgroundCutInAChunkHeader",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) +
                     "cut short after 12 bytes, inside the chunk header at byte 8",
                 background(kPng.substr(0, 12))},
        BadInput{
            "BackgroundCutInItsIhdr",
            kValid,
            {"{in}", "--svg", "{svg}", "--background", "{bg}"},
            1,
            std::string(kBadBackground) + "cut short after 32 bytes, inside chunk IHDR at byte 8",
            background(kPng.substr(0, 32))},
        BadInput{
            "BackgroundCutInItsData",
            kValid,
            {"{in}", "--svg", "{svg}", "--background", "{bg}"},
            1,
            std::string(kBadBackground) + "cut short after 45 bytes, inside chunk IDAT at byte 33",
            background(kPng.substr(0, 45))},
        BadInput{"BackgroundWithoutIend",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "cut short after 58 bytes, before its IEND chunk",
                 background(kPng.substr(0, 58))},
        BadInput{"BackgroundStartsWithItsData",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "its first chunk is IDAT, not IHDR",
                 background(kPng.substr(0, 8) + kPng.substr(33))},
        BadInput{"BackgroundFirstChunkOfBinaryType",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "its first chunk is \\x00\\xFFHD, not IHDR",
                 background(kPng.substr(0, 12) + std::string("\0\xFFHD", 4) + kPng.substr(16))},
        BadInput{"BackgroundIhdrOfTwelveBytes",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "its IHDR chunk holds 12 bytes, not 13",
                 background(kPng.substr(0, 11) + "\x0C" + kPng.substr(12))},
        BadInput{"BackgroundIhdrCrcWrong",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "the CRC of its IHDR chunk does not match its bytes",
                 background(kPng.substr(0, 32) + "\xDE" + kPng.substr(33))},
        BadInput{"BackgroundIhdrHeightChanged",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) + "the CRC of its IHDR chunk does not match its bytes",
                 background(kPng.substr(0, 23) + "\x02" + kPng.substr(24))},
        BadInput{"BackgroundOfWidthZero",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) +
                     "its IHDR chunk gives a size of 0 x 1 pixels (each side must be 1 to "
                     "2147483647)",
                 background(withSize(0, 1))},
        BadInput{"BackgroundOfHeightBeyondTheLimit",
                 kValid,
                 {"{in}", "--svg", "{svg}", "--background", "{bg}"},
                 1,
                 std::string(kBadBackground) +
                     "its IHDR chunk gives a size of 2 x 2147483648 pixels (each side must be 1 "
                     "to 2147483647)",
                 background(withSize(2, 2147483648u))}),
    [](const auto& row) { return std::string(row.param.name); });

// A contour file name of any bytes: the picture's title shows it as XML text, so that an XML
// reader accepts the picture and reads the name back with each byte that is no UTF-8, and each
// character XML does not admit, as U+FFFD.
struct PictureName {
    // Serves both as the test's name and as the name of the process case built from the row.
    const char* name;
    // May hold any byte but '/' and zero, which no Linux file name can contain.
    std::string fileName;  // in the row's folder
    std::string shown;     // the title's text, as an XML reader reads it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureName. Failure reports then show the row's name in place of its raw bytes.
void PrintTo(const PictureName& row, std::ostream* os) { *os << row.name; }

class SalientExplorePictureName : public ::testing::TestWithParam<PictureName> {};

// Runs the program on a contour stored under the row's name, then lets two independent readers
// judge the picture: xmllint for well-formed XML and the title's text, rsvg-convert for whether it
// can be drawn.
TEST_P(SalientExplorePictureName, GivesAPictureXmlReadersAccept) {
    const std::string xmllint = findOnPath("xmllint");
    const std::string renderer = findOnPath("rsvg-convert");
    // A missing tool fails the test instead of skipping it, and the assertion leaves the test body
    // before an empty program name could be run.
    ASSERT_FALSE(xmllint.empty()) << "xmllint (Debian package libxml2-utils) is not on PATH";
    ASSERT_FALSE(renderer.empty()) << "rsvg-convert (Debian package librsvg2-bin) is not on PATH";
    const PictureName& name = GetParam();
    // The contour is read from the setup's file, not from {in}. The setup captures by reference,
    // which holds because both the row and the parameter it refers to outlive the call below.
    const BadInput row{
        name.name,
        kValid,
        {"{dir}/" + name.fileName, "--svg", "{svg}"},
        0,
        "{svg} written: 3 salient points of 4 at precision 2.5",
        [&](const TempDir& dir) { testing::writeFile(dir.file(name.fileName), kValid); }};
    // The checks on the picture go in as a callback because the folder holding out.svg is known
    // only there.
    testing::expectEndsWithItsLineAndTouchesNothingElse(
        kLayout, row, [&](const TempDir& dir, const ProcessResult&) {
            const std::string svg = dir.file("out.svg");
            const ProcessResult check = runProcess(xmllint, {"--noout", svg});
            EXPECT_EQ(0, check.exitStatus) << check.err;
            // Warnings count as failures too: xmllint can exit with 0 and still complain on
            // standard error.
            EXPECT_EQ("", check.err);
            // SVG elements live in an XML namespace, so a plain /svg/title would match nothing;
            // local-name() compares names without it. string() returns the text with its entities
            // resolved, so "&amp;" in the file comes back as "&".
            const ProcessResult title = runProcess(
                xmllint,
                {"--xpath", "string(/*[local-name()='svg']/*[local-name()='title'])", svg});
            // The title shows the contour's path, not just its name, hence the expected text
            // passes through dir.file as well. The final line break is added by xmllint.
            EXPECT_EQ(dir.file(name.shown) + ": 3 salient points of 4 at precision 2.5\n",
                      title.out);
            const ProcessResult render = runProcess(renderer, {"-o", dir.file("out.png"), svg});
            EXPECT_EQ(0, render.exitStatus) << render.err;
            // Checks that the renderer produced some output, not what the picture looks like.
            EXPECT_LT(0u, testing::readFile(dir.file("out.png")).size());
        });
}

// One of these stands for each byte that is not part of valid UTF-8, but a validly encoded
// character that XML refuses gives a single one, however many bytes it takes.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// In NoncharacterAndSurrogate, EF BF BF is U+FFFF, one refused character, while ED A0 80 encodes a
// surrogate, which UTF-8 forbids, so its three bytes count singly: 1 + 3 = 4 replacements. In
// CutSequenceAndUtf8 the two bytes of the unfinished sequence give two, and the valid C3 A9 after
// them survives. XML readers turn a raw carriage return into a line feed, so getting "\r" back
// needs a character reference in the file. "\x7F" is split from "b.txt" because b would be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExplorePictureName,
    ::testing::Values(PictureName{"ByteFF", "blob\xFF.txt", "blob" + R + ".txt"},
                      PictureName{"MarkupAndQuotes", "a&b<c>d'e\"f.txt", "a&b<c>d'e\"f.txt"},
                      PictureName{"ControlCharacters",
                                  "a\x01\x1B\x7F"
                                  "b.txt",
                                  "a" + R + R +
                                      "\x7F"
                                      "b.txt"},
                      PictureName{"TabAndLineBreaks", "a\tb\nc\rd.txt", "a\tb\nc\rd.txt"},
                      PictureName{"NoncharacterAndSurrogate", "\xEF\xBF\xBF\xED\xA0\x80.txt",
                                  R + R + R + R + ".txt"},
                      PictureName{"CutSequenceAndUtf8", "\xE2\x82\xC3\xA9.txt",
                                  R + R + "\xC3\xA9.txt"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
