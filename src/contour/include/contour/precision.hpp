// The precision rules that salient-points and salient-explore share: how a precision argument is
// read, and which precisions the approximation takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace salient {

// The length of the longest prefix of `text` of the form [sign] digits [. digits]
// [e [sign] digits] with at least one digit before the exponent: the number a precision argument
// is read as. 0 when `text` does not begin with such a number (an exponent without digits is not
// part of it).
[[nodiscard]] std::size_t decimalNumberLength(std::string_view text) noexcept;

// A precision argument as both tools take it: the whole text is one number of the form
// decimalNumberLength finds, with only blanks (space, tab, line breaks) around it, converted to the
// nearest double and narrowed to the nearest float (infinite beyond the float range), which
// must be usable (isUsablePrecision).
// std::nullopt for anything else: "", "abc", "nan", "inf", "0x10", "1,5", "2.5px", "1e", "-1",
// "1e30".
[[nodiscard]] std::optional<float> readPrecisionArgument(std::string_view text);

// A precision given as a double (as a script hands it over), narrowed to the nearest float as
// the precision argument is (infinite beyond the float range), when that float is usable.
[[nodiscard]] std::optional<float> narrowPrecision(double value);

// Whether OpenCV takes `precision`, widened to double, as a Douglas-Peucker accuracy: finite, at
// least 0 and below 1e30.
[[nodiscard]] bool isUsablePrecision(float precision);

}  // namespace salient
