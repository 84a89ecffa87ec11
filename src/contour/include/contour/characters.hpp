// The character classes of the C locale that the readers of numbers, names and arguments use, as
// plain comparisons: no locale is consulted, and every char value (negative ones included) is a
// valid argument.
#pragma once

namespace salient {

// What isspace accepts in the C locale: blank, \t, \n, \v, \f and \r.
[[nodiscard]] constexpr bool isCSpace(char c) noexcept {
    // \t to \r lie next to each other; a char below \t wraps to a large unsigned value.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// What isdigit accepts in the C locale: '0' to '9'.
[[nodiscard]] constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace salient
