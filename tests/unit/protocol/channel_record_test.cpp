/*
 * Pins the eight-byte channel record in both directions: the field order, the numeric codes and
 * the fault for a code out of range.
 */
#include "core/protocol/channel_record.hpp"

#include <gtest/gtest.h>

namespace orlan {
namespace {

TEST(ChannelRecord, RoundTripsEveryField) {
  const Channel channel{Func::Blink, 0b1000'0011, Time{5, TimeBase::Ms}, Time{200, TimeBase::H},
                        0b0000'0010};
  const ChannelRecord record = encode_channel_record(channel);
  // Blink is code 4, Ms is 0 and H is 3, so the 200 h time becomes the bytes 200, 3.
  EXPECT_EQ(record, (ChannelRecord{4, 0b1000'0011, 5, 0, 200, 3, 0, 0b0000'0010}));
  EXPECT_EQ(decode_channel_record(record), channel);
}

TEST(ChannelRecord, NamesTheOffsetOfACodeTheModuleDoesNotHave) {
  struct Case {
    ChannelRecord record;
    ChannelRecordFault fault;
  };
  // Each row has one bad code: 9 and 4 are the first values past the highest function and time
  // base.
  const Case cases[] = {
      {{9, 0, 0, 0, 0, 0, 0, 0}, {kRecordFuncOffset, 9}},
      {{1, 0, 0, 4, 0, 0, 0, 0}, {kRecordT1BaseOffset, 4}},
      {{1, 0, 0, 0, 0, 255, 0, 0}, {kRecordT2BaseOffset, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_channel_record(c.record), std::unexpected(c.fault));
  }
  // Byte 6 is not used: whatever it holds, the channel reads the same.
  EXPECT_TRUE(decode_channel_record(ChannelRecord{1, 0, 0, 0, 0, 0, 0xAB, 0}).has_value());
}

}  // namespace
}  // namespace orlan
