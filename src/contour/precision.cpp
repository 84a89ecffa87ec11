// The precision rules salient-points and salient-explore share.
#include "contour/precision.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace salient {
namespace {
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

float parsePrecisionArgument(const char* text) {
    const char* p = text;
    while (isCSpace(*p)) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool anyDigit = false;
    for (; isDigit(*p); ++p) anyDigit = true;
    if (*p == '.') {
        ++p;
        for (; isDigit(*p); ++p) anyDigit = true;
    }
    if (!anyDigit) return 0.0f;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (isDigit(*exponent)) {
            for (p = exponent; isDigit(*p); ++p) {
            }
        }
    }
    // The prefix is plain decimal text, which strtod reads the same in the C locale the process
    // runs in; its hexadecimal, "inf" and "nan" forms cannot occur here.
    const std::string number(start, p);
    const double value = std::strtod(number.c_str(), nullptr);
    // Beyond FLT_MAX plus half a float ulp, round-to-nearest gives infinity; a plain conversion of
    // such a double to float is undefined.
    const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (std::fabs(value) >= overflow) {
        return std::copysign(HUGE_VALF, static_cast<float>(std::signbit(value) ? -1 : 1));
    }
    return static_cast<float>(value);
}

bool isUsablePrecision(float precision) {
    const double widened = precision;
    return std::isfinite(widened) && widened >= 0.0 && widened < 1e30;
}

}  // namespace salient
