/*
 * Turns a text or a single code point into its quoted form, passing one code point at a time
 * through a shared escaper that falls back to the UTF-8 encoder. The surrounding quote is handed
 * along, so a double quote stays bare between single quotes and the other way round.
 */
#include "core/base/quoting.hpp"

#include <fmt/format.h>

#include "core/base/utf8.hpp"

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

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD takes their place.
  if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) c = U'\uFFFD';
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    // U+20AC gives E2 (0x2 on top), then 82 and AC, six bits each.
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
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = char_at(text, i);
    append_escaped(out, c.code_point, U'"');
    // The length is at least 1 while i is inside the text, so the loop ends.
    i += c.length;
  }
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
