#include "core/base/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orlan {
namespace {

TEST(Utf8, ValidityAcceptsWellFormedTextOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {":10000000\r\n", true},
      {"\xC3\xA4", true},          // U+00E4
      {"\xE2\x82\xAC", true},      // U+20AC
      {"\xF0\x9F\x98\x80", true},  // U+1F600
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xEF\xBB\xBF", true},      // byte-order mark
      {"\xFF", false},
      {"\x80", false},                  // continuation byte without a lead
      {"\xC3", false},                  // cut short at the end
      {"\xE2\x82:", false},             // cut short before ASCII
      {"\xC0\x80", false},              // overlong NUL
      {"\xE0\x80\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},          // surrogate U+D800
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},  // five-byte form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{'P', 0xC3, 0x9C}, "P\u00DC"},
      {{0xF0, 0x9F, 0x98, 0x80}, "\U0001F600"},
      {{0xC3, 0x28}, "\uFFFD("},
      {{'a', 0xE2, 0x82}, "a\uFFFD"},                          // truncated at the end: one
      {{0xF0, 0x9F, 0x98, 'x'}, "\uFFFDx"},                    // truncated inside: one
      {{0xF0, 0x80, 0x80}, "\uFFFD\uFFFD\uFFFD"},              // F0 needs 90..BF next
      {{0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},              // surrogate
      {{0xC0, 0xAF}, "\uFFFD\uFFFD"},                          // overlong
      {{0xF4, 0x90, 0x80, 0x80}, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {{0x80, 0xBF}, "\uFFFD\uFFFD"},                          // lone continuation bytes
      {{0xFF, 'a'}, "\uFFFDa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
    const std::string_view raw(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(is_valid_utf8(raw), decode_utf8_lossy(c.bytes) == raw)
        << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace orlan
