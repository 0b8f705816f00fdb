/*
 * Decodes and checks UTF-8 on top of ICU's U8_NEXT, with one stepping function that the other
 * functions share.
 */
#include "core/base/utf8.hpp"

#include <algorithm>

#include <unicode/utf8.h>

#include "core/base/quoting.hpp"

namespace orlan {

std::int32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data() + pos);
  // Four bytes hold the longest sequence, and the cap keeps the length within 32 bits for a text
  // of whatever size.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - pos));
  std::int32_t i = 0;
  UChar32 c = 0;
  // Needs at least one byte left, so callers keep pos < size.
  U8_NEXT(s, i, length, c);
  pos += static_cast<std::size_t>(i);
  return c;
}

Utf8Char char_at(std::string_view text, std::size_t pos) {
  const std::size_t start = pos;
  const std::int32_t c = next_code_point(text, pos);
  return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), pos - start};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else if (next_code_point(text, pos) < 0) {
      return false;
    }
  }
  return true;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // The bytes 41 E2 82 42 become A, one U+FFFD for the cut-off E2 82, and B.
    if (next_code_point(text, pos) < 0) {
      append_utf8(out, U'\uFFFD');
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace orlan
