/*
 * Converts a channel to and from its 8-byte record. Encoding has no failure path; decoding checks
 * the three code bytes, function first, and reports the first bad one. Byte 6 is written as 0 and
 * ignored on reading, so a record that is decoded and encoded again can differ there.
 */
#include "core/protocol/channel_record.hpp"

namespace orlan {

ChannelRecord encode_channel_record(const Channel& channel) {
  return {code(channel.func),
          channel.inputs,
          channel.t1.value,
          code(channel.t1.base),
          channel.t2.value,
          code(channel.t2.base),
          0,
          channel.negate};
}

std::expected<Channel, ChannelRecordFault> decode_channel_record(
    std::span<const std::uint8_t, CHANNEL_RECORD_SIZE> record) {
  const auto func = func_from_code(record[kRecordFuncOffset]);
  if (!func)
    return std::unexpected(ChannelRecordFault{kRecordFuncOffset, record[kRecordFuncOffset]});
  for (std::size_t offset : {kRecordT1BaseOffset, kRecordT2BaseOffset}) {
    if (!time_base_from_code(record[offset])) {
      return std::unexpected(ChannelRecordFault{offset, record[offset]});
    }
  }
  // Both bases passed the loop above, so each dereference here finds a value.
  return Channel{*func, record[1],
                 Time{record[2], *time_base_from_code(record[kRecordT1BaseOffset])},
                 Time{record[4], *time_base_from_code(record[kRecordT2BaseOffset])},
                 record[kRecordNegateOffset]};
}

}  // namespace orlan
