// The precision rules salient-points and salient-explore share.
#include "contour/precision.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "contour/characters.hpp"

namespace salient {
namespace {
// The nearest float, infinite beyond the float range. Beyond FLT_MAX plus half a float ulp,
// round-to-nearest gives infinity; a plain conversion of such a double to float is undefined.
float narrowToFloat(double value) {
    const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) >= overflow) {
        return std::copysign(HUGE_VALF, static_cast<float>(std::signbit(value) ? -1 : 1));
    }
    return static_cast<float>(value);
}
}  // namespace

std::size_t decimalNumberLength(std::string_view text) noexcept {
    std::size_t i = 0;
    const auto digitAt = [&](std::size_t k) { return k < text.size() && isDigit(text[k]); };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool anyDigit = false;
    for (; digitAt(i); ++i) anyDigit = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; digitAt(i); ++i) anyDigit = true;
    }
    if (!anyDigit) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (digitAt(exponent)) {
            for (i = exponent; digitAt(i); ++i) {
            }
        }
    }
    return i;
}

std::optional<float> narrowPrecision(double value) {
    const float precision = narrowToFloat(value);
    if (!isUsablePrecision(precision)) return std::nullopt;
    return precision;
}

std::optional<float> readPrecisionArgument(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isCSpace(text[begin])) ++begin;
    while (end > begin && isCSpace(text[end - 1])) --end;
    const std::string_view number = text.substr(begin, end - begin);
    if (number.empty() || decimalNumberLength(number) != number.size()) return std::nullopt;
    // Plain decimal text, which strtod reads the same in the C locale the process runs in; its
    // hexadecimal, "inf" and "nan" forms cannot occur here.
    const std::string copy(number);
    return narrowPrecision(std::strtod(copy.c_str(), nullptr));
}

bool isUsablePrecision(float precision) {
    const double widened = precision;
    return std::isfinite(widened) && widened >= 0.0 && widened < 1e30;
}

}  // namespace salient
