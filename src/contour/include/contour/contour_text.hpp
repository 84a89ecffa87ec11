// The contour text file: a count, then that many "x y" pairs of decimal integers, separated by any
// white space ("%d" then "%d %d " per pair). The count decides: what follows the last pair is no
// part of the contour, and is only looked at, where it can be, to say that it is there.
// Offers the opening of the file, the reader over a descriptor or over memory, the note about what
// follows the points, and the choice of the kernel it parses with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contour/contour_types.hpp"
#include "contour/kernels.hpp"
#include "contour/thread_team.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

namespace salient {

// What a text holds after the last point its count announces, up to its end.
struct ContourTextRest {
    enum class Kind {
        kNothing,  // white space only, or not looked at: a stream is not read past the last point,
                   // and nothing after a count of zero or less is read
        kNumbers,  // whole numbers only (numbers as the points' are read, of any size)
        kText,     // something that is no whole number ("abc", "12.5"), perhaps after numbers
    };
    Kind kind = Kind::kNothing;
    std::uint64_t numbers = 0;  // kNumbers: how many
};

// What a successful read gives.
struct ContourText {
    Contour contour;         // the points in file order; empty when count <= 0
    std::int32_t count = 0;  // the count as read
    ContourTextRest rest;    // what follows the points
};

// The note a program gives when `read`, of the file `fileName`, holds more after its points, with
// no line break; none for kNothing: "Note: F holds N more numbers after its P points; the count on
// its first line decides", or "Note: F holds more text after its P points; the count on its first
// line decides" (P the points read; "1 more number", "1 point" in the singular).
[[nodiscard]] std::optional<std::string> contourTextRestNote(const ContourText& read,
                                                             std::string_view fileName);

inline constexpr std::size_t kContourTextBlockSize = std::size_t{1} << 20;

// The count from which a read uses the threads it is given, where the input's size is known, and
// the fewest threads it uses: the parts are read twice, so two or three threads read no faster
// than one.
inline constexpr std::size_t kContourTextTeamPoints = std::size_t{1} << 18;
inline constexpr std::int32_t kContourTextTeamThreads = 4;

// Reads a contour text file from the open descriptor `fd` (through io's FileReader, from where
// `fd` stands), in blocks of `blockSize` bytes, and leaves `fd` open. `fileName` is used only in
// messages.
//
// Lexical rules: a number is an optional sign and decimal digits; white space (what isspace accepts
// in the C locale) before a number is skipped; a number ends at white space, at a sign, which
// starts the next number ("3-4" is the pair 3, -4), or at the end of the text. A token with
// anything else after its digits is not an integer, and its message shows it whole ("12.5",
// "1e3", "12abc").
//
// A count of zero or less yields no points, and nothing after it is read. Everything else that does
// not hold what the count announces is an error: a missing or non-numeric count, a count larger
// than the rest of a regular file can hold (refused before any memory is reserved for it), a pair
// that is missing, a token that is not an integer, a number outside the signed 32-bit range
// (kBadData), or a failed read (kCannotRead, "Cannot read file <name>"). Where the input's size is
// known (a regular file, or text in memory), what follows the last point is read to the end for
// `rest`, a failed read there included; a stream (a pipe, a terminal) is not read past the last
// point, so a writer that keeps it open after the points does not hold the read up. Memory follows
// the data actually read, so pipes work; for a regular file the contour is reserved once, for the
// count. Until the count is read the reader holds one block and a few bytes of a token, however
// long the file or its numbers; so does the look at the rest. A failed allocation passes on as the
// std::bad_alloc it is.
//
// The read runs resolveKernel(kernel). A regular file or a text in memory whose count is
// kContourTextTeamPoints or more is read with up to `threads` threads when they are
// kContourTextTeamThreads or more (else on the calling thread alone), in parts cut at white space,
// a regular file's at their offsets (pread) from where `fd` stands, which is left where the first
// block's read left it; the points, the message and the rest are the same for every count. Returns
// the points, the count and the rest, or one line of message (no line break) naming the file.
[[nodiscard]] Result<ContourText> readContourText(
    int fd, std::string_view fileName, std::size_t blockSize = kContourTextBlockSize,
    ContourTextKernel kernel = ContourTextKernel::kAuto, std::int32_t threads = 1);
// As above, with `countRead` (the caller's, empty before) set to the count once it is read and
// found to fit, before any memory is reserved for its points: a caller that catches the
// std::bad_alloc of a contour that cannot be held knows how many points it was.
[[nodiscard]] Result<ContourText> readContourText(
    int fd, std::string_view fileName, std::optional<std::int32_t>& countRead,
    std::size_t blockSize = kContourTextBlockSize,
    ContourTextKernel kernel = ContourTextKernel::kAuto, std::int32_t threads = 1);

// As above, on `team` (its size in place of a thread count), which a caller may share between
// this read and the work that follows it.
[[nodiscard]] Result<ContourText> readContourText(int fd, std::string_view fileName,
                                                  std::optional<std::int32_t>& countRead,
                                                  std::size_t blockSize, ContourTextKernel kernel,
                                                  ThreadTeam& team);

// Opens the contour text file `path` for reading as io's FileReader opens a file: its descriptor,
// or "Cannot read file <path>" when it cannot be opened or examined, or is a directory. Nothing is
// read yet.
[[nodiscard]] Result<UniqueFd> openContourFile(const std::string& path);

// The same rules over text held in memory, handed to the parser `blockSize` bytes at a time.
[[nodiscard]] Result<ContourText> readContourText(
    std::string_view text, std::string_view fileName, std::size_t blockSize = kContourTextBlockSize,
    ContourTextKernel kernel = ContourTextKernel::kAuto, std::int32_t threads = 1);

}  // namespace salient
