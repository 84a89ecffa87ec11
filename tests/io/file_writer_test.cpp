#include "io/file_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/same_file.hpp"
#include "io/unique_fd.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::readFile;
using testing::TempDir;

TEST(FileWriter, WritesEveryPieceInOrder) {
    const TempDir dir;
    const std::string path = dir.file("out.txt");
    testing::writeFile(path, "an older and longer content that must go");
    // Through every flush size: the buffer alone, a small reserve, and the megabyte default
    // overrun several times.
    for (const std::size_t reserve : {std::size_t{0}, std::size_t{10}, std::size_t{3} << 20}) {
        SCOPED_TRACE("reserve " + std::to_string(reserve));
        Result<FileWriter> created = FileWriter::create(path);
        ASSERT_TRUE(created.ok()) << created.message();
        FileWriter out = std::move(created).value();
        if (reserve > 0) out.reserve(reserve);
        std::string expected;
        for (int i = -1500000; i < 1500000; i += 7) {
            out.appendNumber(i, i % 3 == 0 ? '\n' : ' ');
            expected += std::to_string(i) + (i % 3 == 0 ? '\n' : ' ');
        }
        out.appendNumber(INT32_MIN, ' ');
        out.appendNumber(INT32_MAX, ' ');
        out.append("end");
        expected += "-2147483648 2147483647 end";
        const Status closed = out.close();
        ASSERT_TRUE(closed.ok()) << closed.message();
        EXPECT_EQ(expected, readFile(path));
    }
}

// The output is compared with the inputs by the descriptor it was opened as: whatever name
// reaches an input (a symbolic link, a hard link, /proc/self/fd), the input is left as it was.
// Any other regular file is emptied, a new one created, and a character device written as
// create() writes it.
TEST(FileWriter, CreateApartFromLeavesEveryInputUntouched) {
    const TempDir dir;
    const std::string input = dir.file("in.txt");
    testing::writeFile(input, "the input");
    const UniqueFd opened(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened.valid());
    const std::optional<FileIdentity> identity = identityOf(opened.get());
    ASSERT_TRUE(identity.has_value());
    const std::vector<FileIdentity> inputs = {FileIdentity{1, 2}, *identity};
    ASSERT_EQ(0, ::symlink(input.c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::link(input.c_str(), dir.file("hard").c_str()));
    for (const std::string& name : {input, dir.file("link"), dir.file("hard"),
                                    "/proc/self/fd/" + std::to_string(opened.get())}) {
        SCOPED_TRACE(name);
        bool isInput = false;
        const Result<FileWriter> refused = FileWriter::createApartFrom(name, inputs, isInput);
        EXPECT_FALSE(refused.ok());
        EXPECT_TRUE(isInput);
        EXPECT_EQ(StatusKind::kUsage, refused.status().kind());
        EXPECT_EQ("the input", readFile(input));
    }

    const std::string other = dir.file("other.txt");
    testing::writeFile(other, "an older and longer content");
    for (const std::string& name : {other, dir.file("new.txt"), std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        bool isInput = true;
        Result<FileWriter> created = FileWriter::createApartFrom(name, inputs, isInput);
        ASSERT_TRUE(created.ok()) << created.message();
        EXPECT_FALSE(isInput);
        FileWriter out = std::move(created).value();
        out.append("new");
        ASSERT_TRUE(out.close().ok());
        if (name != "/dev/null") {
            EXPECT_EQ("new", readFile(name));
        }
    }
    bool isInput = true;
    const Result<FileWriter> missing =
        FileWriter::createApartFrom(dir.file("missing/out.txt"), inputs, isInput);
    EXPECT_FALSE(isInput);
    EXPECT_EQ("Cannot write file " + dir.file("missing/out.txt"), missing.message());
}

// The form that says which input the output is, for a run that names it: the position in the
// list. An input that cannot be opened for writing (its mode, for any user but root) is still
// that input, by its name, and nothing is opened.
TEST(FileWriter, CreateApartFromNamesTheInputItIs) {
    const TempDir dir;
    const std::string first = dir.file("first.txt");
    const std::string second = dir.file("second.txt");
    testing::writeFile(first, "first");
    testing::writeFile(second, "second");
    const UniqueFd firstFd(::open(first.c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd secondFd(::open(second.c_str(), O_RDONLY | O_CLOEXEC));
    const std::vector<FileIdentity> inputs = {*identityOf(firstFd.get()),
                                              *identityOf(secondFd.get())};
    ASSERT_EQ(0, ::symlink(second.c_str(), dir.file("link").c_str()));
    std::optional<std::size_t> matched;
    EXPECT_FALSE(FileWriter::createApartFrom(dir.file("link"), inputs, matched).ok());
    EXPECT_EQ(matched, std::optional<std::size_t>(1));
    EXPECT_EQ("second", readFile(second));

    ASSERT_EQ(0, ::chmod(first.c_str(), 0444));
    const Result<FileWriter> readOnly = FileWriter::createApartFrom(first, inputs, matched);
    EXPECT_FALSE(readOnly.ok());
    EXPECT_EQ(matched, std::optional<std::size_t>(0));
    EXPECT_EQ(StatusKind::kUsage, readOnly.status().kind());
    EXPECT_EQ("first", readFile(first));

    ASSERT_TRUE(FileWriter::createApartFrom(dir.file("new.txt"), inputs, matched).ok());
    EXPECT_FALSE(matched.has_value());
}

TEST(FileWriter, OpenFailureNamesTheFile) {
    const TempDir dir;
    const std::string path = dir.file("missing/out.txt");
    const Result<FileWriter> created = FileWriter::create(path);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ("Cannot write file " + path, created.message());
    EXPECT_FALSE(FileWriter::create(dir.path().string()).ok()) << "a directory";
}

// /dev/full takes the open and fails every write with ENOSPC: whether the bytes fail in the
// flush close() makes, in a flush during appending, or in both, close() reports it.
TEST(FileWriter, FailedWriteIsReportedByClose) {
    struct Case {
        const char* name;
        std::size_t bytes;
    };
    for (const Case c : {Case{"within the buffer", 10}, Case{"past several flushes", 5u << 20}}) {
        SCOPED_TRACE(c.name);
        Result<FileWriter> created = FileWriter::create("/dev/full");
        ASSERT_TRUE(created.ok()) << created.message();
        FileWriter out = std::move(created).value();
        out.append(std::string(c.bytes, 'x'));
        const Status closed = out.close();
        EXPECT_FALSE(closed.ok());
        EXPECT_EQ("Cannot write file /dev/full", closed.message());
    }
}

// A failed write is remembered even when every later write would succeed.
TEST(FileWriter, EarlierFailedWriteOutlivesLaterWrites) {
    const TempDir dir;
    const std::string path = dir.file("out.txt");
    // The descriptor is read-only, so the first flush fails; the writer must not forget it.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileWriter out(UniqueFd(fd), "readonly");
    out.append(std::string(std::size_t{2} << 20, 'x'));
    out.append("y");
    const Status closed = out.close();
    EXPECT_FALSE(closed.ok());
    EXPECT_EQ("Cannot write file readonly", closed.message());
}

// When the first write happens shows in ok() on /dev/full, where every write fails. append()
// writes as soon as the megabyte buffer fills; appendField() only once the next field would not
// fit, and never splits a field.
TEST(FileWriter, OkShowsWhenTheBufferWasWritten) {
    constexpr std::size_t kMegabyte = std::size_t{1} << 20;
    struct Case {
        const char* name;
        bool fields;         // appendField(), else append()
        std::size_t filled;  // bytes appended first, in 4-byte pieces
        std::size_t next;    // then one piece of this size
        bool okAfterFilled;
        bool okAfterNext;
    };
    const Case cases[] = {
        {"append writes once the buffer is full", false, kMegabyte, 4, false, false},
        {"append waits below a full buffer", false, kMegabyte - 4, 4, true, false},
        {"a full buffer waits for the next field", true, kMegabyte, 4, true, false},
        {"a field that fits waits", true, kMegabyte - 8, 8, true, true},
        {"a field that would pass the buffer goes after it", true, kMegabyte - 4, 8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<FileWriter> created = FileWriter::create("/dev/full");
        ASSERT_TRUE(created.ok()) << created.message();
        FileWriter out = std::move(created).value();
        EXPECT_TRUE(out.ok());
        const auto add = [&](std::size_t size) {
            const std::string piece(size, 'x');
            if (c.fields) {
                out.appendField(piece);
            } else {
                out.append(piece);
            }
        };
        for (std::size_t done = 0; done < c.filled; done += 4) add(4);
        EXPECT_EQ(c.okAfterFilled, out.ok());
        add(c.next);
        EXPECT_EQ(c.okAfterNext, out.ok());
        EXPECT_FALSE(out.close().ok());
        EXPECT_FALSE(out.ok()) << "closed";
    }
}

TEST(FileWriter, FieldsReachTheFileInOrderAcrossFlushes) {
    const TempDir dir;
    const std::string path = dir.file("out.bin");
    Result<FileWriter> created = FileWriter::create(path);
    ASSERT_TRUE(created.ok()) << created.message();
    FileWriter out = std::move(created).value();
    std::string expected;
    // Fields of 4 and 7 bytes, which do not divide the buffer evenly, over three megabytes.
    for (std::uint32_t i = 0; expected.size() < (std::size_t{3} << 20); ++i) {
        const std::string field = std::to_string(i % 7 == 0 ? 1000000 + i % 10 : 1000 + i % 10);
        out.appendField(field);
        expected += field;
    }
    out.append("tail");
    expected += "tail";
    EXPECT_TRUE(out.ok());
    const Status closed = out.close();
    ASSERT_TRUE(closed.ok()) << closed.message();
    EXPECT_FALSE(out.ok()) << "closed";
    EXPECT_EQ(expected, readFile(path));
}

// appendFields writes the buffer at the very places appendField does for the same fields: runs of
// 4- and 8-byte fields of many lengths, over several megabytes and with a small reserve, keep the
// two writers' written() and size() equal after every run, and their files the same.
TEST(FileWriter, AppendFieldsWritesWhereAppendFieldWrites) {
    for (const std::size_t reserve : {std::size_t{0}, std::size_t{5000}}) {
        SCOPED_TRACE("reserve " + std::to_string(reserve));
        const TempDir dir;
        Result<FileWriter> one = FileWriter::create(dir.file("one.bin"));
        Result<FileWriter> run = FileWriter::create(dir.file("run.bin"));
        ASSERT_TRUE(one.ok() && run.ok());
        FileWriter byField = std::move(one).value();
        FileWriter byRun = std::move(run).value();
        if (reserve > 0) {
            byField.reserve(reserve);
            byRun.reserve(reserve);
        }
        std::string fields;
        for (std::size_t k = 0; byRun.size() < (std::size_t{3} << 20); ++k) {
            const std::size_t fieldBytes = k % 3 == 0 ? 4 : 8;
            const std::size_t count = (k * 7919) % 9000;
            fields.assign(count * fieldBytes, static_cast<char>('a' + k % 26));
            for (std::size_t f = 0; f < count; ++f) {
                byField.appendField(std::string_view(fields).substr(f * fieldBytes, fieldBytes));
            }
            byRun.appendFields(fields, fieldBytes);
            ASSERT_EQ(byField.written(), byRun.written()) << "run " << k;
            ASSERT_EQ(byField.size(), byRun.size()) << "run " << k;
        }
        ASSERT_TRUE(byField.close().ok());
        ASSERT_TRUE(byRun.close().ok());
        EXPECT_TRUE(readFile(dir.file("one.bin")) == readFile(dir.file("run.bin")));
    }
}

TEST(FileWriter, FailedCloseIsReported) {
    // A descriptor number that is no longer open: nothing to write, so only close() can fail.
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::close(fd));
    FileWriter out(UniqueFd(fd), "closed");
    const Status closed = out.close();
    EXPECT_FALSE(closed.ok());
    EXPECT_EQ("Cannot write file closed", closed.message());
}

TEST(FileWriter, SecondCloseIsAnError) {
    Result<FileWriter> created = FileWriter::create("/dev/null");
    ASSERT_TRUE(created.ok());
    FileWriter out = std::move(created).value();
    EXPECT_TRUE(out.close().ok());
    EXPECT_FALSE(out.close().ok());
}

TEST(FileWriter, DestroyedUnclosedLeavesTheFileEmptied) {
    const TempDir dir;
    const std::string path = dir.file("out.txt");
    testing::writeFile(path, "old");
    {
        Result<FileWriter> created = FileWriter::create(path);
        ASSERT_TRUE(created.ok());
        FileWriter out = std::move(created).value();
        out.append("never written");
    }
    EXPECT_EQ("", readFile(path));
}

// The file-size limit of this test process, lowered for one test: writes past it fail with EFBIG
// (SIGXFSZ ignored), as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// After a failed write, closeKeeping cuts the file to the bytes asked for, never past what reached
// it; a run that succeeds keeps every byte whatever it asked to keep.
TEST(FileWriter, CloseKeepingCutsAFailedFileBack) {
    const TempDir dir;
    const std::string path = dir.file("out.txt");
    const std::string bytes(100000, 'x');
    struct Case {
        std::uint64_t keep;
        std::uint64_t expectedSize;
    };
    for (const Case c : {Case{0, 0}, Case{1000, 1000}, Case{90000, 65536}}) {
        SCOPED_TRACE("keep " + std::to_string(c.keep));
        Result<FileWriter> created = FileWriter::create(path);
        ASSERT_TRUE(created.ok());
        FileWriter out = std::move(created).value();
        out.reserve(4096);
        {
            const FileSizeLimit limit(65536);
            out.append(bytes);
            EXPECT_EQ(bytes.size(), out.size());
            EXPECT_EQ(65536U, out.written());
            const Status closed = out.closeKeeping(c.keep);
            EXPECT_FALSE(closed.ok());
            EXPECT_EQ("Cannot write file " + path, closed.message());
        }
        EXPECT_EQ(bytes.substr(0, c.expectedSize), readFile(path));
    }

    Result<FileWriter> created = FileWriter::create(path);
    ASSERT_TRUE(created.ok());
    FileWriter out = std::move(created).value();
    out.append(bytes);
    EXPECT_TRUE(out.closeKeeping(0).ok());
    EXPECT_EQ(bytes, readFile(path));
    EXPECT_EQ(bytes.size(), out.written());
}

// A run that stops early cuts what already reached the file, and never writes what is buffered.
TEST(FileWriter, DiscardCutsTheFileBackAndWritesNothingMore) {
    const TempDir dir;
    const std::string path = dir.file("out.txt");
    const std::string bytes((3u << 20) + 5, 'x');  // past several megabyte flushes
    for (const std::uint64_t keep : {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{1} << 40}) {
        SCOPED_TRACE("keep " + std::to_string(keep));
        Result<FileWriter> created = FileWriter::create(path);
        ASSERT_TRUE(created.ok());
        FileWriter out = std::move(created).value();
        out.append(bytes);
        out.append("a buffered tail");
        ASSERT_EQ(bytes.size(), out.written()) << "the tail is still buffered";
        const std::uint64_t written = out.written();
        out.discard(keep);
        EXPECT_FALSE(out.ok());
        EXPECT_EQ(std::min<std::uint64_t>(keep, written), readFile(path).size());
    }
}

}  // namespace
}  // namespace salient
