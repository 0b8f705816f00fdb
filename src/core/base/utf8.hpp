#pragma once
// UTF-8 checks and decoding for text that comes from files and names.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orlan {

// One code point starting at `pos`, or a negative value for an ill-formed
// sequence; `pos` moves past the code point or past the maximal ill-formed
// subpart (the Unicode recommendation for U+FFFD substitution).
std::int32_t next_code_point(std::string_view text, std::size_t& pos);

// The character at `pos` of `text` (pos < size): its code point, U+FFFD for
// a maximal ill-formed subpart, and its length in bytes.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
Utf8Char char_at(std::string_view text, std::size_t pos);

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Decodes UTF-8, replacing each maximal ill-formed subpart by U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace orlan
