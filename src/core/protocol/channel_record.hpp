#pragma once
// The 8-byte record in which a module keeps one channel, as the line protocol
// carries it (hex-encoded after "z"/"Z") and the older tool generation's
// files store it: byte 0 function, 1 inputs, 2/3 time 1 value/base, 4/5
// time 2 value/base, 6 not used, 7 negate mask. Pure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "core/protocol/types.hpp"

namespace orlan {

inline constexpr std::size_t CHANNEL_RECORD_SIZE = 8;
using ChannelRecord = std::array<std::uint8_t, CHANNEL_RECORD_SIZE>;

// Where the codes sit in a record.
inline constexpr std::size_t kRecordFuncOffset = 0;
inline constexpr std::size_t kRecordT1BaseOffset = 3;
inline constexpr std::size_t kRecordT2BaseOffset = 5;
inline constexpr std::size_t kRecordNegateOffset = 7;

ChannelRecord encode_channel_record(const Channel& channel);

// A function or time base code the module does not have, at `offset`.
struct ChannelRecordFault {
  std::size_t offset = 0;
  std::uint8_t value = 0;
  bool is_function() const { return offset == kRecordFuncOffset; }
  friend bool operator==(const ChannelRecordFault&, const ChannelRecordFault&) = default;
};

std::expected<Channel, ChannelRecordFault> decode_channel_record(
    std::span<const std::uint8_t, CHANNEL_RECORD_SIZE> record);

}  // namespace orlan
