#pragma once
// Quoting of names and characters inside error texts: the text between
// quotes with backslash escapes for quotes, backslashes and control
// characters (a CR shows as \r, other controls as \u{1b}).
#include <cstdint>
#include <string>
#include <string_view>

namespace orlan {

// `text` is UTF-8; the result is the text in double quotes.
std::string quote_text(std::string_view text);

// One Unicode code point in single quotes.
std::string quote_char(char32_t code_point);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace orlan
