// The contour text file: a count, then that many "x y" pairs of decimal integers, separated by any
// white space ("%d" then "%d %d " per pair). What follows the last pair is never examined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contour/contour_types.hpp"

namespace salient {

struct ContourTextResult {
    Contour contour;         // the points in file order; empty when count <= 0 or on error
    std::int32_t count = 0;  // the count as read; meaningful only when ok()
    std::string error;       // empty on success, else one line (no line break) naming the file
    [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

inline constexpr std::size_t kContourTextBlockSize = std::size_t{1} << 20;

// Reads a contour text file from the open descriptor `fd`, in blocks of `blockSize` bytes, and
// leaves `fd` open. `fileName` is used only in messages.
//
// Lexical rules: a number is an optional sign and decimal digits; white space (what isspace accepts
// in the C locale) before a number is skipped; reading a number stops at the first character that
// cannot continue it, so "3-4" is the pair 3, -4.
//
// A count of zero or less yields no points and nothing after it is read. Everything else that does
// not hold what the count announces is an error: a missing or non-numeric count, a count larger
// than the rest of a regular file can hold (refused before any memory is reserved for it), a pair
// that is missing, a token that is not an integer, a number outside the signed 32-bit range, or a
// failed read ("Cannot read file <name>"). Memory follows the data actually read, so pipes work.
[[nodiscard]] ContourTextResult readContourText(int fd, std::string_view fileName,
                                                std::size_t blockSize = kContourTextBlockSize);

// The same rules over text held in memory, handed to the parser `blockSize` bytes at a time.
[[nodiscard]] ContourTextResult readContourText(std::string_view text, std::string_view fileName,
                                                std::size_t blockSize = kContourTextBlockSize);

}  // namespace salient
