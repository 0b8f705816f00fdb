#pragma once
// The module's number encoding: two characters per byte, high half first,
// each half n sent as the character 64 + n ("@" = 0 ... "O" = 15).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlan::sim::nibble_hex {

std::string encode(std::span<const std::uint8_t> bytes);

// Nothing when the text has an odd length or a character outside "@".."O".
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace orlan::sim::nibble_hex
