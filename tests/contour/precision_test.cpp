#include "contour/precision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace salient {
namespace {

// The whole argument must be the number, blanks around it aside; what it narrows to must be usable.
TEST(PrecisionArgument, ReadsOnlyAWholeUsableDecimalNumber) {
    const struct {
        const char* text;
        std::optional<float> precision;
    } cases[] = {
        {"2.5", 2.5f},
        {"0.1", 0.1f},  // the float nearest 0.1
        {" \t2.5 \n", 2.5f},
        {"+3", 3.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e1", 10.0f},
        {"1E+1", 10.0f},
        {"2e-1", 0.2f},
        {"-0", 0.0f},
        {"1e-999", 0.0f},
        {"9.9e29", 9.9e29f},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"2.5px", std::nullopt},
        {"2.5 px", std::nullopt},
        {"2 5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
        {"-0.0001", std::nullopt},
        {"1e30", std::nullopt},
        {"9.99999999e29", std::nullopt},  // rounds up to the float at 1e30
        {"1e39", std::nullopt},           // beyond the float range: infinite
        {"1e999", std::nullopt},
        {"-1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(c.precision, readPrecisionArgument(c.text));
    }
    EXPECT_EQ(std::nullopt, readPrecisionArgument(std::string_view("2.5\0", 4))) << "a NUL byte";
}

// A precision handed over as a double narrows as the argument's text does.
TEST(PrecisionArgument, NarrowsADoubleAsTheArgumentIsNarrowed) {
    const struct {
        double value;
        std::optional<float> precision;
    } cases[] = {
        {2.5, 2.5f},
        {0.1, 0.1f},
        {0.0, 0.0f},
        {-0.0, 0.0f},
        {1e-50, 0.0f},
        {9.9e29, 9.9e29f},
        {-1.0, std::nullopt},
        {1e30, std::nullopt},
        {3.5e38, std::nullopt},  // beyond the float range: infinite
        {HUGE_VAL, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        EXPECT_EQ(c.precision, narrowPrecision(c.value));
    }
}

// The number's extent: a precision argument is taken only when it is the whole text.
TEST(PrecisionArgument, DecimalNumberIsTheLongestPrefixOfTheNumberForm) {
    const struct {
        const char* text;
        std::size_t length;
    } cases[] = {
        {"", 0},       {"+", 0},     {"-", 0},
        {".", 0},      {"+.", 0},    {"e5", 0},
        {" 2.5", 0},   {"+-1", 0},   {"inf", 0},
        {"nan", 0},    {"5", 1},     {"-5", 2},
        {".5", 2},     {"5.", 2},    {"-.5e1", 5},
        {"2.5xyz", 3}, {"1.2.3", 3}, {"0x10", 1},
        {"1e", 1},     {"1e+", 1},   {"1E-", 1},
        {"1e5", 3},    {"1E-5x", 4}, {"1e+5e", 4},
        {"1e5.5", 3},  {"007", 3},   {"12345678901234567890", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(c.length, decimalNumberLength(c.text));
    }
}

}  // namespace
}  // namespace salient
