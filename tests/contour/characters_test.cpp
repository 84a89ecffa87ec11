// The character classes against the C library's own in the C locale, over every char value.
#include "contour/characters.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <clocale>

namespace salient {
namespace {

TEST(Characters, AgreeWithTheCLocaleForEveryCharValue) {
    ASSERT_NE(nullptr, std::setlocale(LC_CTYPE, "C"));
    for (int value = CHAR_MIN; value <= CHAR_MAX; ++value) {
        const auto c = static_cast<char>(value);
        const int asUnsigned = static_cast<unsigned char>(c);
        SCOPED_TRACE(value);
        EXPECT_EQ(std::isspace(asUnsigned) != 0, isCSpace(c));
        EXPECT_EQ(std::isdigit(asUnsigned) != 0, isDigit(c));
    }
}

}  // namespace
}  // namespace salient
