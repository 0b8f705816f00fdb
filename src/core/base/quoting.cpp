/*
 * Turns UTF-8 text or a single code point into a quoted form for messages. Text is decoded one
 * code point at a time, each is escaped if needed, and the rest is encoded again, so malformed
 * input comes out as U+FFFD instead of raw bytes.
 */
#include "core/base/quoting.hpp"

#include <fmt/format.h>

namespace orlan {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

void append_escaped(std::string& out, char32_t c, char32_t quote) {
  switch (c) {
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  // Only the surrounding quote is escaped, so an apostrophe stays bare inside double quotes.
  if (c == quote) {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (is_control(c)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    return;
  }
  append_utf8(out, c);
}

// Decodes one code point; an invalid byte comes back as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  char32_t c = b0;
  if (b0 >= 0xf0 && b0 < 0xf8) {
    extra = 3, c = b0 & 0x07;
  } else if (b0 >= 0xe0) {
    extra = 2, c = b0 & 0x0f;
  } else if (b0 >= 0xc0) {
    extra = 1, c = b0 & 0x1f;
  } else if (b0 >= 0x80) {
    ++i;
    return U'\uFFFD';
  }
  // Rejects lead bytes from 0xf8 up, which the 0xe0 branch let in, and sequences cut off by the
  // end of the text.
  if (b0 >= 0xf8 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return U'\uFFFD';
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xc0) != 0x80) {
      // Skips only the lead byte: C3 41 gives U+FFFD and then A.
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  constexpr char32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the 0x80 a two-byte form needs, so it is refused.
  if (c < kLowest[extra] || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) {
    ++i;
    return U'\uFFFD';
  }
  i += extra + 1;
  return c;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) c = U'\uFFFD';
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  // next_code_point moves i forward by at least one byte, so the loop ends.
  for (std::size_t i = 0; i < text.size();) append_escaped(out, next_code_point(text, i), U'"');
  out += '"';
  return out;
}

std::string quote_char(char32_t code_point) {
  std::string out = "'";
  append_escaped(out, code_point, U'\'');
  out += '\'';
  return out;
}

}  // namespace orlan
