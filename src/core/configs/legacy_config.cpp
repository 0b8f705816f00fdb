#include "core/configs/legacy_config.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace orlan {
namespace {

constexpr std::size_t kNameOffset = 73;
constexpr std::size_t kNameSize = 20;
constexpr std::size_t kChannelsOffset = 93;
constexpr std::size_t kChannelRecordSize = 8;
constexpr std::uint8_t kNegated = 255;

// Up to the first zero byte, at most 20 bytes; one trailing blank dropped.
std::string read_name(std::span<const std::uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  auto taken = field.first(static_cast<std::size_t>(end - field.begin()));
  if (!taken.empty() && taken.back() == ' ') taken = taken.first(taken.size() - 1);
  return decode_utf8_lossy(taken);
}

// Byte 0 function, 1 inputs, 2/3 time 1 value/base, 4/5 time 2 value/base,
// 6 unused, 7 negate flag (255: all inputs negated). `offset` is the
// record's place in the file, for the error.
std::expected<Channel, LegacyError> read_channel(std::span<const std::uint8_t, 8> record,
                                                 std::size_t offset) {
  auto func = func_from_code(record[0]);
  if (!func) return std::unexpected(legacy_error::BadCode{offset, record[0], "func"});
  auto base1 = time_base_from_code(record[3]);
  if (!base1) return std::unexpected(legacy_error::BadCode{offset + 3, record[3], "time base"});
  auto base2 = time_base_from_code(record[5]);
  if (!base2) return std::unexpected(legacy_error::BadCode{offset + 5, record[5], "time base"});
  return Channel{*func, record[1], Time{record[2], *base1}, Time{record[4], *base2},
                 record[7] == kNegated ? kNegated : std::uint8_t{0}};
}

}  // namespace

std::string message(const LegacyError& error) {
  if (const auto* size = std::get_if<legacy_error::WrongSize>(&error)) {
    return fmt::format("expected {} bytes, got {}", size->expected, size->got);
  }
  const auto& bad = std::get<legacy_error::BadCode>(error);
  return fmt::format("invalid {} enum value {}", bad.field, bad.value);
}

std::expected<StoredConfig, LegacyError> parse_legacy_cfg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != LEGACY_CFG_SIZE) {
    return std::unexpected(legacy_error::WrongSize{LEGACY_CFG_SIZE, bytes.size()});
  }
  StoredConfig config;
  config.version = 1;
  config.module_name = read_name(bytes.subspan(kNameOffset, kNameSize));
  for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) {
    const std::size_t offset = kChannelsOffset + k * kChannelRecordSize;
    auto channel = read_channel(bytes.subspan(offset).first<kChannelRecordSize>(), offset);
    if (!channel) return std::unexpected(channel.error());
    config.channels[k] = *channel;
  }
  config.watchdog = Watchdog{0, 0};
  return config;
}

}  // namespace orlan
