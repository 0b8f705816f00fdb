/*
 * Checks the conversion of a 985-byte legacy file into a StoredConfig. A small builder lays out
 * valid bytes, each test overwrites the name field or a few 8-byte channel records, and parse()
 * hands the whole buffer to parse_legacy_cfg. The tests cover the converted fields, the name
 * rules, the negate byte and the failures, where the size comes before any content and the first
 * bad code in file order wins.
 */
#include "core/configs/legacy_config.hpp"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace orlan {
namespace {

// A well-formed legacy file; the bytes that are never read hold 0xA5.
struct LegacyFile {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(985, 0xA5);

  // Starts from a file that parses: code 0 is accepted as function and as time base, so a test
  // need only set the channels it cares about.
  LegacyFile() {
    name("");
    for (std::size_t k = 0; k < 8; ++k) channel(k, {0, 0, 0, 0, 0, 0, 0xA5, 0});
  }
  LegacyFile& name(std::string_view text) {
    // Zeroes the whole field first, so a short name is followed by zeros rather than by filler or
    // the rest of an earlier name.
    std::fill_n(bytes.begin() + 73, 20, std::uint8_t{0});
    std::memcpy(bytes.data() + 73, text.data(), std::min<std::size_t>(text.size(), 20));
    return *this;
  }
  // Record bytes: function, input mask, time 1 value and base, time 2 value and base, an unread
  // byte, negate. k must stay in 0..7, as nothing here checks it.
  LegacyFile& channel(std::size_t k, std::array<std::uint8_t, 8> record) {
    std::copy(record.begin(), record.end(), bytes.begin() + 93 + 8 * k);
    return *this;
  }
  std::expected<StoredConfig, LegacyError> parse() const { return parse_legacy_cfg(bytes); }
};

TEST(LegacyConfig, ConvertsNameAndChannelsWithAnEmptyWatchdog) {
  LegacyFile file;
  file.name("Pumpe")
      .channel(0, {4, 0x03, 5, 0, 2, 1, 0xA5, 255})
      .channel(1, {8, 0xFF, 255, 3, 0, 2, 0xA5, 1})
      .channel(7, {1, 0x80, 0, 0, 0, 0, 0xA5, 0});
  auto config = file.parse();
  ASSERT_TRUE(config.has_value()) << message(config.error());

  StoredConfig expected;
  expected.version = 1;
  expected.module_name = "Pumpe";
  expected.channels[0] = {Func::Blink, 0x03, {5, TimeBase::Ms}, {2, TimeBase::S}, 255};
  expected.channels[1] = {Func::Cross, 0xFF, {255, TimeBase::H}, {0, TimeBase::Min}, 0};
  expected.channels[7] = {Func::Direct, 0x80, {0, TimeBase::Ms}, {0, TimeBase::Ms}, 0};
  // With 0xA5 in the unread bytes, a watchdog taken from any of them would not be zero.
  expected.watchdog = {0, 0};
  EXPECT_EQ(*config, expected);
}

TEST(LegacyConfig, NameRules) {
  struct Case {
    std::string raw;  // the 20 name bytes (zero-filled when shorter)
    std::string name;
  };
  // Some literals are split because "e" is a hex digit and would be drawn into the escape before
  // it. The embedded zero needs the explicit length 5, or the string would end at "ab".
  const std::vector<Case> cases = {
      {"Pumpe ", "Pumpe"},    // one trailing blank dropped
      {"Pumpe  ", "Pumpe "},  // only one
      {" ", ""},
      {"", ""},                                          // zero byte first
      {"A234567890123456789Z", "A234567890123456789Z"},  // all 20 bytes, no zero
      {"A234567890123456789 ", "A234567890123456789"},   // 20th byte a blank
      {std::string("ab\0cd", 5), "ab"},                  // ends at the first zero
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr\u00F6\u00DFe"},  // UTF-8 kept
      {"Gr\xF6\xDF"
       "e",
       "Gr\uFFFD\uFFFDe"},  // Latin-1 replaced
      {"xxxxxxxxxxxxxxxxxx\xC3\x9C", "xxxxxxxxxxxxxxxxxx\u00DC"},
      {"xxxxxxxxxxxxxxxxxxx\xC3", "xxxxxxxxxxxxxxxxxxx\uFFFD"},  // cut at 20 bytes
  };
  for (const auto& c : cases) {
    // Non-zero bytes right after the name field: the name stops at 20 bytes.
    auto config = LegacyFile().name(c.raw).channel(0, {1, 'Q', 0, 0, 0, 0, 0xA5, 0}).parse();
    ASSERT_TRUE(config.has_value()) << c.raw;
    EXPECT_EQ(config->module_name, c.name) << c.raw;
  }
}

TEST(LegacyConfig, OnlyNegateByte255NegatesAllInputs) {
  for (auto [flag, negate] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {254, 0}, {255, 255}}) {
    auto config =
        LegacyFile().channel(3, {1, 1, 0, 0, 0, 0, 0xA5, static_cast<std::uint8_t>(flag)}).parse();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->channels[3].negate, negate) << flag;
  }
}

TEST(LegacyConfig, FirstErrorIsReportedWithItsPlaceInTheFile) {
  struct Case {
    const char* what;
    LegacyFile file;
    std::string message;
    std::size_t offset;  // channel k's record starts at 93 + 8k
  };
  // Within a record the function code is at +0 and the time bases at +3 and +5, so channel 2 gives
  // 93 + 16 + 3 = 112 and 93 + 16 + 5 = 114.
  const std::vector<Case> cases = {
      {"func 9", LegacyFile().channel(0, {9, 0, 0, 0, 0, 0, 0, 0}), "invalid func enum value 9",
       93},
      {"func 255", LegacyFile().channel(5, {255, 0, 0, 0, 0, 0, 0, 0}),
       "invalid func enum value 255", 133},
      {"time 1 base", LegacyFile().channel(2, {1, 0, 0, 4, 0, 0, 0, 0}),
       "invalid time base enum value 4", 112},
      {"time 2 base", LegacyFile().channel(2, {1, 0, 0, 0, 0, 200, 0, 0}),
       "invalid time base enum value 200", 114},
      {"func before bases", LegacyFile().channel(0, {9, 0, 0, 7, 0, 8, 0, 0}),
       "invalid func enum value 9", 93},
      {"time 1 before time 2", LegacyFile().channel(0, {1, 0, 0, 7, 0, 8, 0, 0}),
       "invalid time base enum value 7", 96},
      {"earlier channel first",
       LegacyFile().channel(1, {1, 0, 0, 6, 0, 0, 0, 0}).channel(6, {10, 0, 0, 0, 0, 0, 0, 0}),
       "invalid time base enum value 6", 104},
  };
  for (const auto& c : cases) {
    auto config = c.file.parse();
    ASSERT_FALSE(config.has_value()) << c.what;
    EXPECT_EQ(message(config.error()), c.message) << c.what;
    const auto* bad = std::get_if<legacy_error::BadCode>(&config.error());
    ASSERT_NE(bad, nullptr) << c.what;
    EXPECT_EQ(bad->offset, c.offset) << c.what;
    // Ties the two reported facts together: the byte at the offset must be the rejected value,
    // such as 4 at 112.
    EXPECT_EQ(c.file.bytes[bad->offset], bad->value) << c.what;
  }
}

TEST(LegacyConfig, SizeIsCheckedFirst) {
  for (std::size_t size : {0u, 984u, 986u, 1000u}) {
    LegacyFile file;
    // An invalid function code that survives in the 984, 986 and 1000 byte files, so getting the
    // size message there proves the order of the checks.
    file.channel(0, {9, 0, 0, 0, 0, 0, 0, 0});
    file.bytes.resize(size, 0);
    auto config = file.parse();
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(message(config.error()), "expected 985 bytes, got " + std::to_string(size));
  }
}

}  // namespace
}  // namespace orlan
