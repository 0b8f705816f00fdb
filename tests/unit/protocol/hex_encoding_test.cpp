#include "core/protocol/hex_encoding.hpp"

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orlan {
namespace {

struct HexCase {
  std::vector<std::uint8_t> bytes;
  std::string text;
};

const HexCase kPairs[] = {
    {{}, ""},      {{0}, "@@"},   {{1}, "@A"},       {{50}, "CB"},
    {{171}, "JK"}, {{255}, "OO"}, {{50, 1}, "CB@A"}, {{0x12, 0xF0, 0x0F}, "ABO@@O"},
};

TEST(HexEncoding, EncodesAndDecodesKnownPairs) {
  for (const auto& c : kPairs) {
    EXPECT_EQ(hex_encoding::encode(c.bytes), c.text);
    auto decoded = hex_encoding::decode(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
}

TEST(HexEncoding, RoundTripsEveryByte) {
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  const std::string text = hex_encoding::encode(all);
  ASSERT_EQ(text.size(), 512u);
  auto decoded = hex_encoding::decode(text);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, all);
}

struct DecodeFailure {
  std::string text;
  std::string message;
};

TEST(HexEncoding, RefusesWithTheExactReason) {
  const DecodeFailure cases[] = {
      {"@", "expected an even number of hex characters, got 1"},
      {"@@@", "expected an even number of hex characters, got 3"},
      // Odd length wins over a bad character.
      {"1", "expected an even number of hex characters, got 1"},
      {"1A", "invalid hex character '1' at offset 0"},
      {"A1", "invalid hex character '1' at offset 1"},
      // The offset is within the pair, not within the text.
      {"@@@@a@", "invalid hex character 'a' at offset 0"},
      {"@@@@@a", "invalid hex character 'a' at offset 1"},
      // Just outside the alphabet on both sides.
      {"?@", "invalid hex character '?' at offset 0"},
      {"@P", "invalid hex character 'P' at offset 1"},
      // The usual hex digits are not part of the alphabet.
      {"0f", "invalid hex character '0' at offset 0"},
      // The first bad character of a pair is the one reported.
      {"@@zz", "invalid hex character 'z' at offset 0"},
      // Taken byte by byte: a byte above 127 is named as that code point.
      {"\xC3@", "invalid hex character '\xC3\x83' at offset 0"},
      {"@\xFF", "invalid hex character '\xC3\xBF' at offset 1"},
      {std::string("@\0", 2), "invalid hex character '\\0' at offset 1"},
  };
  for (const auto& c : cases) {
    auto decoded = hex_encoding::decode(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(message(decoded.error()), c.message) << c.text;
  }
}

TEST(HexEncoding, ReportsTheCharacterAsItsByteCodePoint) {
  auto decoded = hex_encoding::decode("@@@\xC3");
  ASSERT_FALSE(decoded.has_value());
  const auto* invalid = std::get_if<hex_error::InvalidChar>(&decoded.error());
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->character, U'\u00C3');
  EXPECT_EQ(invalid->offset, 1u);
}

}  // namespace
}  // namespace orlan
