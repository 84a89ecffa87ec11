// The buffered reader: exact reads and skips across its buffer, short reads at the end, what it
// opens and refuses, and readAll on regular files and streams.
#include "io/file_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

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
