// Reader of the contour text file. The text is parsed from a block buffer with one table lookup per
// character; a '\0' sentinel after the buffered bytes ends every scanning loop without a bounds
// test.
#include "contour/contour_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace salient {
namespace {

// isspace in the C locale: blank, \t, \n, \v, \f, \r.
constexpr std::array<bool, 256> kIsSpace = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline bool isSpace(char c) { return kIsSpace[static_cast<unsigned char>(c)]; }
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Bytes the parser can pull; read() returns 0 at the end and -1 on a failed read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long read(char* destination, std::size_t capacity) = 0;
    // How many bytes remain from the current position, when that can be known in advance.
    virtual std::optional<std::uint64_t> remainingSize() const = 0;
};

class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(int fd) : fd_(fd) {}

    long read(char* destination, std::size_t capacity) override {
        for (;;) {
            const ssize_t got = ::read(fd_, destination, capacity);
            if (got >= 0 || errno != EINTR) return static_cast<long>(got);
        }
    }

    std::optional<std::uint64_t> remainingSize() const override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        const off_t position = ::lseek(fd_, 0, SEEK_CUR);
        if (position < 0 || position > info.st_size) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size - position);
    }

private:
    int fd_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view text) : text_(text) {}

    long read(char* destination, std::size_t capacity) override {
        const std::size_t n = std::min(capacity, text_.size());
        std::memcpy(destination, text_.data(), n);
        text_.remove_prefix(n);
        return static_cast<long>(n);
    }

    std::optional<std::uint64_t> remainingSize() const override { return text_.size(); }

private:
    std::string_view text_;
};

enum class Token { kNumber, kEnd, kNotInteger, kOutOfRange, kReadFailed };

class Parser {
public:
    Parser(ByteSource& source, std::size_t blockSize)
        : source_(source), capacity_(std::max<std::size_t>(blockSize, 1)) {
        buffer_ = std::make_unique<char[]>(capacity_ + 1);
        pos_ = end_ = buffer_.get();
        *end_ = '\0';
    }

    // Reads one "%d": skips white space, then an optional sign and the digits that follow.
    Token readInt(std::int32_t& value) {
        for (;;) {
            while (isSpace(*pos_)) ++pos_;
            if (pos_ != end_) break;
            if (!refill(pos_)) return endToken();
        }
        for (;;) {
            char* p = pos_;
            const bool negative = *p == '-';
            if (*p == '-' || *p == '+') ++p;
            const char* digits = p;
            std::uint64_t magnitude = 0;
            // Past 2^31 the value is out of range whatever follows; stop growing it there.
            for (; isDigit(*p); ++p) {
                if (magnitude <= kMagnitudeCap) magnitude = magnitude * 10 + unsigned(*p - '0');
            }
            if (p == end_ && !eof_) {
                // The token may go on in the next block: keep it and scan it again.
                if (!refill(pos_) && readFailed_) return Token::kReadFailed;
                continue;
            }
            if (p == digits) {
                captureFailedToken(nullptr);
                return Token::kNotInteger;
            }
            if (magnitude > (negative ? kMagnitudeCap : kMagnitudeCap - 1)) {
                captureFailedToken(p);
                return Token::kOutOfRange;
            }
            value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                             : static_cast<std::int32_t>(magnitude);
            pos_ = p;
            return Token::kNumber;
        }
    }

    // Bytes consumed so far, counted from where the source stood at the start.
    [[nodiscard]] std::uint64_t consumed() const {
        return discarded_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
    }

    // The token that the last failing readInt stopped on, printable and cut to a readable length.
    [[nodiscard]] const std::string& failedToken() const { return failedToken_; }

private:
    static constexpr std::uint64_t kMagnitudeCap = std::uint64_t{1} << 31;

    // Keeps a printable copy of the token at pos_: up to `tokenEnd` when given, else up to the
    // next white space, reading ahead when the token runs past the buffered bytes.
    void captureFailedToken(const char* tokenEnd) {
        constexpr std::size_t kShown = 24;
        if (tokenEnd == nullptr) {
            for (;;) {
                const char* q = pos_;
                while (q != end_ && !isSpace(*q)) ++q;
                if (q != end_ || eof_ || static_cast<std::size_t>(end_ - pos_) > kShown) break;
                if (!refill(pos_)) break;
            }
        }
        const char* stop = tokenEnd != nullptr ? tokenEnd : end_;
        failedToken_.clear();
        const char* q = pos_;
        std::size_t shown = 0;
        for (; q != stop && !isSpace(*q) && shown < kShown; ++q, ++shown) {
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
        if (q != stop && !isSpace(*q)) failedToken_ += "...";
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
            // One token fills the whole block (a long run of digits): make room for more.
            auto larger = std::make_unique<char[]>(2 * capacity_ + 1);
            std::memcpy(larger.get(), keep, kept);
            buffer_ = std::move(larger);
            capacity_ *= 2;
            base = buffer_.get();
        } else if (kept != 0 && keep != base) {
            std::memmove(base, keep, kept);
        }
        const long got = source_.read(base + kept, capacity_ - kept);
        if (got <= 0) {
            eof_ = true;
            readFailed_ = got < 0;
        }
        end_ = base + kept + (got > 0 ? got : 0);
        *end_ = '\0';
        pos_ = base + posOffset;
        return got > 0;
    }

    ByteSource& source_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* pos_;
    char* end_;
    std::string failedToken_;
    std::uint64_t discarded_ = 0;
    bool eof_ = false;
    bool readFailed_ = false;
};

ContourTextResult fail(ContourTextResult& result, std::string_view fileName,
                       std::string_view what) {
    result.contour = Contour{};
    result.error = "Bad contour file ";
    result.error += fileName;
    result.error += ": ";
    result.error += what;
    return std::move(result);
}

std::string quoted(const std::string& token) { return "\"" + token + "\""; }

ContourTextResult parseContourText(ByteSource& source, std::string_view fileName,
                                   std::size_t blockSize) {
    ContourTextResult result;
    const std::optional<std::uint64_t> size = source.remainingSize();
    Parser parser(source, blockSize);

    std::int32_t count = 0;
    switch (parser.readInt(count)) {
        case Token::kNumber:
            break;
        case Token::kEnd:
            return fail(result, fileName, "the point count is missing (the file holds no number)");
        case Token::kNotInteger:
            return fail(
                result, fileName,
                "the point count is not an integer (found " + quoted(parser.failedToken()) + ")");
        case Token::kOutOfRange:
            return fail(
                result, fileName,
                "the point count " + parser.failedToken() + " is outside the 32-bit integer range");
        case Token::kReadFailed:
            result.error = "Cannot read file " + std::string(fileName);
            return result;
    }
    result.count = count;
    if (count <= 0) return result;

    // Each number after the count needs a digit and a separator before it (white space or its
    // sign), so a pair takes at least 4 bytes.
    const auto wanted = static_cast<std::uint64_t>(count);
    if (size) {
        const std::uint64_t rest = *size - std::min(*size, parser.consumed());
        if (wanted > rest / 4) {
            return fail(result, fileName,
                        "the point count " + std::to_string(count) + " needs at least " +
                            std::to_string(4 * wanted) + " more bytes, but only " +
                            std::to_string(rest) + " follow it");
        }
        result.contour.reserve(static_cast<std::size_t>(count));
    } else {
        result.contour.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), 1 << 16));
    }

    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t xy[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            const char* name = axis == 0 ? "x" : "y";
            switch (parser.readInt(xy[axis])) {
                case Token::kNumber:
                    continue;
                case Token::kEnd:
                    return fail(result, fileName,
                                "the file ends after " + std::to_string(k) + " of " +
                                    std::to_string(count) + " points");
                case Token::kNotInteger:
                    return fail(result, fileName,
                                "point " + std::to_string(k) + ": " + name +
                                    " is not an integer (found " + quoted(parser.failedToken()) +
                                    ")");
                case Token::kOutOfRange:
                    return fail(result, fileName,
                                "point " + std::to_string(k) + ": " + name + " " +
                                    parser.failedToken() + " is outside the 32-bit integer range");
                case Token::kReadFailed:
                    result.contour = Contour{};
                    result.error = "Cannot read file " + std::string(fileName);
                    return result;
            }
        }
        result.contour.emplace_back(xy[0], xy[1]);
    }
    return result;
}

}  // namespace

ContourTextResult readContourText(int fd, std::string_view fileName, std::size_t blockSize) {
    DescriptorSource source(fd);
    return parseContourText(source, fileName, blockSize);
}

ContourTextResult readContourText(std::string_view text, std::string_view fileName,
                                  std::size_t blockSize) {
    MemorySource source(text);
    return parseContourText(source, fileName, blockSize);
}

}  // namespace salient
