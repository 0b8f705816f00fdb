#pragma once
// The fixed-size binary configuration file of the older tool generation
// (".cfg", exactly 985 bytes): module name and eight channel records; it
// holds no watchdog. Pure: bytes in, record or message out.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/configs/config.hpp"

namespace orlan {

inline constexpr std::size_t LEGACY_CFG_SIZE = 985;

namespace legacy_error {
struct WrongSize {
  std::size_t expected;
  std::size_t got;
};
// A byte at `offset` of the file that is no code of its field ("func" or
// "time base").
struct BadCode {
  std::size_t offset;
  std::uint8_t value;
  std::string_view field;
};
}  // namespace legacy_error

using LegacyError = std::variant<legacy_error::WrongSize, legacy_error::BadCode>;

// "expected 985 bytes, got N", "invalid func enum value N",
// "invalid time base enum value N".
std::string message(const LegacyError& error);

// The record with version 1 and watchdog 0/0, or the first error found.
std::expected<StoredConfig, LegacyError> parse_legacy_cfg(std::span<const std::uint8_t> bytes);

}  // namespace orlan
