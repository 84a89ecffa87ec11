/*
 * Holds validUtf8 and escapeXml to exact output bytes, through tables of named rows and one sweep
 * over every Unicode scalar value. Each row pairs an input with its expected text, and its name
 * becomes part of the test's name. The sweep builds its input with encode(), which shares no code
 * with the decoder, so a mistake in one shows against the other.
 */
#include "explore/xml_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace salient {
namespace {

// A std::string, so that rows can join it to literals with +.
const std::string R(kReplacementCharacter);

struct TextCase {
    const char* name;
    // Being std::string, both texts can hold a NUL, provided the row passes the length: a bare
    // literal would end at it.
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TextCase's namespace.
void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }

// The obvious encoder of RFC 3629, to hold the decoder's view of well-formed text against.
std::string encode(std::uint32_t c) {
    const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
    if (c < 0x80) return {byte(c)};
    if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
    if (c < 0x10000) {
        // U+20AC gives E2 (E0 | 2), 82 (80 | 02) and AC (80 | 2C).
        return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
    }
    return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
            byte(0x80 | (c & 0x3F))};
}

class ValidUtf8 : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValidUtf8, KeepsWellFormedSequencesAndReplacesEachOtherByte) {
    EXPECT_EQ(GetParam().expected, validUtf8(GetParam().text));
}

// One R is expected for each rejected byte, not for each sequence: ED A0 80 gives three. In
// CutBeforeALead, F0 9F 98 gives three, then C3 starts afresh and is kept with A9. ByteFF splits
// its literal because \xFFb would read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValidUtf8,
    ::testing::Values(
        TextCase{"Ascii", "contour 7.txt", "contour 7.txt"},
        TextCase{"NulIsACharacter", std::string("a\0b", 3), std::string("a\0b", 3)},
        TextCase{"TwoThreeAndFourBytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                 "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000, U+10FFFF.
        TextCase{"EdgesOfEachLength",
                 "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
                 "\xF4\x8F\xBF\xBF",
                 "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
                 "\xF4\x8F\xBF\xBF"},
        TextCase{"ByteFF",
                 "a\xFF"
                 "b",
                 "a" + R + "b"},
        TextCase{"LoneContinuation", "\x80\xBF", R + R},
        TextCase{"OverlongTwoBytes", "\xC0\xAF\xC1\xBF", R + R + R + R},
        TextCase{"OverlongThreeBytes", "\xE0\x80\xAF\xE0\x9F\xBF", R + R + R + R + R + R},
        TextCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", R + R + R + R},
        TextCase{"HighSurrogate", "\xED\xA0\x80", R + R + R},
        TextCase{"LowSurrogate", "\xED\xBF\xBF", R + R + R},
        TextCase{"AboveU10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        TextCase{"LeadsF5ToFF", "\xF5\x80\xF8\xFE", R + R + R + R},
        TextCase{"CutAtTheEnd", "x\xE2\x82", "x" + R + R},
        TextCase{"CutBeforeAscii", "\xE2\x82x", R + R + "x"},
        TextCase{"CutBeforeALead", "\xF0\x9F\x98\xC3\xA9", R + R + R + "\xC3\xA9"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ValidUtf8, KeepsEveryScalarValueAndReplacesEachByteOfItsCutForms) {
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no well-formed UTF-8 encoding.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string bytes = encode(c);
        ASSERT_EQ(bytes, validUtf8(bytes)) << "U+" << std::hex << c;
        // For ASCII the cut form is empty, and so is the text expected.
        std::string cut = bytes.substr(0, bytes.size() - 1);
        std::string replaced;
        for (std::size_t k = 0; k < cut.size(); ++k) replaced += R;
        ASSERT_EQ(replaced, validUtf8(cut)) << "U+" << std::hex << c << " without its last byte";
    }
}

class EscapeXml : public ::testing::TestWithParam<TextCase> {};

TEST_P(EscapeXml, GivesOnlyCharactersXmlAdmits) {
    EXPECT_EQ(GetParam().expected, escapeXml(GetParam().text));
}

// A well-formed but inadmissible character gives one R whatever its length: the three bytes of
// U+FFFE become one, while the malformed ED A0 80 becomes three.
INSTANTIATE_TEST_SUITE_P(
    Rows, EscapeXml,
    ::testing::Values(
        TextCase{"MarkupCharacters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        TextCase{"TabStays", "a\tb", "a\tb"},
        TextCase{"LineBreaksAsReferences", "a\nb\rc\r\n", "a&#10;b&#13;c&#13;&#10;"},
        TextCase{"OtherControls", std::string("\x01\x1F\0\x7F", 4), R + R + R + "\x7F"},
        TextCase{"NoncharactersFFFEAndFFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", R + R},
        TextCase{"NeighboursOfFFFE", "\xEF\xBF\xBD\xEF\xBF\xBC\xF0\x9F\xBF\xBF",
                 "\xEF\xBF\xBD\xEF\xBF\xBC\xF0\x9F\xBF\xBF"},
        TextCase{"InvalidBytesFirst", "\xFF&\xED\xA0\x80<", R + "&amp;" + R + R + R + "&lt;"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
