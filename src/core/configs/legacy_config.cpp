/*
 * Converts a legacy binary file into a stored configuration by reading fields at fixed offsets.
 * The total size is checked first, which keeps the later slices in range; then the name and the
 * channel records are decoded in file order. The first bad code ends the conversion with its
 * message, so no partial record gets out.
 */
#include "core/configs/legacy_config.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace orlan {
namespace {

constexpr std::size_t kNameOffset = 73;
constexpr std::size_t kNameSize = 20;
// The records start right after the name (73 + 20 = 93). Record k starts at 93 + 8k, so the eighth
// covers bytes 149 to 156; what follows is not read.
constexpr std::size_t kChannelsOffset = 93;
constexpr std::size_t kChannelRecordSize = 8;
constexpr std::uint8_t kNegated = 255;

// Up to the first zero byte, at most 20 bytes; one trailing blank dropped.
std::string read_name(std::span<const std::uint8_t> field) {
  // Without a zero byte `end` is the end of the field, and all 20 bytes are taken.
  auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  auto taken = field.first(static_cast<std::size_t>(end - field.begin()));
  if (!taken.empty() && taken.back() == ' ') taken = taken.first(taken.size() - 1);
  return decode_utf8_lossy(taken);
}

std::expected<TimeBase, std::string> read_base(std::uint8_t byte) {
  if (auto base = time_base_from_code(byte)) return *base;
  return std::unexpected(fmt::format("invalid time base enum value {}", byte));
}

// Byte 0 function, 1 inputs, 2/3 time 1 value/base, 4/5 time 2 value/base,
// 6 unused, 7 negate flag (255: all inputs negated).
std::expected<Channel, std::string> read_channel(std::span<const std::uint8_t, 8> record) {
  auto func = func_from_code(record[0]);
  if (!func) return std::unexpected(fmt::format("invalid func enum value {}", record[0]));
  // Both bases must be valid codes, even when the function makes no use of its times.
  auto base1 = read_base(record[3]);
  if (!base1) return std::unexpected(base1.error());
  auto base2 = read_base(record[5]);
  if (!base2) return std::unexpected(base2.error());
  // Any flag other than 255 becomes 0, so a stored 1 reads as not negated.
  return Channel{*func, record[1], Time{record[2], *base1}, Time{record[4], *base2},
                 record[7] == kNegated ? kNegated : std::uint8_t{0}};
}

}  // namespace

std::expected<StoredConfig, std::string> parse_legacy_cfg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != LEGACY_CFG_SIZE) {
    return std::unexpected(
        fmt::format("expected {} bytes, got {}", LEGACY_CFG_SIZE, bytes.size()));
  }
  StoredConfig config;
  config.version = 1;
  config.module_name = read_name(bytes.subspan(kNameOffset, kNameSize));
  for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) {
    // first<8>() gives the span the fixed length that read_channel's parameter demands.
    auto record = bytes.subspan(kChannelsOffset + k * kChannelRecordSize).first<kChannelRecordSize>();
    auto channel = read_channel(record);
    if (!channel) return std::unexpected(channel.error());
    config.channels[k] = *channel;
  }
  config.watchdog = Watchdog{0, 0};
  return config;
}

}  // namespace orlan
