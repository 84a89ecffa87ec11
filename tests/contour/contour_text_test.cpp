#include "contour/contour_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "contour/characters.hpp"
#include "contour/contour_text_writer.hpp"
#include "io/file_writer.hpp"
#include "support/test_support.hpp"

namespace salient {

// Paths print as their names in failures (found by argument lookup, so beside the type).
void PrintTo(ContourTextKernel path, std::ostream* os) { *os << kernelName(path); }

namespace {

struct TextCase {
    const char* name;
    std::string text;
    std::int32_t count;  // expected count (when no error)
    Contour points;      // expected points (when no error)
    std::string error;   // expected message after "Bad contour file f.txt: ", empty when none
};

// Rows print as their names in test listings and failures.
void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }

std::vector<TextCase> textCases() {
    return {
        {"ThreePairsOnOneLine", "3\n1 2 3 4 5 6", 3, {{1, 2}, {3, 4}, {5, 6}}, ""},
        {"TrailingBlank", "3\n1 2 3 4 5 6 ", 3, {{1, 2}, {3, 4}, {5, 6}}, ""},
        {"TrailingLineBreak", "3\n1 2 3 4 5 6\n", 3, {{1, 2}, {3, 4}, {5, 6}}, ""},
        {"CountAndPairShareALine", "3 1\n2\n3\n4\n5\n6", 3, {{1, 2}, {3, 4}, {5, 6}}, ""},
        {"CrLfLineEnds", "3\r\n1 2\r\n3 4\r\n5 6\r\n", 3, {{1, 2}, {3, 4}, {5, 6}}, ""},
        {"EveryCLocaleSpace", " \t\v\f\r\n2\v1\f2\r3\t4", 2, {{1, 2}, {3, 4}}, ""},
        {"SignSeparatesPair", "2\n3-4 -5+6", 2, {{3, -4}, {-5, 6}}, ""},
        {"PlusSigns", "+2 +1 +2 1 1", 2, {{1, 2}, {1, 1}}, ""},
        {"NegativeCoordinates", "1\n-5 -6", 1, {{-5, -6}}, ""},
        {"RepeatedPointsStaySeparate", "3 1 1 1 1 2 2", 3, {{1, 1}, {1, 1}, {2, 2}}, ""},
        {"Int32Extremes", "1 -2147483648 2147483647", 1, {{INT32_MIN, INT32_MAX}}, ""},
        {"LongRunOfLeadingZeros", "1 " + std::string(300, '0') + "7 -0008", 1, {{7, -8}}, ""},
        {"SurplusNumbersUnread", "1\n7 8 9 10", 1, {{7, 8}}, ""},
        {"SurplusGarbageUnread", "1\n7 8 abc\x01", 1, {{7, 8}}, ""},
        {"ZeroCount", "0 whatever", 0, {}, ""},
        {"NegativeCountReadsNothingMore", "-2 x y", -2, {}, ""},
        {"EmptyFile", "", 0, {}, "the point count is missing (the file holds no number)"},
        {"OnlyWhiteSpace",
         " \n\t ",
         0,
         {},
         "the point count is missing (the file holds no number)"},
        {"CountNotANumber", "abc 1 2", 0, {}, "the point count is not an integer (found \"abc\")"},
        {"LoneSign", "- 5 1 2", 0, {}, "the point count is not an integer (found \"-\")"},
        {"BinaryGarbage",
         std::string("\x01\xff\x00z", 4),
         0,
         {},
         "the point count is not an integer (found \"\\x01\\xff\\x00z\")"},
        {"CountBeyondInt32",
         "2147483648 1 2",
         0,
         {},
         "the point count 2147483648 is outside the 32-bit integer range"},
        {"CountLargerThanFileCanHold",
         "2000000000 1 2",
         0,
         {},
         "the point count 2000000000 needs at least 8000000000 more bytes, but only 4 follow it"},
        {"FileEndsEarly", "3 1 2 3 4          ", 0, {}, "the file ends after 2 of 3 points"},
        {"FileEndsInsideAPair", "3 1 2 3 4 5        ", 0, {}, "the file ends after 2 of 3 points"},
        {"YNotAnInteger",
         "2 1 2 3 x          ",
         0,
         {},
         "point 1: y is not an integer (found \"x\")"},
        // A token is what lies between white space (or before a sign that starts the next number):
        // one with anything else after its digits is no integer, shown whole, on the coordinate it
        // stands for.
        {"DecimalX", "2 1 2 3.5 4        ", 0, {}, "point 1: x is not an integer (found \"3.5\")"},
        {"DecimalY", "1 3 12.5          ", 0, {}, "point 0: y is not an integer (found \"12.5\")"},
        {"ExponentX", "1 1e3 4          ", 0, {}, "point 0: x is not an integer (found \"1e3\")"},
        {"ExponentY", "1 4 1e3          ", 0, {}, "point 0: y is not an integer (found \"1e3\")"},
        {"LettersX", "1 12abc 4        ", 0, {}, "point 0: x is not an integer (found \"12abc\")"},
        {"LettersY", "1 4 -12abc       ", 0, {}, "point 0: y is not an integer (found \"-12abc\")"},
        {"LoneSignX", "1 - 4            ", 0, {}, "point 0: x is not an integer (found \"-\")"},
        {"LoneSignY", "1 4 +            ", 0, {}, "point 0: y is not an integer (found \"+\")"},
        {"LettersAfterTheLastY",
         "1\n7 8abc",
         0,
         {},
         "point 0: y is not an integer (found \"8abc\")"},
        {"DecimalCount",
         "3.5 1 2 3 4 5 6",
         0,
         {},
         "the point count is not an integer (found \"3.5\")"},
        {"SignEndsTheTokenBeforeIt",
         "1 12-3.5  ",
         0,
         {},
         "point 0: y is not an integer (found \"-3.5\")"},
        {"LongTokenIsCut",
         "1 " + std::string(30, '1') + ".5 1",
         0,
         {},
         "point 0: x is not an integer (found \"111111111111111111111111...\")"},
        {"LongTailIsCut",
         "1 12" + std::string(30, 'a') + " 1",
         0,
         {},
         "point 0: x is not an integer (found \"12aaaaaaaaaaaaaaaaaaaaaa...\")"},
        {"OutOfRangeWithLettersIsNoInteger",
         "1 99999999999x 1  ",
         0,
         {},
         "point 0: x is not an integer (found \"99999999999x\")"},
        {"XBeyondInt32",
         "1 99999999999 1",
         0,
         {},
         "point 0: x 99999999999 is outside the 32-bit integer range"},
        {"YBelowInt32",
         "1 1 -2147483649",
         0,
         {},
         "point 0: y -2147483649 is outside the 32-bit integer range"},
        {"FortyDigitsAreCut",
         "1 " + std::string(40, '9') + " 1",
         0,
         {},
         "point 0: x 999999999999999999999999... is outside the 32-bit integer range"},
        {"SevenAndEightDigits",
         "2 1234567 -12345678 +0000000 99999999 ",
         2,
         {{1234567, -12345678}, {0, 99999999}},
         ""},
        {"SignAfterSign",
         "1 +-5 6          ",
         0,
         {},
         "point 0: x is not an integer (found \"+-5\")"},
        {"SignAtTheEnd", "2 1 2 3 -", 0, {}, "point 1: y is not an integer (found \"-\")"},
        {"NulIsNotWhiteSpace",
         std::string("1 5\0 6          ", 16),
         0,
         {},
         "point 0: x is not an integer (found \"5\\x00\")"},
        {"WideWhiteSpaceBetweenPairs",
         "3" + std::string(70, ' ') + "1" + std::string(70, '\n') + "2 3\t\t\t4" +
             std::string(40, ' ') + "-5 6",
         3,
         {{1, 2}, {3, 4}, {-5, 6}},
         ""},
    };
}

// Every path the reader can be forced to take. A path the processor lacks is skipped by name.
constexpr ContourTextKernel kPaths[] = {ContourTextKernel::kScalar, ContourTextKernel::kWord,
                                        ContourTextKernel::kAvx2};

std::string pathName(ContourTextKernel path) { return std::string(kernelName(path)); }

// "avx2" as "OnAvx2", for test names.
std::string onPath(ContourTextKernel path) {
    std::string name = "On" + pathName(path);
    name[2] = static_cast<char>(name[2] - 'a' + 'A');
    return name;
}

#define SKIP_UNLESS_SUPPORTED(path)                                                   \
    do {                                                                              \
        if (!isKernelSupported(path))                                                 \
            GTEST_SKIP() << "this processor lacks the " << pathName(path) << " path"; \
    } while (false)

void expectMatches(const TextCase& expected, const Result<ContourText>& result) {
    if (expected.error.empty()) {
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(expected.count, result.value().count);
        EXPECT_EQ(expected.points, result.value().contour);
    } else {
        EXPECT_EQ("Bad contour file f.txt: " + expected.error, result.message());
        EXPECT_FALSE(result.ok());
    }
}

// Each row of the table on each path: since every path must meet the same expectation, the paths
// agree with each other on every row.
class ContourTextReader : public ::testing::TestWithParam<std::tuple<TextCase, ContourTextKernel>> {
protected:
    void SetUp() override { SKIP_UNLESS_SUPPORTED(path()); }
    const TextCase& row() const { return std::get<0>(GetParam()); }
    ContourTextKernel path() const { return std::get<1>(GetParam()); }
};

// Every case through blocks small enough that numbers and white space straddle block boundaries.
TEST_P(ContourTextReader, ReadsFromMemoryInAnyBlockSize) {
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{7}, std::size_t{64}, kContourTextBlockSize}) {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        expectMatches(row(), readContourText(row().text, "f.txt", blockSize, path()));
    }
}

TEST_P(ContourTextReader, ReadsFromAFile) {
    salient::testing::TempDir dir;
    const std::string file = dir.file("f.txt");
    salient::testing::writeFile(file, row().text);
    for (const std::size_t blockSize : {std::size_t{5}, kContourTextBlockSize}) {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        expectMatches(row(), readContourText(fd, "f.txt", blockSize, path()));
        ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContourTextReader,
                         ::testing::Combine(::testing::ValuesIn(textCases()),
                                            ::testing::ValuesIn(kPaths)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    onPath(std::get<1>(row.param));
                         });

TEST(ContourTextReaderPaths, AutoRunsTheFastestSupportedPath) {
    const ContourTextKernel resolved = resolveKernel(ContourTextKernel::kAuto);
    EXPECT_TRUE(isKernelSupported(resolved));
    const ContourTextKernel expected = isKernelSupported(ContourTextKernel::kAvx2)
                                           ? ContourTextKernel::kAvx2
                                           : ContourTextKernel::kWord;
    EXPECT_EQ(pathName(expected), pathName(resolved));
    // A path the processor lacks reads as the fastest portable one, as every processor path does.
    for (const ContourTextKernel path : kPaths) {
        EXPECT_EQ(pathName(isKernelSupported(path) ? path : ContourTextKernel::kWord),
                  pathName(resolveKernel(path)));
    }
}

// A descriptor is read from where it stands, and the count is held against what follows there.
TEST(ContourTextReaderDescriptor, ReadsFromWhereTheDescriptorStands) {
    salient::testing::TempDir dir;
    const std::string file = dir.file("f.txt");
    // Twenty bytes that are no contour text come first; the descriptor stands behind them.
    const std::string skipped(20, 'X');
    const TextCase cases[] = {
        {"Whole", skipped + "2 1 2 3 4", 2, {{1, 2}, {3, 4}}, ""},
        {"CountBeyondTheRest",
         skipped + "3 1 2",
         0,
         {},
         "the point count 3 needs at least 12 more bytes, but only 4 follow it"},
    };
    for (const TextCase& row : cases) {
        SCOPED_TRACE(row.name);
        salient::testing::writeFile(file, row.text);
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(20, ::lseek(fd, 20, SEEK_SET));
        expectMatches(row, readContourText(fd, "f.txt"));
        ::close(fd);
    }
}

// A pipe cannot be measured in advance: the count is checked against what arrives.
Result<ContourText> readThroughPipe(const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0) return Status::error(StatusKind::kCannotRead, "cannot make a pipe");
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    Result<ContourText> result = readContourText(fds[0], "pipe");
    writer.join();
    ::close(fds[0]);
    return result;
}

TEST(ContourTextReaderPipe, ReadsAContourOfUnknownSize) {
    const Result<ContourText> result = readThroughPipe("3\n1 2 3 4 5 6 ");
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ((Contour{{1, 2}, {3, 4}, {5, 6}}), result.value().contour);
}

TEST(ContourTextReaderPipe, HugeCountFailsWhenTheDataEnds) {
    const Result<ContourText> result = readThroughPipe("2000000000 1 2 3 4");
    EXPECT_EQ("Bad contour file pipe: the file ends after 2 of 2000000000 points",
              result.message());
}

// A writer that keeps the pipe open after the points, as a program feeding several readers may:
// the read returns once the last point is in, without waiting for the end, and what follows the
// points in the same write is not looked at.
TEST(ContourTextReaderPipe, ReturnsAfterTheLastPointWhileTheWriterHoldsThePipeOpen) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const std::string text = "3\n1 2 3 4 5 6 7 8\n";
    std::atomic<bool> writerClosed = false;
    std::promise<void> readerReturned;
    std::thread writer([&] {
        EXPECT_EQ(static_cast<ssize_t>(text.size()), ::write(fds[1], text.data(), text.size()));
        // Held open until the read returns; a read that waits for the end would wait this long.
        readerReturned.get_future().wait_for(std::chrono::seconds(20));
        writerClosed = true;
        ::close(fds[1]);
    });
    const Result<ContourText> result = readContourText(fds[0], "pipe");
    const bool returnedWhileOpen = !writerClosed;
    readerReturned.set_value();
    writer.join();
    ::close(fds[0]);
    EXPECT_TRUE(returnedWhileOpen);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ((Contour{{1, 2}, {3, 4}, {5, 6}}), result.value().contour);
    EXPECT_EQ(ContourTextRest::Kind::kNothing, result.value().rest.kind);
}

struct RestCase {
    const char* name;
    std::string text;
    ContourTextRest::Kind kind;
    std::uint64_t numbers;  // kNumbers: how many
};

// What follows the points of a text whose size is known, on every path, in memory in block sizes
// that cut its tokens, and from a file.
TEST(ContourTextReaderRest, SaysWhatFollowsThePoints) {
    using Kind = ContourTextRest::Kind;
    const RestCase cases[] = {
        {"WrittenForm", "2\n1 2 3 4 ", Kind::kNothing, 0},
        {"WhiteSpaceOnly", "1\n7 8 \r\n\t\v\f ", Kind::kNothing, 0},
        {"NoCountLine", "1 2\n3 4\n5 6", Kind::kNumbers, 3},
        {"SurplusNumbers", "1\n7 8 9 10\n", Kind::kNumbers, 2},
        {"SignsSeparateNumbers", "1\n7 8-9+10", Kind::kNumbers, 2},
        {"NumberPastTheRange", "1\n7 8 99999999999999999999", Kind::kNumbers, 1},
        {"Letters", "1\n7 8 abc", Kind::kText, 0},
        {"NumbersThenDecimal", "1\n7 8 9 12.5", Kind::kText, 1},
        {"LoneSign", "1\n7 8 -", Kind::kText, 0},
        {"NulByte", std::string("1\n7 8 \0", 7), Kind::kText, 0},
        // Nothing after a count of zero or less is read.
        {"AfterAZeroCount", "0 0\n1 1\n2 2", Kind::kNothing, 0},
        {"AfterANegativeCount", "-2 x y", Kind::kNothing, 0},
    };
    salient::testing::TempDir dir;
    const std::string file = dir.file("f.txt");
    for (const RestCase& c : cases) {
        salient::testing::writeFile(file, c.text);
        for (const ContourTextKernel path : kPaths) {
            if (!isKernelSupported(path)) continue;
            const auto expect = [&](const Result<ContourText>& result) {
                ASSERT_TRUE(result.ok()) << result.message();
                EXPECT_EQ(c.kind, result.value().rest.kind);
                EXPECT_EQ(c.numbers, result.value().rest.numbers);
            };
            for (const std::size_t blockSize : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
                SCOPED_TRACE(std::string(c.name) + " " + pathName(path) + " block size " +
                             std::to_string(blockSize));
                expect(readContourText(c.text, "f.txt", blockSize, path));
            }
            SCOPED_TRACE(std::string(c.name) + " " + pathName(path) + " from a file");
            const int fd = ::open(file.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            expect(readContourText(fd, "f.txt", kContourTextBlockSize, path));
            ::close(fd);
        }
    }
}

TEST(ContourTextReaderRest, NoteNamesTheFileWhatFollowsAndThePoints) {
    using Kind = ContourTextRest::Kind;
    const auto read = [](std::size_t points, Kind kind, std::uint64_t numbers) {
        ContourText text;
        text.contour.assign(points, Point{0, 0});
        text.count = static_cast<std::int32_t>(points);
        text.rest = {.kind = kind, .numbers = numbers};
        return text;
    };
    EXPECT_EQ(std::nullopt, contourTextRestNote(read(3, Kind::kNothing, 0), "c.txt"));
    EXPECT_EQ(
        "Note: c.txt holds 3 more numbers after its 1 point; the count on its first line "
        "decides",
        contourTextRestNote(read(1, Kind::kNumbers, 3), "c.txt"));
    EXPECT_EQ(
        "Note: dir/c.txt holds 1 more number after its 5 points; the count on its first "
        "line decides",
        contourTextRestNote(read(5, Kind::kNumbers, 1), "dir/c.txt"));
    EXPECT_EQ(
        "Note: c.txt holds more text after its 2 points; the count on its first line "
        "decides",
        contourTextRestNote(read(2, Kind::kText, 4), "c.txt"));
}

TEST(ContourTextReaderDescriptor, DirectoryIsAReadFailure) {
    salient::testing::TempDir dir;
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ("Cannot read file d", readContourText(fd, "d").message());
    ::close(fd);
}

// For its scope, this process may map no more than it has mapped now plus `headroom` bytes.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 || ::getrlimit(RLIMIT_AS, &old_) != 0) return;
        rlimit lowered = old_;
        lowered.rlim_cur = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        if (old_.rlim_max != RLIM_INFINITY && lowered.rlim_cur > old_.rlim_max) return;
        set_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() {
        if (set_) ::setrlimit(RLIMIT_AS, &old_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    [[nodiscard]] bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

// A sparse file far larger than the limit, whose count it can hold: the contour reserved for the
// count cannot be had. The reader lets the std::bad_alloc pass, with the count already in the
// caller's hands for the caller's line.
TEST(ContourTextReaderMemory, CountBeyondTheMemoryFailsUnderMemoryLimit) {
    salient::testing::TempDir dir;
    const std::string file = dir.file("sparse.txt");
    salient::testing::writeFile(file, "2147483647\n");
    ASSERT_EQ(0, ::truncate(file.c_str(), std::int64_t{9} << 30));
    for (const ContourTextKernel path : kPaths) {
        if (!isKernelSupported(path)) continue;
        SCOPED_TRACE(pathName(path));
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::optional<std::int32_t> count;
        bool outOfMemory = false;
        {
            const AddressSpaceLimit limit(std::uint64_t{256} << 20);
            ASSERT_TRUE(limit.set());
            try {
                static_cast<void>(
                    readContourText(fd, "dir/sparse.txt", count, kContourTextBlockSize, path));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
        ::close(fd);
        EXPECT_TRUE(outOfMemory);
        EXPECT_EQ(std::optional<std::int32_t>(2147483647), count);
    }
}

// A number of 64 MiB of digits, as the count and as a coordinate, reads in a few megabytes: the
// digits stream through the block rather than being kept until the number ends.
TEST(ContourTextReaderMemory, LongNumbersStreamThroughTheBlockUnderMemoryLimit) {
    const std::string zeros(std::size_t{64} << 20, '0');
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty when the read gives {{7, 8}}
    };
    const Case cases[] = {
        {"LongCount", zeros + "1 7 8", ""},
        {"LongX", "1 " + zeros + "7 8", ""},
        {"LongOutOfRangeY", "1 7 -1" + zeros + " ",
         "Bad contour file l.txt: point 0: y -10000000000000000000000... is outside the 32-bit "
         "integer range"},
    };
    for (const Case& c : cases) {
        for (const ContourTextKernel path : kPaths) {
            if (!isKernelSupported(path)) continue;
            SCOPED_TRACE(std::string(c.name) + " " + pathName(path));
            Result<ContourText> result = Status::error(StatusKind::kBadData, "not read");
            {
                const AddressSpaceLimit limit(std::uint64_t{32} << 20);
                ASSERT_TRUE(limit.set());
                result = readContourText(c.text, "l.txt", std::size_t{1} << 16, path);
            }
            if (c.error.empty()) {
                ASSERT_TRUE(result.ok()) << result.message();
                EXPECT_EQ((Contour{{7, 8}}), result.value().contour);
            } else {
                EXPECT_EQ(c.error, result.message());
            }
        }
    }
}

// Long texts on each path, against an obvious reading of the same text.
class ContourTextReaderRoundTrip : public ::testing::TestWithParam<ContourTextKernel> {
protected:
    void SetUp() override { SKIP_UNLESS_SUPPORTED(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, ContourTextReaderRoundTrip, ::testing::ValuesIn(kPaths),
                         [](const auto& row) { return onPath(row.param); });

// The written form ("%d\n" then "%d %d " per pair) reads back as the same points. The text is
// built by hand rather than by formatContourText, so that the reader is checked against the form
// itself and not against what the writer happens to write.
TEST_P(ContourTextReaderRoundTrip, WrittenFormReadsBack) {
    const unsigned seed = 20261221;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> coordinate(INT32_MIN, INT32_MAX);
    Contour points(20000);
    for (salient::Point& p : points) p = {coordinate(random), coordinate(random)};
    std::string text = std::to_string(points.size()) + "\n";
    for (const salient::Point& p : points)
        text += std::to_string(p.x) + " " + std::to_string(p.y) + " ";
    for (const std::size_t blockSize : {std::size_t{4096}, kContourTextBlockSize}) {
        const Result<ContourText> result = readContourText(text, "r.txt", blockSize, GetParam());
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(points, result.value().contour);
    }
}

// Texts in every layout the reader has a shortcut for and in layouts next to them (signs, leading
// zeros, one to ten digits, single and repeated white space of each kind, a signed y right after
// x), read in block sizes that cut numbers anywhere, against strtol over the same text.
TEST_P(ContourTextReaderRoundTrip, MixedLayoutsReadAsStrtolReadsThem) {
    const unsigned seed = 7072026;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    const char* separators[] = {" ", " ", " ", " ", "\n", "\r\n", "  ", "\t", "\v\f", ""};
    for (int round = 0; round < 200; ++round) {
        const int pairs = 1 + static_cast<int>(pick(300));
        std::string text = std::to_string(pairs) + "\n";
        bool signGiven = false;  // the number after an empty separator starts with a sign
        for (int k = 0; k < 2 * pairs; ++k) {
            const unsigned sign = pick(16);
            if (!signGiven && sign < 2) text += sign == 0 ? '-' : '+';
            const unsigned digits = 1 + pick(pick(4) == 0 ? 10 : 7);
            for (unsigned d = 0; d < digits; ++d) {
                text += static_cast<char>('0' + pick(d == 0 && digits == 10 ? 2 : 10));
            }
            const char* separator = separators[pick(10)];
            // No separator is only allowed before a sign, which the next number then starts with.
            signGiven = *separator == '\0';
            if (signGiven) text += pick(2) == 0 ? '-' : '+';
            text += separator;
        }
        Contour expected;
        const char* p = text.c_str();
        char* end = nullptr;
        std::strtol(p, &end, 10);
        for (int k = 0; k < pairs; ++k) {
            p = end;
            const long x = std::strtol(p, &end, 10);
            p = end;
            const long y = std::strtol(p, &end, 10);
            expected.emplace_back(static_cast<int>(x), static_cast<int>(y));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::size_t blockSize :
             {std::size_t{1}, std::size_t{9}, std::size_t{16}, std::size_t{17}, std::size_t{100},
              kContourTextBlockSize}) {
            SCOPED_TRACE("block size " + std::to_string(blockSize));
            const Result<ContourText> result =
                readContourText(text, "m.txt", blockSize, GetParam());
            ASSERT_TRUE(result.ok()) << result.message();
            ASSERT_EQ(expected, result.value().contour);
        }
    }
}

// Written forms with a few bytes replaced, inserted or removed: whatever each path makes of a
// damaged text, points and what follows them or message, the scalar path, which takes no
// shortcut, must make the same.
TEST_P(ContourTextReaderRoundTrip, DamagedTextsReadAsTheScalarPathReadsThem) {
    const unsigned seed = 5122026;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    // Bytes next to what the shortcuts take: signs, white space, digits, and bytes that end or
    // break a number.
    const std::string replacements("-+ \n\t\r\v09x.\0\xff", 14);
    for (int round = 0; round < 400; ++round) {
        const int pairs = 1 + static_cast<int>(pick(120));
        std::string text = std::to_string(pairs) + (pick(2) == 0 ? "\n" : " ");
        for (int k = 0; k < 2 * pairs; ++k) {
            if (pick(4) == 0) text += '-';
            const unsigned digits = 1 + pick(pick(8) == 0 ? 11 : 7);
            for (unsigned d = 0; d < digits; ++d) text += static_cast<char>('0' + pick(10));
            text += pick(8) == 0 ? "\r\n" : " ";
        }
        for (unsigned damage = 1 + pick(4); damage > 0; --damage) {
            const std::size_t at = pick(static_cast<unsigned>(text.size()));
            const char byte = replacements[pick(static_cast<unsigned>(replacements.size()))];
            switch (pick(3)) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.insert(at, 1, byte);
                    break;
                default:
                    text.erase(at, 1);
                    break;
            }
        }
        const Result<ContourText> expected =
            readContourText(text, "d.txt", kContourTextBlockSize, ContourTextKernel::kScalar);
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::size_t blockSize :
             {std::size_t{1}, std::size_t{13}, std::size_t{64}, kContourTextBlockSize}) {
            SCOPED_TRACE("block size " + std::to_string(blockSize));
            const Result<ContourText> result =
                readContourText(text, "d.txt", blockSize, GetParam());
            ASSERT_EQ(expected.ok(), result.ok());
            ASSERT_EQ(expected.message(), result.message());
            if (!expected.ok()) continue;
            ASSERT_EQ(expected.value().count, result.value().count);
            ASSERT_EQ(expected.value().contour, result.value().contour);
            ASSERT_EQ(expected.value().rest.kind, result.value().rest.kind);
            ASSERT_EQ(expected.value().rest.numbers, result.value().rest.numbers);
        }
    }
}

// The written form, pinned with hand-written bytes: the count line, then each value followed by
// one blank, no final line break.
TEST(ContourTextWriter, WritesTheCountThenEachValueAndABlank) {
    struct Case {
        const char* name;
        Contour points;
        std::string text;
    };
    const Case cases[] = {
        {"NoPoints", {}, "0\n"},
        {"OnePoint", {{0, 0}}, "1\n0 0 "},
        {"Signs", {{1, -2}, {-30, 40}}, "2\n1 -2 -30 40 "},
        {"Extremes", {{INT32_MIN, INT32_MAX}}, "1\n-2147483648 2147483647 "},
    };
    const testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, formatContourText(c.points));
        const std::string path = dir.file(std::string(c.name) + ".txt");
        Result<FileWriter> opened = FileWriter::create(path);
        ASSERT_TRUE(opened.ok()) << opened.message();
        FileWriter out = std::move(opened).value();
        appendContourText(out, c.points);
        ASSERT_TRUE(out.close().ok());
        EXPECT_EQ(c.text, testing::readFile(path));
    }
}

// What the writer writes, the reader reads back as the same points, in memory and through a file
// long enough to take several of the writer's flushes.
TEST(ContourTextWriter, WrittenFormReadsBack) {
    const unsigned seed = 20261222;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> coordinate(INT32_MIN, INT32_MAX);
    Contour points(200000);
    for (salient::Point& p : points) p = {coordinate(random), coordinate(random)};
    const std::string text = formatContourText(points);
    const Result<ContourText> fromMemory = readContourText(text, "m.txt");
    ASSERT_TRUE(fromMemory.ok()) << fromMemory.message();
    EXPECT_EQ(points, fromMemory.value().contour);

    const testing::TempDir dir;
    const std::string path = dir.file("w.txt");
    Result<FileWriter> opened = FileWriter::create(path);
    ASSERT_TRUE(opened.ok()) << opened.message();
    FileWriter out = std::move(opened).value();
    appendContourText(out, points);
    ASSERT_TRUE(out.close().ok());
    EXPECT_EQ(text, testing::readFile(path));
}

// ---- Threads -----------------------------------------------------------------------------------

constexpr auto npos = std::string::npos;

// A text of `points` points in every layout the paths tell apart: short numbers (the bulk loop's),
// signs, pairs joined by a sign ("3-4"), line breaks, tabs and CR LF, and every 50th number
// twelve digits wide with leading zeros (the scalar path's), so that a same-length number out of
// range can take its place.
std::string largeText(std::int32_t points, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-9999, 99999);
    std::uniform_int_distribution<int> layout(0, 9);
    const auto numbers = static_cast<std::size_t>(2 * std::int64_t{points});
    std::vector<int> values(numbers);
    for (int& v : values) v = value(random);
    std::string text = std::to_string(points) + "\n";
    for (std::size_t n = 0; n < numbers; ++n) {
        if (n % 50 == 49) {
            char wide[16];
            std::snprintf(wide, sizeof wide, "%012d", std::abs(values[n]));
            text += wide;
        } else {
            text += std::to_string(values[n]);
        }
        const int l = layout(random);
        // A negative number after it may end it by its sign alone: "3-4".
        if (l == 0 && n + 1 < numbers && n % 50 != 48 && values[n + 1] < 0) continue;
        text += l == 1 ? "\n" : l == 2 ? "\t" : l == 3 ? "\r\n" : " ";
    }
    return text + "\n";
}

// The byte offsets where a reader that cuts the text after its count into `parts` equal stretches
// moves each cut to: the first white space at or after it.
std::vector<std::size_t> cutsInto(const std::string& text, std::size_t parts) {
    const std::size_t from = text.find_first_not_of("0123456789");
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < parts; ++i) {
        std::size_t at = from + (text.size() - from) / parts * i;
        while (at < text.size() && !isCSpace(text[at])) ++at;
        cuts.push_back(at);
    }
    return cuts;
}

// The start of the token after the white space at `at`, and of the token that ends before it.
std::size_t tokenAfter(const std::string& text, std::size_t at) {
    while (at < text.size() && isCSpace(text[at])) ++at;
    return at;
}
std::size_t tokenBefore(const std::string& text, std::size_t at) {
    while (at > 0 && isCSpace(text[at - 1])) --at;
    while (at > 0 && !isCSpace(text[at - 1])) --at;
    return at;
}

// The text with the number at `at` made no integer ("x" for its first digit).
std::string spoilt(std::string text, std::size_t at) {
    if (text[at] == '-' || text[at] == '+') ++at;
    text[at] = 'x';
    return text;
}

// The text with the twelve-digit number at or after `at` made one out of range.
std::string outOfRange(std::string text, std::size_t at) {
    std::size_t start = at;
    for (;;) {
        start = tokenAfter(text, start);
        const std::size_t end = text.find_first_of(" \t\r\n-", start + 1);
        if (end - start == 12) break;
        start = end;
    }
    text.replace(start, 12, "999999999999");
    return text;
}

// A row's text is made when its test runs: test listing sees only the names.
struct ThreadedTextCase {
    std::string name;
    std::function<std::string()> make;
};

// The text every row starts from, made once: enough points for a read on threads.
const std::string& validLargeText() {
    static_assert(300000 >= kContourTextTeamPoints);
    static const std::string text = largeText(300000, 81);
    return text;
}

// Texts beyond the size from which a read takes threads, whose troubles lie at and around the
// places the text is cut at, with a read on one thread as the reference.
std::vector<ThreadedTextCase> threadedTextCases() {
    const auto& valid = validLargeText;
    const auto body = [] { return validLargeText().substr(validLargeText().find('\n')); };
    std::vector<ThreadedTextCase> rows{
        {"Valid", [=] { return valid(); }},
        {"RestOfNumbers", [=] { return valid() + "1 2 3"; }},
        {"RestOfNumbersThenText", [=] { return valid() + "1 2 abc 4"; }},
        {"RestOutOfRange", [=] { return valid() + "99999999999 7"; }},
        {"OddNumberCount",
         [=] { return valid().substr(0, tokenBefore(valid(), valid().size() - 1)); }},
        {"HalfThePoints",
         [=] { return valid().substr(0, tokenBefore(valid(), valid().size() / 2)); }},
        // The points end in the middle of the text, which holds as many numbers again.
        {"CountOfHalfTheText", [=] { return "300000" + body() + body(); }},
    };
    // The reader cuts into one part per megabyte today; every nearby count of parts is tried.
    for (std::size_t parts = 2; parts <= 8; ++parts) {
        const std::string p = std::to_string(parts);
        const auto cut = [=](std::size_t c) { return cutsInto(valid(), parts)[c]; };
        for (std::size_t c = 0; c + 1 < parts; ++c) {
            const std::string at = "Cut" + std::to_string(c + 1) + "Of" + p;
            rows.push_back({"BadTokenRightAfter" + at,
                            [=] { return spoilt(valid(), tokenAfter(valid(), cut(c))); }});
            rows.push_back({"BadTokenRightBefore" + at,
                            [=] { return spoilt(valid(), tokenBefore(valid(), cut(c))); }});
            rows.push_back({"BadTokenTwoBefore" + at, [=] {
                                return spoilt(valid(),
                                              tokenBefore(valid(), tokenBefore(valid(), cut(c))));
                            }});
            rows.push_back({"OutOfRangeAfter" + at, [=] { return outOfRange(valid(), cut(c)); }});
        }
        // A bad token in the last part and another in the first: the earlier one is told.
        rows.push_back({"LateAndEarlyBadTokensIn" + p + "Parts", [=] {
                            return spoilt(spoilt(valid(), tokenAfter(valid(), cut(parts - 2) + 7)),
                                          tokenAfter(valid(), cut(0) / 2));
                        }});
        // A text whose points end in its middle, with a bad token in the last part.
        rows.push_back({"BadTokenAfterThePointsIn" + p + "Parts", [=] {
                            const std::string longer = "300000" + body() + body();
                            return spoilt(longer,
                                          tokenAfter(longer, cutsInto(longer, parts).back()));
                        }});
    }
    return rows;
}

const std::vector<ThreadedTextCase>& threadedTexts() {
    static const std::vector<ThreadedTextCase> rows = threadedTextCases();
    return rows;
}

void expectSameRead(const Result<ContourText>& expected, const Result<ContourText>& result) {
    ASSERT_EQ(expected.ok(), result.ok()) << (result.ok() ? expected : result).message();
    if (!expected.ok()) {
        EXPECT_EQ(expected.message(), result.message());
        return;
    }
    EXPECT_EQ(expected.value().count, result.value().count);
    EXPECT_TRUE(expected.value().contour == result.value().contour) << "points differ";
    EXPECT_EQ(expected.value().rest.kind, result.value().rest.kind);
    EXPECT_EQ(expected.value().rest.numbers, result.value().rest.numbers);
}

constexpr std::int32_t kThreadCounts[] = {2, 4, 5, 8, 15};

class ContourTextReaderThreads : public ::testing::TestWithParam<std::size_t> {
protected:
    const ThreadedTextCase& row() const { return threadedTexts()[GetParam()]; }
};

// Every thread count and path reads what one thread reads, on the scalar path (the plainest
// reading) and on the path itself, from memory and from a file read from where its descriptor
// stands.
TEST_P(ContourTextReaderThreads, EveryThreadCountReadsWhatOneThreadReads) {
    const std::string text = row().make();
    const Result<ContourText> literal =
        readContourText(text, "f.txt", kContourTextBlockSize, ContourTextKernel::kScalar);
    salient::testing::TempDir dir;
    const std::string file = dir.file("f.txt");
    salient::testing::writeFile(file, "skipped " + text);
    for (const ContourTextKernel path : kPaths) {
        if (!isKernelSupported(path)) continue;
        SCOPED_TRACE(pathName(path));
        const Result<ContourText> one = readContourText(text, "f.txt", kContourTextBlockSize, path);
        expectSameRead(literal, one);
        for (const std::int32_t threads : kThreadCounts) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expectSameRead(one,
                           readContourText(text, "f.txt", kContourTextBlockSize, path, threads));
            const int fd = ::open(file.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(8, ::lseek(fd, 8, SEEK_SET));
            std::optional<std::int32_t> countRead;
            expectSameRead(
                one, readContourText(fd, "f.txt", countRead, kContourTextBlockSize, path, threads));
            ::close(fd);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ContourTextReaderThreads,
                         ::testing::Range(std::size_t{0}, threadedTexts().size()),
                         [](const auto& row) { return threadedTexts()[row.param].name; });

// The rows hold what they are named for: the errors each gets on one thread.
TEST(ContourTextReaderThreads, RowsMeetTheTroublesTheyAreNamedFor) {
    for (const ThreadedTextCase& row : threadedTexts()) {
        SCOPED_TRACE(row.name);
        const Result<ContourText> read = readContourText(row.make(), "f.txt");
        const std::string& name = row.name;
        const bool bad = (name.rfind("BadToken", 0) == 0 && name.find("AfterThePoints") == npos) ||
                         name.rfind("LateAndEarly", 0) == 0;
        if (bad) {
            EXPECT_NE(npos, read.message().find("is not an integer")) << read.message();
        } else if (name.rfind("OutOfRange", 0) == 0) {
            EXPECT_NE(npos, read.message().find("999999999999 is outside")) << read.message();
        } else if (name == "OddNumberCount" || name == "HalfThePoints") {
            EXPECT_NE(npos, read.message().find("the file ends after")) << read.message();
        } else {
            ASSERT_TRUE(read.ok()) << read.message();
            EXPECT_EQ(name.find("Rest") != npos || name.find("AfterThePoints") != npos ||
                          name.rfind("CountOfHalf", 0) == 0,
                      read.value().rest.kind != ContourTextRest::Kind::kNothing);
        }
    }
}

}  // namespace
}  // namespace salient
