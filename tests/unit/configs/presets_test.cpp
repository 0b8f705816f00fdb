/*
 * Pins down the built-in presets: the list with its order and JSON text, the full configuration
 * behind each name, and the lookup by name. The expected configurations are built here channel by
 * channel, so any change to a preset has to be repeated in this table.
 */
#include "core/configs/presets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orlan {
namespace {

// Calls make with each channel index from 0 to CHANNEL_COUNT - 1 and stores the result at that
// index.
Channels channels_where(auto make) {
  Channels out;
  for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) out[k] = make(k);
  return out;
}

TEST(Presets, ListHasTheThreePresetsInOrder) {
  EXPECT_THAT(list_presets(), ::testing::ElementsAre(PresetEntry{"default", "Default"},
                                                     PresetEntry{"all-direct", "All Direct"},
                                                     PresetEntry{"timed-demo", "8 Down Demo"}));
  EXPECT_EQ(json::to_text(to_json(list_presets())),
            R"([{"name":"default","label":"Default"},{"name":"all-direct","label":"All Direct"},)"
            R"({"name":"timed-demo","label":"8 Down Demo"}])");
}

TEST(Presets, EachPresetHasItsDocumentedConfiguration) {
  const Time zero_s{0, TimeBase::S};
  const StoredConfig expected[] = {
      {1, "Default", channels_where([&](std::size_t) {
         return Channel{Func::Null, 0, zero_s, zero_s, 0};
       }),
       Watchdog{0, 0}},
      {1, "All Direct", channels_where([&](std::size_t k) {
         // One bit per channel: channel 0 gets 0x01, channel 3 gets 0x08, channel 7 gets 0x80. The
         // cast is needed because braces do not allow narrowing from unsigned.
         return Channel{Func::Direct, static_cast<std::uint8_t>(1u << k), zero_s, zero_s, 0};
       }),
       Watchdog{0, 0}},
      {1, "Test - _8down", channels_where([](std::size_t k) {
         // The first time counts down as the index goes up: channel 0 gets 8 s, channel 7 gets 1
         // s. The module name of this preset differs from its label, "8 Down Demo".
         return Channel{Func::Period, 0, Time{static_cast<std::uint8_t>(8 - k), TimeBase::S},
                        Time{10, TimeBase::S}, 0};
       }),
       Watchdog{0, 0}},
  };
  const char* names[] = {"default", "all-direct", "timed-demo"};
  for (int i = 0; i < 3; ++i) {
    auto config = load_preset(names[i]);
    ASSERT_TRUE(config.has_value()) << names[i];
    EXPECT_EQ(*config, expected[i]) << names[i];
  }
}

TEST(Presets, LookupIsExactOnTheNameNeverTheLabel) {
  // Labels, added blanks, other letter case and the empty text must all miss, and the error
  // carries the name just as it was asked for.
  for (const char* name : {"All Direct", "Default", " default", "default ", "DEFAULT", ""}) {
    auto config = load_preset(name);
    ASSERT_FALSE(config.has_value()) << name;
    EXPECT_EQ(config.error().name, name);
  }
  const WireError w = wire(load_preset("All Direct").error());
  EXPECT_EQ(w.code, "preset_not_found");
  EXPECT_EQ(w.message, R"(preset "All Direct" not found)");
  EXPECT_EQ(w.values, (std::map<std::string, std::string>{{"name", "All Direct"}}));
}

}  // namespace
}  // namespace orlan
