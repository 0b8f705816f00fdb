#include "core/configs/legacy_config.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/protocol/channel_record.hpp"

namespace orlan {
namespace {

constexpr std::size_t kNameOffset = 73;
constexpr std::size_t kNameSize = 20;
constexpr std::size_t kChannelsOffset = 93;
constexpr std::uint8_t kNegated = 255;

// Up to the first zero byte, at most 20 bytes; one trailing blank dropped.
std::string read_name(std::span<const std::uint8_t> field) {
  // Without a zero byte `end` is the end of the field, and all 20 bytes are taken.
  auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  auto taken = field.first(static_cast<std::size_t>(end - field.begin()));
  if (!taken.empty() && taken.back() == ' ') taken = taken.first(taken.size() - 1);
  return decode_utf8_lossy(taken);
}

// The module's channel record; only byte 7 differs: the file keeps one flag
// for all inputs (255: all negated), not a mask. `offset` is the record's
// place in the file, for the error.
std::expected<Channel, LegacyError> read_channel(
    std::span<const std::uint8_t, CHANNEL_RECORD_SIZE> record, std::size_t offset) {
  auto channel = decode_channel_record(record);
  if (!channel) {
    const ChannelRecordFault fault = channel.error();
    return std::unexpected(legacy_error::BadCode{offset + fault.offset, fault.value,
                                                 fault.is_function() ? "func" : "time base"});
  }
  channel->negate = record[kRecordNegateOffset] == kNegated ? kNegated : std::uint8_t{0};
  return *channel;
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
    const std::size_t offset = kChannelsOffset + k * CHANNEL_RECORD_SIZE;
    auto channel = read_channel(bytes.subspan(offset).first<CHANNEL_RECORD_SIZE>(), offset);
    if (!channel) return std::unexpected(channel.error());
    config.channels[k] = *channel;
  }
  config.watchdog = Watchdog{0, 0};
  return config;
}

}  // namespace orlan
