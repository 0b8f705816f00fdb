#pragma once
// The fixed-size binary configuration file of the older tool generation
// (".cfg", exactly 985 bytes): module name and eight channel records; it
// holds no watchdog. Pure: bytes in, record or message out.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/configs/config.hpp"

namespace orlan {

inline constexpr std::size_t LEGACY_CFG_SIZE = 985;

// The record with version 1 and watchdog 0/0, or the first error found:
// "expected 985 bytes, got N", "invalid func enum value N",
// "invalid time base enum value N".
std::expected<StoredConfig, std::string> parse_legacy_cfg(std::span<const std::uint8_t> bytes);

}  // namespace orlan
