// The buffered reader: exact reads and skips across its buffer, short reads at the end, what it
// opens and refuses, readSome and readAll on regular files and streams, and borrowed descriptors.
#include "io/file_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;
using testing::writeFile;

// Bytes whose value tells their position, so a read from the wrong place shows.
std::string numberedBytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string asString(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A FIFO opened read-write beside the test, so that opening it to read neither waits nor sees
// its end: Linux lets O_RDWR open a FIFO at once and counts it as a writer.
class HeldFifo {
public:
    explicit HeldFifo(const std::string& path) : path_(path) {
        if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDWR);
    }
    ~HeldFifo() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    // Ends the stream for its reader.
    void closeWriter() {
        ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

TEST(FileReader, ShortReadConsumesWhatIsThereAndIsNotAnError) {
    TempDir dir;
    writeFile(dir.file("f"), "abcdef");
    FileReader in(dir.file("f"));
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(dir.file("f"), in.path());
    EXPECT_EQ(std::optional<std::uint64_t>(6), in.remaining());
    unsigned char four[4] = {};
    ASSERT_TRUE(in.read(four));
    EXPECT_EQ("abcd", asString(four, 4));
    EXPECT_EQ(std::optional<std::uint64_t>(2), in.remaining());
    EXPECT_FALSE(in.read(four));
    EXPECT_EQ("ef", asString(four, 2)) << "the bytes that were there are at the front";
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(std::optional<std::uint64_t>(0), in.remaining());
    EXPECT_FALSE(in.skip(1));
    EXPECT_FALSE(in.failed());
}

TEST(FileReader, ReadsAndSkipsAcrossItsBuffer) {
    // Larger than the reader's buffer, so reads and skips straddle refills.
    TempDir dir;
    const std::string bytes = numberedBytes(2'400'000);
    writeFile(dir.file("f"), bytes);
    FileReader in(dir.file("f"));
    unsigned char field[4] = {};
    for (std::size_t at = 0; at < bytes.size(); at += 4000) {
        ASSERT_TRUE(in.read(field));
        ASSERT_EQ(bytes.substr(at, 4), asString(field, 4)) << "at " << at;
        ASSERT_TRUE(in.skip(3996));
    }
    EXPECT_EQ(std::optional<std::uint64_t>(0), in.remaining());
    EXPECT_FALSE(in.read(field));
}

TEST(FileReader, MissingFileAndDirectoryAreNotOpen) {
    TempDir dir;
    for (const FileReader::Accept accept :
         {FileReader::Accept::kAnyButDirectory, FileReader::Accept::kRegularOnly}) {
        const FileReader absent(dir.file("absent"), accept);
        EXPECT_FALSE(absent.isOpen());
        EXPECT_FALSE(absent.refusedNotRegular());
        EXPECT_EQ(-1, absent.descriptor());
        const FileReader directory(dir.path().string(), accept);
        EXPECT_FALSE(directory.isOpen());
        EXPECT_FALSE(directory.refusedNotRegular());
        EXPECT_FALSE(directory.remaining().has_value());
    }
}

TEST(FileReader, StreamHasNoKnownLength) {
    TempDir dir;
    HeldFifo fifo(dir.file("fifo"));
    ASSERT_TRUE(fifo.ok());
    FileReader in(dir.file("fifo"));
    ASSERT_TRUE(in.isOpen());
    EXPECT_GE(in.descriptor(), 0);
    EXPECT_FALSE(in.remaining().has_value());
}

// A FIFO with no writer at all: opening it to read would wait for ever without O_NONBLOCK.
TEST(FileReader, RegularOnlyRefusesAFifoWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const FileReader in(fifo, FileReader::Accept::kRegularOnly);
    EXPECT_FALSE(in.isOpen());
    EXPECT_TRUE(in.refusedNotRegular());
    const FileReader device("/dev/null", FileReader::Accept::kRegularOnly);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.refusedNotRegular());
    writeFile(dir.file("f"), "x");
    const FileReader regular(dir.file("f"), FileReader::Accept::kRegularOnly);
    EXPECT_TRUE(regular.isOpen());
    EXPECT_FALSE(regular.refusedNotRegular());
}

TEST(FileReader, ReadAllTakesTheRestOfARegularFile) {
    TempDir dir;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{3'000'001}}) {
        SCOPED_TRACE(size);
        const std::string bytes = numberedBytes(size);
        writeFile(dir.file("f"), bytes);
        FileReader whole(dir.file("f"), FileReader::Accept::kRegularOnly);
        EXPECT_EQ(std::optional<std::string>(bytes), whole.readAll());
        EXPECT_EQ(std::optional<std::uint64_t>(0), whole.remaining());
        // After a read, the buffered bytes come first.
        if (size < 3) continue;
        FileReader rest(dir.file("f"));
        unsigned char first[3] = {};
        ASSERT_TRUE(rest.read(first));
        EXPECT_EQ(std::optional<std::string>(bytes.substr(3)), rest.readAll());
        EXPECT_EQ(std::optional<std::string>(""), rest.readAll()) << "at the end, nothing more";
    }
}

TEST(FileReader, ReadAllRefusesMoreThanItsLimit) {
    TempDir dir;
    writeFile(dir.file("f"), "0123456789");
    EXPECT_EQ(std::optional<std::string>("0123456789"), FileReader(dir.file("f")).readAll(10));
    FileReader over(dir.file("f"));
    EXPECT_EQ(std::nullopt, over.readAll(9));
    EXPECT_FALSE(over.failed());
    EXPECT_EQ(std::optional<std::uint64_t>(10), over.remaining()) << "refused before any read";

    // A stream is counted as it arrives.
    HeldFifo fifo(dir.file("fifo"));
    ASSERT_TRUE(fifo.ok());
    FileReader stream(dir.file("fifo"));
    ASSERT_TRUE(stream.isOpen());
    ASSERT_EQ(10, ::write(fifo.fd(), "0123456789", 10));
    fifo.closeWriter();
    EXPECT_EQ(std::nullopt, stream.readAll(9));
    EXPECT_FALSE(stream.failed());
}

TEST(FileReader, ReadAllTakesAStreamToItsEnd) {
    TempDir dir;
    HeldFifo fifo(dir.file("fifo"));
    ASSERT_TRUE(fifo.ok());
    FileReader in(dir.file("fifo"));
    ASSERT_TRUE(in.isOpen());
    // Less than a pipe holds, so the write never waits for the reader.
    const std::string bytes = numberedBytes(40'000);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fifo.fd(), bytes.data(), bytes.size()));
    fifo.closeWriter();
    EXPECT_EQ(std::optional<std::string>(bytes), in.readAll());
}

// readSome hands over what an exact read left buffered before it reads the file again, and then
// reads straight into the caller's memory, as much as one read gives.
TEST(FileReader, ReadSomeTakesTheBufferedBytesThenReadsOnce) {
    TempDir dir;
    const std::string bytes = numberedBytes(5000);
    writeFile(dir.file("f"), bytes);
    FileReader in(dir.file("f"));
    unsigned char head[10] = {};
    ASSERT_TRUE(in.read(head));
    std::string taken = asString(head, sizeof head);
    unsigned char block[3000] = {};
    // The rest of the buffer (the whole small file was read into it), then the end.
    std::size_t got = in.readSome(block);
    EXPECT_EQ(3000U, got);
    taken += asString(block, got);
    got = in.readSome(block);
    EXPECT_EQ(1990U, got) << "what is there, fewer than asked";
    taken += asString(block, got);
    EXPECT_EQ(bytes, taken);
    EXPECT_EQ(std::optional<std::uint64_t>(0), in.remaining());
    EXPECT_EQ(0U, in.readSome(block));
    EXPECT_FALSE(in.failed()) << "the end is no failure";

    // With nothing read before, one read fills what the file has.
    FileReader fresh(dir.file("f"));
    std::string whole(6000, '\0');
    got = fresh.readSome({reinterpret_cast<unsigned char*>(whole.data()), whole.size()});
    EXPECT_EQ(bytes, whole.substr(0, got));
    EXPECT_EQ(0U, fresh.readSome({})) << "an empty span reads nothing";

    HeldFifo fifo(dir.file("fifo"));
    ASSERT_TRUE(fifo.ok());
    FileReader stream(dir.file("fifo"));
    ASSERT_EQ(4, ::write(fifo.fd(), "abcd", 4));
    EXPECT_EQ(4U, stream.readSome(block)) << "a stream gives what has arrived, without waiting";
    EXPECT_EQ("abcd", asString(block, 4));
}

// A borrowed descriptor is read from where it stands, counted from there, and left open.
TEST(FileReader, BorrowedDescriptorReadsFromItsPositionAndStaysOpen) {
    TempDir dir;
    writeFile(dir.file("f"), "0123456789");
    const int fd = ::open(dir.file("f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(4, ::lseek(fd, 4, SEEK_SET));
    {
        FileReader moved = FileReader::borrowing(fd, "named");
        FileReader in = std::move(moved);
        EXPECT_FALSE(moved.isOpen());  // NOLINT: a moved-from reader reads nothing
        ASSERT_TRUE(in.isOpen());
        EXPECT_EQ("named", in.path());
        EXPECT_EQ(fd, in.descriptor());
        EXPECT_EQ(std::optional<std::uint64_t>(6), in.remaining());
        EXPECT_FALSE(in.releaseDescriptor().valid()) << "a borrowed descriptor is not given away";
        unsigned char two[2] = {};
        ASSERT_TRUE(in.read(two));
        EXPECT_EQ("45", asString(two, 2));
        EXPECT_EQ(std::optional<std::string>("6789"), in.readAll());
        // Replacing the reader lets go of the borrowed descriptor without closing it.
        in = FileReader(dir.file("f"));
        EXPECT_NE(fd, in.descriptor());
    }
    // Neither the readers nor the one moved from closed it.
    EXPECT_EQ(0, ::lseek(fd, 0, SEEK_SET));
    char first = 0;
    EXPECT_EQ(1, ::read(fd, &first, 1));
    EXPECT_EQ('0', first);

    // Past the end of the file, its length is unknown rather than negative.
    ASSERT_EQ(20, ::lseek(fd, 20, SEEK_SET));
    EXPECT_FALSE(FileReader::borrowing(fd, "past").remaining().has_value());
    ::close(fd);
}

TEST(FileReader, BorrowedDirectoryOrNegativeDescriptorFailsToRead) {
    TempDir dir;
    const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    unsigned char byte = 0;
    FileReader fromDirectory = FileReader::borrowing(directory, "d");
    EXPECT_TRUE(fromDirectory.isOpen()) << "taken as it is";
    EXPECT_EQ(0U, fromDirectory.readSome({&byte, 1}));
    EXPECT_TRUE(fromDirectory.failed());
    ::close(directory);

    FileReader none = FileReader::borrowing(-1, "none");
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(0U, none.readSome({&byte, 1}));
    EXPECT_TRUE(none.failed());
}

// An opened file's descriptor leaves the reader, still open and unread, for another reader.
TEST(FileReader, ReleasedDescriptorStaysOpenForItsNewOwner) {
    TempDir dir;
    writeFile(dir.file("f"), "abc");
    FileReader opened(dir.file("f"));
    UniqueFd fd = opened.releaseDescriptor();
    ASSERT_TRUE(fd.valid());
    EXPECT_FALSE(opened.isOpen());
    EXPECT_EQ(-1, opened.descriptor());
    EXPECT_FALSE(opened.releaseDescriptor().valid()) << "given once";
    FileReader later = FileReader::borrowing(fd.get(), dir.file("f"));
    EXPECT_EQ(std::optional<std::string>("abc"), later.readAll());
}

TEST(FileReader, ReadErrorIsFailedNotTheEnd) {
    // A read of /proc/self/mem at offset 0, which is never mapped, fails with EIO.
    FileReader in("/proc/self/mem");
    if (!in.isOpen()) GTEST_SKIP() << "/proc/self/mem does not open";
    unsigned char byte = 0;
    EXPECT_FALSE(in.read(std::span<unsigned char>(&byte, 1)));
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(std::nullopt, in.readAll());
}

}  // namespace
}  // namespace salient
