// Reader of the contour text file. The text is parsed from a block buffer; a '\0' sentinel after
// the buffered bytes ends every scanning loop without a bounds test. The kernels stack: the bulk
// loop (AVX2, on 64-byte windows) takes runs of short pairs, the word kernel a number of up to
// seven digits that ends inside the buffered bytes, and the scalar kernel everything else, which
// alone knows refills, range limits and messages.
#include "contour/contour_text.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "contour/characters.hpp"
#include "contour/kernels.hpp"
#include "contour/thread_team.hpp"
#include "contour_text_kernels.hpp"
#include "io/file_reader.hpp"
#include "io/interruption.hpp"

namespace salient {
namespace {

// Where the parser's bytes come from: a file through io's FileReader, text held in memory, or the
// bytes [from, to) of a regular file's descriptor, read at their offsets (pread), so that several
// threads read parts of one file at once.
class Input {
public:
    explicit Input(FileReader& file) : file_(&file) {}
    explicit Input(std::string_view text) : text_(text) {}
    Input(int fd, std::uint64_t from, std::uint64_t to) : fd_(fd), offset_(from), end_(to) {}

    // How many bytes remain from the current position, when that can be known in advance.
    [[nodiscard]] std::optional<std::uint64_t> remaining() const {
        if (file_ != nullptr) return file_->remaining();
        if (fd_ >= 0) return end_ - offset_;
        return text_.size();
    }

    // Up to `capacity` bytes into `destination`; 0 at the end or after a failed read (failed()).
    std::size_t read(char* destination, std::size_t capacity) {
        if (file_ != nullptr) {
            return file_->readSome({reinterpret_cast<unsigned char*>(destination), capacity});
        }
        if (fd_ >= 0) return readAt(destination, capacity);
        const std::size_t n = std::min(capacity, text_.size());
        std::memcpy(destination, text_.data(), n);
        text_.remove_prefix(n);
        return n;
    }

    [[nodiscard]] bool failed() const { return failed_ || (file_ != nullptr && file_->failed()); }

private:
    // A file that ends before `to` (cut since it was opened) ends the range there, as the end of
    // the file ends a read through FileReader.
    std::size_t readAt(char* destination, std::size_t capacity) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end_ - offset_));
        if (n == 0 || failed_) return 0;
        for (;;) {
            const ssize_t got = ::pread(fd_, destination, n, static_cast<off_t>(offset_));
            if (got > 0) {
                offset_ += static_cast<std::uint64_t>(got);
                return static_cast<std::size_t>(got);
            }
            if (got == 0) {
                end_ = offset_;
                return 0;
            }
            if (errno != EINTR || interruptionWanted()) {
                failed_ = true;
                return 0;
            }
        }
    }

    FileReader* file_ = nullptr;
    std::string_view text_;
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::uint64_t end_ = 0;
    bool failed_ = false;
};

enum class Token { kNumber, kEnd, kNotInteger, kOutOfRange, kReadFailed };

// Whether `c` may follow the digits of a number: white space (as isCSpace), or the sign that
// starts the next number ("3-4" is the pair 3, -4). Anything else makes the whole token no integer
// ("12.5", "1e3"). A table of the 256 byte values: one load where the word kernel runs per number.
constexpr std::array<bool, 256> kEndsNumber = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<char>(c);
        ends[static_cast<std::size_t>(c)] = isCSpace(byte) || byte == '-' || byte == '+';
    }
    return ends;
}();

[[gnu::always_inline]] inline bool endsNumber(char c) {
    return kEndsNumber[static_cast<unsigned char>(c)];
}

// The value of the `length` (1 to 7) digits that open the little-endian `word`: shifted so that
// they end the word behind zeros, then combined pairwise in two multiplications.
[[gnu::always_inline]] inline std::int32_t shortDigitsValue(std::uint64_t word, int length) {
    std::uint64_t digits = (word - 0x3030303030303030) << (64 - 8 * length);
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FF) * 0x000F424000000064) +
              (((digits >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
             32;
    return static_cast<std::int32_t>(digits);
}

class Parser {
public:
    // `wordAtATime` false sends every number down the scalar kernel.
    Parser(Input& input, std::size_t blockSize, bool wordAtATime)
        : input_(input), capacity_(blockCapacity(input, blockSize)), wordAtATime_(wordAtATime) {
        buffer_ = allocateBlock(capacity_);
        pos_ = end_ = buffer_.get();
        std::memset(end_, 0, kSlack);
    }

    // Reads one number: skips white space, then an optional sign and the digits that follow, which
    // must end at white space, a sign or the end of the text (else the token is kNotInteger).
    Token readInt(std::int32_t& value) {
        if (!wordAtATime_) return readIntSlowly(value);
        const char* p = pos_;
        while (isCSpace(*p)) ++p;
        const bool negative = *p == '-';
        p += (*p == '-') | (*p == '+');
        // The sentinel and the zeroed slack behind it make the eight bytes readable at any p up to
        // end_; only the bytes before the first non-digit are used.
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t nonDigits =
            ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
        // A borrow or carry only moves towards later bytes, so the first flagged byte is the first
        // non-digit. A run that reaches end_ stops at the sentinel, which ends no number: it may go
        // on in the next block.
        const int length = std::countr_zero(nonDigits) >> 3;
        if (length == 0 || length == 8 || !endsNumber(p[length])) return readIntSlowly(value);
        const std::int32_t magnitude = shortDigitsValue(word, length);
        value = negative ? -magnitude : magnitude;
        pos_ = const_cast<char*>(p) + length;
        return Token::kNumber;
    }

    // Where the next byte is read, for the bulk loop over common pairs, which may move it on past
    // white space and numbers only.
    [[nodiscard]] const char* cursor() const { return pos_; }
    void advanceTo(const char* p) { pos_ = const_cast<char*>(p); }

    // Bytes consumed so far, counted from where the input stood at the start.
    [[nodiscard]] std::uint64_t consumed() const {
        return discarded_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
    }

    // Whether only white space is left, seen without a read: the buffered bytes from pos_ on are
    // white space (skipped) and the input, whose size is known, has no more. A text that ends in
    // white space then costs no read that would only find the end.
    [[nodiscard]] bool atKnownEnd() {
        while (isCSpace(*pos_)) ++pos_;
        if (pos_ != end_) return false;
        const std::optional<std::uint64_t> left = input_.remaining();
        return left && *left == 0;
    }

    // The token that the last failing readInt stopped on, printable and cut to a readable length.
    [[nodiscard]] const std::string& failedToken() const { return failedToken_; }

private:
    static constexpr std::uint64_t kMagnitudeCap = std::uint64_t{1} << 31;

    // The bytes of a failed token a message shows; "..." follows when it has more.
    static constexpr std::size_t kShown = 24;

    // Bytes behind the buffered ones, all zero: the sentinel and the rest of the widest load a
    // bulk loop makes at a position up to end_ (the AVX2 loop's 64-byte window).
    static constexpr std::size_t kSlack = 64;

    // A block no larger than the input: a small file needs no megabyte of buffer.
    static std::size_t blockCapacity(const Input& input, std::size_t blockSize) {
        std::size_t capacity = std::max<std::size_t>(blockSize, 1);
        if (const std::optional<std::uint64_t> size = input.remaining()) {
            capacity = static_cast<std::size_t>(
                std::min<std::uint64_t>(capacity, std::max<std::uint64_t>(*size, 1)));
        }
        return capacity;
    }

    // Left uninitialised: only the bytes a read fills, the sentinel and the slack are ever looked
    // at, so the pages of a block larger than the text are never touched.
    static std::unique_ptr<char[]> allocateBlock(std::size_t capacity) {
        return std::make_unique_for_overwrite<char[]>(capacity + kSlack);
    }

    // A run of digits is read as it streams past: only the first bytes of its token are kept (for
    // a message), so however long the run, the block never grows for it.
    [[gnu::noinline]] Token readIntSlowly(std::int32_t& value) {
        for (;;) {
            while (isCSpace(*pos_)) ++pos_;
            if (pos_ != end_) break;
            if (!refill(pos_)) return endToken();
        }
        const bool negative = *pos_ == '-';
        const bool signed_ = *pos_ == '-' || *pos_ == '+';
        if (signed_ && pos_ + 1 == end_ && !eof_) {
            // A sign that ends the block: keep it, so that the digits come behind it.
            if (!refill(pos_) && readFailed_) return Token::kReadFailed;
        }
        char* p = pos_ + (signed_ ? 1 : 0);
        if (!isDigit(*p)) {
            captureFailedToken();
            return Token::kNotInteger;
        }
        // The first bytes of the token (sign and digits), as an out-of-range message shows them.
        std::array<char, kShown> head;
        std::size_t headLength = 0;
        std::uint64_t tokenLength = 0;
        std::uint64_t magnitude = 0;
        const char* tokenStart = pos_;
        for (;;) {
            // Past 2^31 the value is out of range whatever follows; stop growing it there.
            for (; isDigit(*p); ++p) {
                if (magnitude <= kMagnitudeCap) magnitude = magnitude * 10 + unsigned(*p - '0');
            }
            const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(
                kShown - headLength, static_cast<std::uint64_t>(p - tokenStart)));
            std::memcpy(head.data() + headLength, tokenStart, taken);
            headLength += taken;
            tokenLength += static_cast<std::uint64_t>(p - tokenStart);
            if (p != end_ || eof_) break;
            // The run may go on in the next block.
            pos_ = p;
            if (!refill(pos_)) {
                if (readFailed_) return Token::kReadFailed;
                p = pos_;
                break;
            }
            p = pos_;
            tokenStart = p;
        }
        if (p != end_ && !endsNumber(*p)) {
            pos_ = p;
            captureFailedToken({head.data(), headLength}, tokenLength > headLength);
            return Token::kNotInteger;
        }
        if (magnitude > (negative ? kMagnitudeCap : kMagnitudeCap - 1)) {
            failedToken_.assign(head.data(), headLength);
            if (tokenLength > kShown) failedToken_ += "...";
            pos_ = p;
            return Token::kOutOfRange;
        }
        value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                         : static_cast<std::int32_t>(magnitude);
        pos_ = p;
        return Token::kNumber;
    }

    // Keeps a printable copy of the token that `head` (sign and digits already read past, cut
    // when `headCut`) begins and that goes on at pos_, up to the next white space, reading ahead
    // (no further than a message shows) when the token runs past the buffered bytes.
    void captureFailedToken(std::string_view head = {}, bool headCut = false) {
        failedToken_.assign(head);
        if (headCut) {
            failedToken_ += "...";
            return;
        }
        for (;;) {
            const char* q = pos_;
            while (q != end_ && !isCSpace(*q)) ++q;
            if (q != end_ || eof_ || static_cast<std::size_t>(end_ - pos_) + head.size() > kShown)
                break;
            if (!refill(pos_)) break;
        }
        const char* stop = end_;
        const char* q = pos_;
        std::size_t shown = head.size();
        for (; q != stop && !isCSpace(*q) && shown < kShown; ++q, ++shown) {
            const auto c = static_cast<unsigned char>(*q);
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
                failedToken_ += static_cast<char>(c);
            } else {
                static constexpr char kHex[] = "0123456789abcdef";
                failedToken_ += "\\x";
                failedToken_ += kHex[c >> 4];
                failedToken_ += kHex[c & 15];
            }
        }
        if (q != stop && !isCSpace(*q)) failedToken_ += "...";
    }

    Token endToken() const { return readFailed_ ? Token::kReadFailed : Token::kEnd; }

    // Moves the bytes from `keep` on to the front, reads more behind them and rebases pos_ (which
    // must not lie before `keep`). Returns false when nothing more could be read.
    bool refill(const char* keep) {
        if (eof_) return false;
        char* base = buffer_.get();
        const auto kept = static_cast<std::size_t>(end_ - keep);
        const auto posOffset = static_cast<std::size_t>(pos_ - keep);
        discarded_ += static_cast<std::uint64_t>(keep - base);
        if (kept == capacity_) {
            // A tiny block full of the start of a token (a sign, or a token a message shows, both
            // of a few bytes): make room for more.
            auto larger = allocateBlock(2 * capacity_);
            std::memcpy(larger.get(), keep, kept);
            buffer_ = std::move(larger);
            capacity_ *= 2;
            base = buffer_.get();
        } else if (kept != 0 && keep != base) {
            std::memmove(base, keep, kept);
        }
        const std::size_t got = input_.read(base + kept, capacity_ - kept);
        if (got == 0) {
            eof_ = true;
            readFailed_ = input_.failed();
        }
        end_ = base + kept + got;
        std::memset(end_, 0, kSlack);
        pos_ = base + posOffset;
        return got > 0;
    }

    Input& input_;
    std::size_t capacity_;
    bool wordAtATime_;
    std::unique_ptr<char[]> buffer_;
    char* pos_;
    char* end_;
    std::string failedToken_;
    std::uint64_t discarded_ = 0;
    bool eof_ = false;
    bool readFailed_ = false;
};

Status fail(std::string_view fileName, std::string_view what) {
    std::string message = "Bad contour file ";
    message += fileName;
    message += ": ";
    message += what;
    return Status::error(StatusKind::kBadData, std::move(message));
}

Status cannotRead(std::string_view fileName) {
    return Status::error(StatusKind::kCannotRead, "Cannot read file " + std::string(fileName));
}

std::string quoted(const std::string& token) { return "\"" + token + "\""; }

// Appends pairs from `k` on by the bulk loop of `kernel` (kAvx2, which the processor must support),
// or without kStore only passes over them; returns the index of the first pair left to readInt,
// which is k for the other kernels.
template <bool kStore = true>
std::int32_t readPairsInBulk([[maybe_unused]] ContourTextKernel kernel,
                             [[maybe_unused]] Parser& parser, [[maybe_unused]] Contour& contour,
                             std::int32_t k, [[maybe_unused]] std::int32_t count) {
#if SALIENT_HAVE_AVX2
    if (kernel == ContourTextKernel::kAvx2) {
        const char* p = parser.cursor();
        k = text_kernels::readPairsAvx2<kStore>(p, contour, k, count);
        parser.advanceTo(p);
    }
#endif
    return k;
}

// A contour of many megabytes is written once from front to back. On 2 MB pages its first touch
// costs one page fault per 2 MB instead of one per 4 KB, which took about a third of the read
// time of a 5,000,000-point file. It is only advice: where the kernel declines, nothing changes.
void adviseHugePages([[maybe_unused]] const Contour& contour) {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kWorthIt = std::size_t{4} << 20;
    const std::size_t bytes = contour.capacity() * sizeof(Point);
    if (bytes < kWorthIt) return;
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(contour.data());
    const std::uintptr_t first = (start + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t last = (start + bytes) / pageSize * pageSize;
    // madvise takes the page-aligned address, which only integer arithmetic can form.
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first),  // NOLINT(performance-no-int-to-ptr)
                  last - first, MADV_HUGEPAGE);
    }
#endif
}

// Where the bulk loop takes no pair, readInt takes the next kBulkPause pairs before it is tried
// again: on a text of wide numbers, which it never takes, trying at every pair cost a fifth of the
// read time; on the usual text it fails only where a block ends.
constexpr std::int32_t kBulkPause = 32;

// The message of `token` (not kNumber), met as the number at `number` (0 the first x) after the
// count of `count` points; `failedToken` is the parser's.
Status pointFailure(std::string_view fileName, Token token, std::int64_t number,
                    const std::string& failedToken, std::int32_t count) {
    const std::string k = std::to_string(number / 2);
    const char* name = number % 2 == 0 ? "x" : "y";
    switch (token) {
        case Token::kNumber:
        case Token::kEnd:
            break;
        case Token::kNotInteger:
            return fail(fileName, "point " + k + ": " + name + " is not an integer (found " +
                                      quoted(failedToken) + ")");
        case Token::kOutOfRange:
            return fail(fileName, "point " + k + ": " + name + " " + failedToken +
                                      " is outside the 32-bit integer range");
        case Token::kReadFailed:
            return cannotRead(fileName);
    }
    return fail(fileName, "the file ends after " + k + " of " + std::to_string(count) + " points");
}

// Reads the `count` (> 0) pairs after the count, into a contour reserved for all of them when
// `sized` (the count is known to fit the file), else growing with the data.
Result<ContourText> readPoints(ContourTextKernel kernel, Parser& parser, std::string_view fileName,
                               bool sized, std::int32_t count) {
    ContourText result;
    result.count = count;
    if (sized) {
        result.contour.reserve(static_cast<std::size_t>(count));
        adviseHugePages(result.contour);
    } else {
        result.contour.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), 1 << 16));
    }

    std::int32_t bulkFrom = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        if (k >= bulkFrom) {
            const std::int32_t reached = readPairsInBulk(kernel, parser, result.contour, k, count);
            if (reached == count) break;
            if (reached == k) bulkFrom = k + std::min(kBulkPause, count - k);
            k = reached;
        }
        std::int32_t xy[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            const Token token = parser.readInt(xy[axis]);
            if (token != Token::kNumber) {
                return pointFailure(fileName, token, 2 * std::int64_t{k} + axis,
                                    parser.failedToken(), count);
            }
        }
        result.contour.push_back(Point{xy[0], xy[1]});
    }
    return result;
}

// Reads what follows the points to the end of the text into `rest`: whole numbers, as readInt
// takes them, are counted up to the first token that is none. False when a read failed.
bool readRest(Parser& parser, ContourTextRest& rest) {
    for (;;) {
        if (parser.atKnownEnd()) return true;
        std::int32_t ignored = 0;
        switch (parser.readInt(ignored)) {
            case Token::kNumber:
            case Token::kOutOfRange:
                rest.kind = ContourTextRest::Kind::kNumbers;
                ++rest.numbers;
                continue;
            case Token::kNotInteger:
                rest.kind = ContourTextRest::Kind::kText;
                return true;
            case Token::kEnd:
                return true;
            case Token::kReadFailed:
                return false;
        }
    }
}

// Where the text after the count can be read again, for the readers of its parts: text held in
// memory, or a regular file's descriptor with the offset at which the parser's first byte lies.
// Positions are counted as the parser's consumed() counts them.
struct TextSource {
    enum class Kind { kNone, kMemory, kFile };
    Kind kind = Kind::kNone;
    std::string_view text{};
    int fd = -1;
    std::uint64_t base = 0;

    [[nodiscard]] Input range(std::uint64_t from, std::uint64_t to) const {
        if (kind == Kind::kMemory) {
            return Input(
                text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
        return Input(fd, base + from, base + to);
    }
};

// A part's block: parts are a megabyte or two, so a small block is refilled often at no cost, and
// stays in the cache.
constexpr std::size_t kPartBlockSize = std::size_t{64} << 10;

// Parts hold at least this many bytes; a text is cut into at most kPartsPerThread per thread, so
// that a slow thread holds up little.
constexpr std::uint64_t kPartBytes = std::uint64_t{1} << 20;
constexpr std::int32_t kPartsPerThread = 4;

// The first white space at or after `at` and before `end`, else `end`. A read that fails here
// gives `end`, which is a place to cut like any other.
std::uint64_t spaceAtOrAfter(const TextSource& source, std::uint64_t at, std::uint64_t end) {
    Input input = source.range(at, end);
    std::array<char, 4096> block;
    while (at < end) {
        const std::size_t got = input.read(block.data(), block.size());
        if (got == 0) return end;
        for (std::size_t i = 0; i < got; ++i) {
            if (isCSpace(block[i])) return at + i;
        }
        at += got;
    }
    return end;
}

// How a part's numbers end: how many it holds before the first token that is none, and that
// token (kNumber when the reader stopped at the most it was asked for).
struct PartEnd {
    std::uint64_t numbers = 0;
    Token token = Token::kEnd;
    std::string failedToken;
};

// Reads up to `most` numbers, handing them to `sink` (sink.pairs(n, points): numbers n, n + 1,
// ... as the coordinates of `points`; sink.single(n, value)), through the bulk loop of `kernel`
// where it takes pairs and readInt elsewhere, exactly as readPoints reads them.
template <class Sink>
PartEnd readNumbers(ContourTextKernel kernel, Parser& parser, std::uint64_t most, Sink& sink) {
    constexpr std::int32_t kScratchPairs = 4096;
    Contour scratch;
    if constexpr (Sink::kStores) scratch.reserve(kScratchPairs);
    std::uint64_t n = 0;
    for (;;) {
        if (n >= most) return {n, Token::kNumber, {}};
        bool bulkStopped = true;
        if (most - n >= 2 && kernel == ContourTextKernel::kAvx2) {
            scratch.clear();
            const auto wanted =
                static_cast<std::int32_t>(std::min<std::uint64_t>(kScratchPairs, (most - n) / 2));
            const std::int32_t reached =
                readPairsInBulk<Sink::kStores>(kernel, parser, scratch, 0, wanted);
            if (reached > 0) {
                if constexpr (Sink::kStores) sink.pairs(n, std::span<const Point>(scratch));
                n += 2 * static_cast<std::uint64_t>(reached);
            }
            bulkStopped = reached < wanted;
        }
        if (!bulkStopped) continue;
        for (std::int32_t i = 0; i < 2 * kBulkPause && n < most; ++i, ++n) {
            std::int32_t value = 0;
            const Token token = parser.readInt(value);
            if (token != Token::kNumber) {
                const bool shown = token == Token::kNotInteger || token == Token::kOutOfRange;
                return {n, token, shown ? parser.failedToken() : std::string()};
            }
            sink.single(n, value);
        }
    }
}

// A sink that keeps nothing: the first pass only counts.
struct CountNumbers {
    static constexpr bool kStores = false;
    void pairs(std::uint64_t, std::span<const Point>) {}
    void single(std::uint64_t, std::int32_t) {}
};

// A sink that writes a part's numbers into the contour, its number n as the coordinate
// `first` + n (x of point 0 first), where `first` is how many numbers the parts before it hold.
struct PlaceNumbers {
    static constexpr bool kStores = true;
    Point* points;
    std::uint64_t first;

    void pairs(std::uint64_t n, std::span<const Point> read) const {
        const std::uint64_t at = first + n;
        if (at % 2 == 0) {
            std::copy(read.begin(), read.end(), points + at / 2);
            return;
        }
        for (const Point& p : read) {
            single(n++, p.x);
            single(n++, p.y);
        }
    }
    void single(std::uint64_t n, std::int32_t value) const {
        const std::uint64_t at = first + n;
        Point& point = points[at / 2];
        (at % 2 == 0 ? point.x : point.y) = value;
    }
};

// The `count` (> 0) points after the count, from `source` (positions `from` to `size`), on a team
// of `threads` threads, with the points, the message and the rest readPoints and readRest give.
// The text is cut at white space, which no token spans, into parts that are read on the team
// twice: first to count each part's numbers up to its first token that is none, which gives every
// part the index of its first number (a part may start with a y), then to write them in place.
// The first part, in text order, whose failing token comes before the last point holds the error
// that a single read would meet first: every earlier part was read whole without one. Before the
// parts are counted, the team faults in the contour's pages, a zero byte a page (the kernel zeroes
// every fresh page, which on one thread took half of a 5,000,000-point run); they are left small
// pages: here their faults took 3 ms for 40 MB on 8 threads every time, where huge pages took 2
// to 80 ms. The storage past size() is the vector's own allocation, which nothing reads before
// the resize writes its points. The first pass counts the pairs of the bulk loop without
// converting them. What follows the points is read on one thread, from the part where they end.
Result<ContourText> readPointsOnTeam(ContourTextKernel kernel, const TextSource& source,
                                     std::uint64_t from, std::uint64_t size,
                                     std::string_view fileName, std::int32_t count,
                                     ThreadTeam& team) {
    const std::uint64_t bytes = size - from;
    const auto parts = static_cast<std::int32_t>(std::clamp<std::uint64_t>(
        bytes / kPartBytes, 1, static_cast<std::uint64_t>(kPartsPerThread * team.size())));
    std::vector<std::uint64_t> cuts(static_cast<std::size_t>(parts) + 1, size);
    cuts[0] = from;
    for (std::int32_t i = 1; i < parts; ++i) {
        const std::uint64_t nominal =
            from + bytes / static_cast<std::uint64_t>(parts) * static_cast<std::uint64_t>(i);
        cuts[static_cast<std::size_t>(i)] =
            spaceAtOrAfter(source, std::max(nominal, cuts[static_cast<std::size_t>(i) - 1]), size);
    }
    const auto readPart = [&](std::int32_t part, std::uint64_t most, auto& sink) {
        Input input = source.range(cuts[static_cast<std::size_t>(part)],
                                   cuts[static_cast<std::size_t>(part) + 1]);
        Parser parser(input, kPartBlockSize, kernel != ContourTextKernel::kScalar);
        return readNumbers(kernel, parser, most, sink);
    };

    ContourText result;
    result.count = count;
    result.contour.reserve(static_cast<std::size_t>(count));
    constexpr std::size_t kTouchBytes = std::size_t{2} << 20;
    static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* const storage = reinterpret_cast<unsigned char*>(result.contour.data());
    const std::size_t storageBytes = result.contour.capacity() * sizeof(Point);
    team.run(static_cast<std::int64_t>((storageBytes + kTouchBytes - 1) / kTouchBytes),
             [&](std::int64_t unit) {
                 const std::size_t first = static_cast<std::size_t>(unit) * kTouchBytes;
                 const std::size_t last = std::min(storageBytes, first + kTouchBytes);
                 for (std::size_t at = first; at < last; at += pageSize) storage[at] = 0;
             });
    // The contour takes its size (the zeros written on pages now in place) on one thread while
    // the others count.
    std::vector<PartEnd> ends(static_cast<std::size_t>(parts));
    team.run(parts + 1, [&](std::int64_t unit) {
        if (unit == 0) {
            result.contour.resize(static_cast<std::size_t>(count));
            return;
        }
        CountNumbers counter;
        ends[static_cast<std::size_t>(unit - 1)] =
            readPart(static_cast<std::int32_t>(unit - 1), std::numeric_limits<std::uint64_t>::max(),
                     counter);
    });

    const std::uint64_t needed = 2 * static_cast<std::uint64_t>(count);
    std::vector<std::uint64_t> firsts(static_cast<std::size_t>(parts));
    std::uint64_t before = 0;
    std::int32_t last = -1;
    for (std::int32_t i = 0; i < parts; ++i) {
        const PartEnd& end = ends[static_cast<std::size_t>(i)];
        firsts[static_cast<std::size_t>(i)] = before;
        if (before + end.numbers >= needed) {
            last = i;
            break;
        }
        if (end.token != Token::kEnd) {
            return pointFailure(fileName, end.token,
                                static_cast<std::int64_t>(before + end.numbers), end.failedToken,
                                count);
        }
        before += end.numbers;
    }
    if (last < 0) {
        return pointFailure(fileName, Token::kEnd, static_cast<std::int64_t>(before), {}, count);
    }

    team.run(last + 1, [&](std::int64_t part) {
        const std::uint64_t first = firsts[static_cast<std::size_t>(part)];
        PlaceNumbers place{result.contour.data(), first};
        static_cast<void>(readPart(static_cast<std::int32_t>(part), needed - first, place));
    });

    const PartEnd& end = ends[static_cast<std::size_t>(last)];
    const std::uint64_t taken = needed - firsts[static_cast<std::size_t>(last)];
    if (last + 1 < parts || end.numbers > taken || end.token != Token::kEnd) {
        Input input = source.range(cuts[static_cast<std::size_t>(last)], size);
        Parser parser(input, kPartBlockSize, kernel != ContourTextKernel::kScalar);
        CountNumbers skip;
        static_cast<void>(readNumbers(kernel, parser, taken, skip));
        if (!readRest(parser, result.rest)) return cannotRead(fileName);
    }
    return result;
}

Result<ContourText> parseContourText(Input& input, const TextSource& source,
                                     std::string_view fileName,
                                     std::optional<std::int32_t>& countRead, std::size_t blockSize,
                                     ContourTextKernel wantedKernel, ThreadTeam& team) {
    const ContourTextKernel kernel = resolveKernel(wantedKernel);
    const std::optional<std::uint64_t> size = input.remaining();
    Parser parser(input, blockSize, kernel != ContourTextKernel::kScalar);

    std::int32_t count = 0;
    switch (parser.readInt(count)) {
        case Token::kNumber:
            break;
        case Token::kEnd:
            return fail(fileName, "the point count is missing (the file holds no number)");
        case Token::kNotInteger:
            return fail(fileName, "the point count is not an integer (found " +
                                      quoted(parser.failedToken()) + ")");
        case Token::kOutOfRange:
            return fail(fileName, "the point count " + parser.failedToken() +
                                      " is outside the 32-bit integer range");
        case Token::kReadFailed:
            return cannotRead(fileName);
    }
    if (count <= 0) {
        ContourText none;
        none.count = count;
        return none;
    }

    // Each number after the count needs a digit and a separator before it (white space or its
    // sign), so a pair takes at least 4 bytes.
    const auto wanted = static_cast<std::uint64_t>(count);
    if (size) {
        const std::uint64_t rest = *size - std::min(*size, parser.consumed());
        if (wanted > rest / 4) {
            return fail(fileName, "the point count " + std::to_string(count) + " needs at least " +
                                      std::to_string(4 * wanted) + " more bytes, but only " +
                                      std::to_string(rest) + " follow it");
        }
    }
    // Until here memory is the block and a few bytes of token; from here on it is the contour,
    // which the count and the data may make larger than the process can have.
    countRead = count;
    if (size && source.kind != TextSource::Kind::kNone && team.size() >= kContourTextTeamThreads &&
        static_cast<std::size_t>(count) >= kContourTextTeamPoints) {
        return readPointsOnTeam(kernel, source, parser.consumed(), *size, fileName, count, team);
    }
    Result<ContourText> read = readPoints(kernel, parser, fileName, size.has_value(), count);
    // A stream is left where the last point ends: its writer may keep it open.
    if (read.ok() && size && !readRest(parser, read.value().rest)) return cannotRead(fileName);
    return read;
}

}  // namespace

Result<ContourText> readContourText(int fd, std::string_view fileName,
                                    std::optional<std::int32_t>& countRead, std::size_t blockSize,
                                    ContourTextKernel kernel, ThreadTeam& team) {
    // The parts of a large regular file are read again at their offsets, from where fd stands.
    TextSource source;
    if (team.size() >= kContourTextTeamThreads) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0) {
            source = {
                .kind = TextSource::Kind::kFile, .fd = fd, .base = static_cast<std::uint64_t>(at)};
        }
    }
    FileReader file = FileReader::borrowing(fd, std::string(fileName));
    Input input(file);
    return parseContourText(input, source, fileName, countRead, blockSize, kernel, team);
}

Result<ContourText> readContourText(int fd, std::string_view fileName,
                                    std::optional<std::int32_t>& countRead, std::size_t blockSize,
                                    ContourTextKernel kernel, std::int32_t threads) {
    ThreadTeam team(threads);
    return readContourText(fd, fileName, countRead, blockSize, kernel, team);
}

Result<ContourText> readContourText(int fd, std::string_view fileName, std::size_t blockSize,
                                    ContourTextKernel kernel, std::int32_t threads) {
    std::optional<std::int32_t> countRead;
    return readContourText(fd, fileName, countRead, blockSize, kernel, threads);
}

Result<ContourText> readContourText(std::string_view text, std::string_view fileName,
                                    std::size_t blockSize, ContourTextKernel kernel,
                                    std::int32_t threads) {
    Input input(text);
    std::optional<std::int32_t> countRead;
    const TextSource source{.kind = TextSource::Kind::kMemory, .text = text};
    ThreadTeam team(threads);
    return parseContourText(input, source, fileName, countRead, blockSize, kernel, team);
}

std::optional<std::string> contourTextRestNote(const ContourText& read, std::string_view fileName) {
    const ContourTextRest& rest = read.rest;
    if (rest.kind == ContourTextRest::Kind::kNothing) return std::nullopt;
    std::string note = "Note: ";
    note += fileName;
    note += " holds ";
    if (rest.kind == ContourTextRest::Kind::kNumbers) {
        note += std::to_string(rest.numbers);
        note += rest.numbers == 1 ? " more number" : " more numbers";
    } else {
        note += "more text";
    }
    const std::size_t points = read.contour.size();
    note += " after its ";
    note += std::to_string(points);
    note += points == 1 ? " point" : " points";
    note += "; the count on its first line decides";
    return note;
}

Result<UniqueFd> openContourFile(const std::string& path) {
    FileReader file(path);
    if (!file.isOpen()) return Status::error(StatusKind::kCannotRead, "Cannot read file " + path);
    return file.releaseDescriptor();
}

}  // namespace salient
