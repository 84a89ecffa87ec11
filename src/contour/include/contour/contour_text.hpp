// The contour text file: a count, then that many "x y" pairs of decimal integers, separated by any
// white space ("%d" then "%d %d " per pair). What follows the last pair is never examined.
// Offers the opening of the file, the reader over a descriptor or over memory, and the choice of
// the path it parses with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contour/contour_types.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

namespace salient {

// What a successful read gives.
struct ContourText {
    Contour contour;         // the points in file order; empty when count <= 0
    std::int32_t count = 0;  // the count as read
};

// The ways through the text. Every path reads the same points and gives the same messages on every
// input; they differ only in speed. Each hands what its shortcut cannot take to the one below it,
// down to kScalar, which alone knows block refills, range limits and messages.
enum class ContourTextPath {
    kAuto,    // the fastest path this build and processor support (see resolveContourTextPath)
    kScalar,  // one character at a time
    kWord,    // a number of up to seven digits eight bytes at a time, else as kScalar
    kAvx2,    // the pairs of a 64-byte window from its bit masks (AVX2 and BMI2), else as kWord
};

// Whether this build and processor can run `path`; kAuto, kScalar and kWord always can.
[[nodiscard]] bool contourTextPathSupported(ContourTextPath path) noexcept;

// The path a read given `path` runs, by the rule of every processor path (processor_paths.hpp):
// kAuto becomes kAvx2 where the processor has it and kWord, the fastest portable path, elsewhere;
// a path the processor lacks becomes kWord; any other path is itself. Never kAuto. This is how to
// see which ran.
[[nodiscard]] ContourTextPath resolveContourTextPath(ContourTextPath path) noexcept;

// "auto", "scalar", "word" or "avx2".
[[nodiscard]] std::string_view contourTextPathName(ContourTextPath path) noexcept;

inline constexpr std::size_t kContourTextBlockSize = std::size_t{1} << 20;

// Reads a contour text file from the open descriptor `fd` (through io's FileReader, from where
// `fd` stands), in blocks of `blockSize` bytes, and leaves `fd` open. `fileName` is used only in
// messages.
//
// Lexical rules: a number is an optional sign and decimal digits; white space (what isspace accepts
// in the C locale) before a number is skipped; reading a number stops at the first character that
// cannot continue it, so "3-4" is the pair 3, -4.
//
// A count of zero or less yields no points and nothing after it is read. Everything else that does
// not hold what the count announces is an error: a missing or non-numeric count, a count larger
// than the rest of a regular file can hold (refused before any memory is reserved for it), a pair
// that is missing, a token that is not an integer, a number outside the signed 32-bit range
// (kBadData), or a failed read (kCannotRead, "Cannot read file <name>"). Memory follows the data
// actually read, so pipes work; for a regular file the contour is reserved once, for the count.
// Until the count is read the reader holds one block and a few bytes of a token, however long the
// file or its numbers. A failed allocation passes on as the std::bad_alloc it is.
//
// The read runs resolveContourTextPath(path). Returns the points and the count, or one line of
// message (no line break) naming the file.
[[nodiscard]] Result<ContourText> readContourText(int fd, std::string_view fileName,
                                                  std::size_t blockSize = kContourTextBlockSize,
                                                  ContourTextPath path = ContourTextPath::kAuto);
// As above, with `countRead` (the caller's, empty before) set to the count once it is read and
// found to fit, before any memory is reserved for its points: a caller that catches the
// std::bad_alloc of a contour that cannot be held knows how many points it was.
[[nodiscard]] Result<ContourText> readContourText(int fd, std::string_view fileName,
                                                  std::optional<std::int32_t>& countRead,
                                                  std::size_t blockSize = kContourTextBlockSize,
                                                  ContourTextPath path = ContourTextPath::kAuto);

// Opens the contour text file `path` for reading as io's FileReader opens a file: its descriptor,
// or "Cannot read file <path>" when it cannot be opened or examined, or is a directory. Nothing is
// read yet.
[[nodiscard]] Result<UniqueFd> openContourFile(const std::string& path);

// The same rules over text held in memory, handed to the parser `blockSize` bytes at a time.
[[nodiscard]] Result<ContourText> readContourText(std::string_view text, std::string_view fileName,
                                                  std::size_t blockSize = kContourTextBlockSize,
                                                  ContourTextPath path = ContourTextPath::kAuto);

}  // namespace salient
