/*
 * Converts bytes to nibble text and back, with `decode` accepting just the text `encode` can
 * produce.
 */
#include "sim/nibble_hex.hpp"

namespace orlan::sim::nibble_hex {

namespace {
constexpr char kZero = '@';

std::optional<std::uint8_t> half(char c) {
  // Bytes from 0x80 up fail too, whether `char` is signed or not.
  if (c < kZero || c > kZero + 15) return std::nullopt;
  return static_cast<std::uint8_t>(c - kZero);
}
}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // 0x4B becomes "DK": 64 + 4, then 64 + 11.
    out.push_back(static_cast<char>(kZero + (b >> 4)));
    out.push_back(static_cast<char>(kZero + (b & 0x0F)));
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto high = half(text[i]);
    auto low = half(text[i + 1]);
    // One bad character discards the whole result; empty text gives an empty vector.
    if (!high || !low) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((*high << 4) | *low));
  }
  return out;
}

}  // namespace orlan::sim::nibble_hex
