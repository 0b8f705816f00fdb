/*
 * Copies printable ASCII and whole valid UTF-8 sequences and escapes the rest one byte at a time,
 * so after a broken sequence the scan resumes at the very next byte.
 */
#include "sim/text_escape.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace orlan::sim {

namespace {

// Length of the valid UTF-8 sequence starting at `pos`, or 0.
std::size_t utf8_length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  std::size_t len = 0;
  std::uint32_t min = 0;
  std::uint32_t cp = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 would exceed 0x10FFFF. min
  // is the smallest code point that needs this length.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, min = 0x80, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, min = 0x800, cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, min = 0x10000, cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const std::uint8_t cont = byte(pos + i);
    if ((cont & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cont & 0x3Fu);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 AF decodes to
  // 0x2F, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string escape_for_log(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    // Doubled so that a received "\x41" cannot be mistaken for an escaped byte.
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else if (std::size_t len = b >= 0x80 ? utf8_length(bytes, i) : 0; len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += fmt::format("\\x{:02X}", b);
      ++i;
    }
  }
  return out;
}

}  // namespace orlan::sim
