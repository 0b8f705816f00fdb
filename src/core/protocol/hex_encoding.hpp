#pragma once
// The module's nibble-letter hex: two characters per byte, high half first,
// each half n (0 to 15) written as the character 64 + n, so the alphabet runs
// from "@" (0) to "O" (15). Byte 50 is "CB", byte 255 is "OO".
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/protocol_error.hpp"

namespace orlan::hex_encoding {

// Two characters per byte; no bytes give an empty text.
std::string encode(std::span<const std::uint8_t> bytes);

// Takes the text byte by byte. A byte outside "@".."O" is reported as the
// code point of that byte (0xC3 gives U+00C3) with its offset within its
// pair (0 or 1), not its position in the text.
std::expected<std::vector<std::uint8_t>, HexDecodeError> decode(std::string_view text);

}  // namespace orlan::hex_encoding
