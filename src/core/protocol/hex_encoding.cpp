/*
 * Converts bytes to pairs of letters and back around one shared zero character, so encode and
 * decode cannot drift apart, and decode gives up its partial result at the first error.
 */
#include "core/protocol/hex_encoding.hpp"

namespace orlan::hex_encoding {
namespace {

constexpr unsigned char kZero = '@';

bool is_digit(unsigned char c) { return c >= kZero && c < kZero + 16; }

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += static_cast<char>(kZero + (b >> 4));
    out += static_cast<char>(kZero + (b & 0x0F));
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, HexDecodeError> decode(std::string_view text) {
  // Checked first, so text[i + 1] in the loop stays in range; "CBA" gives OddLength{3}.
  if (text.size() % 2 != 0) return std::unexpected(hex_error::OddLength{text.size()});
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = static_cast<unsigned char>(text[i]);
    const auto low = static_cast<unsigned char>(text[i + 1]);
    if (!is_digit(high)) return std::unexpected(hex_error::InvalidChar{high, 0});
    if (!is_digit(low)) return std::unexpected(hex_error::InvalidChar{low, 1});
    // "CB" gives (3 << 4) | 2 = 50.
    out.push_back(static_cast<std::uint8_t>(((high - kZero) << 4) | (low - kZero)));
  }
  return out;
}

}  // namespace orlan::hex_encoding
