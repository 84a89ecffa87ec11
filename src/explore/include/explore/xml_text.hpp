// Text made fit for an XML 1.0 document: any bytes in, well-formed UTF-8 of characters XML admits
// out, escaped for element content and attribute values alike.
#pragma once

#include <string>
#include <string_view>

namespace salient {

// The Unicode replacement character U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// `text` with each byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD, one
// per byte: a byte of 0x80-0xC1 or 0xF5-0xFF, an overlong form, a surrogate (U+D800-U+DFFF), a
// code point above U+10FFFF, and a lead byte whose sequence is cut short or broken (the bytes
// after it are then judged on their own). Well-formed sequences are kept as they are.
[[nodiscard]] std::string validUtf8(std::string_view text);

// validUtf8(text) escaped for XML: & < > " ' as entity references, line feed and carriage return
// as character references (so that a reader neither folds nor drops them), and each character
// XML 1.0 does not admit (controls below U+0020 other than tab, line feed and carriage return;
// U+FFFE, U+FFFF) replaced by U+FFFD.
[[nodiscard]] std::string escapeXml(std::string_view text);

}  // namespace salient
