/*
 * Pins the text protocol between tool and module from both sides. parse takes one received line
 * without its CR and gives a Response or a typed error, while the cmd_ functions build the lines
 * to send, also without the CR. Bytes travel as two characters from '@' (0) to 'O' (15), and the
 * module's reports use upper-case letters where the matching commands use lower-case ones. Most
 * tests are tables of input and exact result, so a changed error text fails here. The round-trip
 * test joins both halves by feeding a built channel line back into parse.
 */
#include "core/protocol/protocol.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orlan {
namespace {

using namespace response;

// Takes the connector separately instead of deriving it from the model, so the expected values do
// not depend on the rule under test.
ModuleInfo identity(std::string model, std::string suffix, std::string connector) {
  ModuleInfo info;
  info.model = std::move(model);
  info.suffix = std::move(suffix);
  info.connector = std::move(connector);
  return info;
}

// In wire form this is @D @C @E @@ @B @A @@ @@: function 4, then 3, 5 with base 0, 2 with base 1,
// the unused byte and a final 0.
const Channel kBlink{Func::Blink, 3, {5, TimeBase::Ms}, {2, TimeBase::S}, 0};

// ---- parse: reports that are understood ------------------------------------

struct ParseCase {
  std::string line;
  Response expected;
};

TEST(ProtocolParse, ReadsEachReport) {
  // Serial rows carry eight bytes, of which the first and last are dropped and the middle six
  // reversed: BH FG DE BC @A @@ @@ IJ gives 0, 0, 1, 35, 69, 103. In the U rows the first
  // character is the suffix, the rest is the model, and the model's second character is the
  // connector, so "UMO8-24" gives M, O8-24 and 8. The NUL row needs an explicit length, as a plain
  // literal would end at the NUL.
  const ParseCase cases[] = {
      {">", Alive{}},
      {">whatever follows", Alive{}},
      {"V", Version{""}},
      {"V 1.07 beta ", Version{" 1.07 beta "}},
      {"N", Name{""}},
      {"NPump 2", Name{"Pump 2"}},
      {"N Lab 1 ", Name{" Lab 1 "}},
      {"NK\xC3\xBC"
       "che",
       Name{"K\xC3\xBC"
            "che"}},
      {"SBHFGDEBC@A@@@@IJ", Serial{{0, 0, 1, 35, 69, 103}}},
      {"S@@@F@E@D@C@B@A@@", Serial{{1, 2, 3, 4, 5, 6}}},
      {"IAB", Inputs{18}},
      {"I@@", Inputs{0}},
      {"OOO", Outputs{255}},
      {"Z2@D@C@E@@@B@A@@@@", ChannelSetting{2, kBlink}},
      // Byte 6 is ignored whatever it holds; every code at its highest.
      {"Z7@HOOOO@C@@@COOOO",
       ChannelSetting{7, {Func::Cross, 255, {255, TimeBase::H}, {0, TimeBase::H}, 255}}},
      {"Z0@@@@@@@@@@@@@@@@", ChannelSetting{0, Channel{}}},
      {"UXAB", Identity{identity("AB", "X", "B")}},
      {"UMO8-24", Identity{identity("O8-24", "M", "8")}},
      // Characters, not UTF-8 bytes: a two-byte suffix and connector.
      {"U\xC3\xA4"
       "A\xC3\xBC",
       Identity{identity("A\xC3\xBC", "\xC3\xA4", "\xC3\xBC")}},
      // Anything else below 128 is left alone, including the tool's own
      // lower-case commands and digits.
      {"q", Unhandled{'q'}},
      {"0", Unhandled{'0'}},
      {"#x", Unhandled{'#'}},
      {"z2@D@C@E@@@B@A@@@@", Unhandled{'z'}},
      {std::string("\0", 1), Unhandled{'\0'}},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.line);
    // The streamed part is evaluated only when the assertion fails, which matters because error()
    // may not be called on a result that holds a value.
    ASSERT_TRUE(parsed.has_value()) << c.line << ": " << message(parsed.error());
    EXPECT_TRUE(*parsed == c.expected) << c.line;
  }
}

TEST(ProtocolParse, WatchdogTakesOneOrTwoBytesAndAnOptionalP) {
  // 'P' comes right after 'O', the last hex character, so a trailing P cannot be mistaken for
  // data. A missing second byte reads as 0: "DCB" gives 50 and 0.
  const ParseCase cases[] = {
      {"DCB@A", WatchdogSetting{{50, 1}}},
      {"DCB@AP", WatchdogSetting{{50, 1}}},
      {"DCB", WatchdogSetting{{50, 0}}},
      {"DCBP", WatchdogSetting{{50, 0}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.line);
    ASSERT_TRUE(parsed.has_value()) << c.line << ": " << message(parsed.error());
    EXPECT_TRUE(*parsed == c.expected) << c.line;
  }
}

// ---- parse: failures and their texts ---------------------------------------

struct FailureCase {
  // For the name tests further down, this field holds the name that is refused, not a received
  // line.
  std::string line;
  std::string message;
};

TEST(ProtocolParse, FailsWithTheExactText) {
  // The rows also fix which check wins. Hex is decoded before bytes are counted, so a Z line with
  // 15 hex characters is a hex error while one with 14 is a count of 7. The channel index is
  // checked before either. Lengths count characters, so "I" followed by a two-byte "ä" has one hex
  // character, and a model of just "ä" is too short.
  const FailureCase cases[] = {
      {"", "response is empty"},
      // Opcodes from 128 up: "ä" is how the byte 228 arrives.
      {"\xC3\xA4", "unknown response opcode '\xC3\xA4'"},
      {"\xC2\x80Z", "unknown response opcode '\\u{80}'"},
      {"\xE2\x82\xAC", "unknown response opcode '\xE2\x82\xAC'"},
      {"\xFF", "unknown response opcode '\xEF\xBF\xBD'"},

      // Watchdog: only a single trailing "P" is dropped.
      {"DCB@", "hex decode failed: expected an even number of hex characters, got 3"},
      {"DCB@P", "hex decode failed: expected an even number of hex characters, got 3"},
      {"DCBPP", "hex decode failed: expected an even number of hex characters, got 3"},
      {"D", "malformed D response: expected 1 or 2 bytes, got 0"},
      {"DP", "malformed D response: expected 1 or 2 bytes, got 0"},
      {"DCB@A@@", "malformed D response: expected 1 or 2 bytes, got 3"},

      {"I1A", "hex decode failed: invalid hex character '1' at offset 0"},
      {"IA1", "hex decode failed: invalid hex character '1' at offset 1"},
      {"I", "malformed I response: expected 1 byte, got 0"},
      {"O@A@A", "malformed O response: expected 1 byte, got 2"},
      {"IA B", "hex decode failed: expected an even number of hex characters, got 3"},
      // Hex counts and names the bytes the module sent, one per character.
      {"I\xC3\xA4@", "hex decode failed: invalid hex character '\xC3\xA4' at offset 0"},
      {"I\xC3\xA4", "hex decode failed: expected an even number of hex characters, got 1"},

      {"S@@", "malformed S response: expected 8 bytes, got 1"},
      {"S", "malformed S response: expected 8 bytes, got 0"},
      {"SBHFGDEBC@A@@@@I ", "hex decode failed: invalid hex character ' ' at offset 1"},

      {"U", "malformed U response: missing suffix"},
      {"UX", "malformed U response: model is shorter than 2 characters"},
      {"UAB", "malformed U response: model is shorter than 2 characters"},
      {"UX\xC3\xA4", "malformed U response: model is shorter than 2 characters"},

      {"Z", "malformed Z response: missing channel index"},
      {"Z8@D@C@E@@@B@A@@@@", "malformed Z response: invalid channel index '8'"},
      {"Z@@D@C@E@@@B@A@@@@", "malformed Z response: invalid channel index '@'"},
      {"Z\xC3\xA4@D@C@E@@@B@A@@@@", "malformed Z response: invalid channel index '\xC3\xA4'"},
      {"Z2", "malformed Z response: expected 8 bytes, got 0"},
      {"Z2@D@C@E@@@B@A@@", "malformed Z response: expected 8 bytes, got 7"},
      {"Z2@D@C@E@@@B@A@@@", "hex decode failed: expected an even number of hex characters, got 15"},
      {"Z2@D@C@E@@@B@A@@@@@@", "malformed Z response: expected 8 bytes, got 9"},
      {"Z2@D@C@E@@@B@A@@@x", "hex decode failed: invalid hex character 'x' at offset 1"},
      // Range checks in order: function, then t1 base, then t2 base.
      {"Z0@I@@@@@D@@@E@@@@", "malformed Z response: unknown function code 9"},
      {"Z0OO@@@@@D@@@E@@@@", "malformed Z response: unknown function code 255"},
      {"Z0@H@@@@@D@@@E@@@@", "malformed Z response: unknown time base 4"},
      {"Z0@H@@@@@C@@@E@@@@", "malformed Z response: unknown time base 5"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.line);
    ASSERT_FALSE(parsed.has_value()) << c.line;
    EXPECT_EQ(message(parsed.error()), c.message) << c.line;
  }
}

// Checks the variant alternatives behind the texts. A hex failure is nested: the protocol error
// wraps the decoder's own variant, so both layers are unpacked. Each ASSERT_NE guards the
// dereference after it, because get_if returns null for any other alternative.
TEST(ProtocolParse, ErrorsCarryTheirKind) {
  auto hex = parse("I1A");
  ASSERT_FALSE(hex.has_value());
  const auto* hex_error = std::get_if<protocol_error::Hex>(&hex.error());
  ASSERT_NE(hex_error, nullptr);
  const auto* invalid = std::get_if<hex_error::InvalidChar>(&hex_error->error);
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->character, U'1');
  EXPECT_EQ(invalid->offset, 0u);

  auto opcode = parse("\xC3\xA4");
  ASSERT_FALSE(opcode.has_value());
  const auto* non_ascii = std::get_if<protocol_error::NonAsciiOpcode>(&opcode.error());
  ASSERT_NE(non_ascii, nullptr);
  EXPECT_EQ(non_ascii->opcode, U'\u00E4');

  auto channel = parse("Z8@D@C@E@@@B@A@@@@");
  ASSERT_FALSE(channel.has_value());
  const auto* malformed = std::get_if<protocol_error::Malformed>(&channel.error());
  ASSERT_NE(malformed, nullptr);
  EXPECT_EQ(malformed->opcode, 'Z');
}

// ---- commands ---------------------------------------------------------------

TEST(ProtocolCommands, WritesChannelAndWatchdogLines) {
  auto line = cmd_write_channel(2, kBlink);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "z2@D@C@E@@@B@A@@@@");

  // Covers the top of each range: 255 becomes "OO" and 128 becomes "H@", so both halves of a byte
  // are seen to be in the right order.
  const Channel highest{Func::Cross, 255, {255, TimeBase::H}, {0, TimeBase::Min}, 128};
  line = cmd_write_channel(7, highest);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "z7@HOOOO@C@@@B@@H@");

  EXPECT_EQ(cmd_write_watchdog({50, 1}), "dCB@A");
  // Both bytes are written even when they are zero, although parse would accept the second one
  // missing.
  EXPECT_EQ(cmd_write_watchdog({0, 0}), "d@@@@");
  EXPECT_EQ(cmd_write_watchdog({255, 128}), "dOOH@");
}

TEST(ProtocolCommands, RefusesAChannelIndexOfEightOrMore) {
  // 8 is the first index past the end. 100 shows that the message carries the whole number, even
  // though a line has room for one digit only.
  for (std::size_t index : {std::size_t{8}, std::size_t{9}, std::size_t{100}}) {
    auto line = cmd_write_channel(index, kBlink);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(message(line.error()),
              "invalid channel index " + std::to_string(index) + ", expected 0..7");
  }
}

// Every function and time base survives the trip through the wire form: what
// the tool writes, the module reports back unchanged.
TEST(ProtocolCommands, ChannelLinesRoundTripThroughParse) {
  for (std::uint8_t f = 0; f <= 8; ++f) {
    for (std::uint8_t b = 0; b <= 3; ++b) {
      // The values stay within a byte at the loop limits: 8 * 29 is 232 and 3 * 85 is 255. The
      // second time uses base 3 - b, which differs from b for each b from 0 to 3, so mixing up the
      // two bases would show. The dereferences rely on codes 0 to 8 and 0 to 3 all being known.
      const Channel channel{*func_from_code(f),
                            static_cast<std::uint8_t>(f * 29),
                            {static_cast<std::uint8_t>(b * 85), *time_base_from_code(b)},
                            {static_cast<std::uint8_t>(255 - b), *time_base_from_code(3 - b)},
                            static_cast<std::uint8_t>(255 - f)};
      // f + b reaches 11, so the remainder keeps the index valid: 8 and 3 give channel 3.
      const std::size_t index = (f + b) % CHANNEL_COUNT;
      auto line = cmd_write_channel(index, channel);
      ASSERT_TRUE(line.has_value());
      // One letter, one index digit and eight bytes of two characters each.
      ASSERT_EQ(line->size(), 18u);
      // Only the letter differs between the command and the report, so replacing 'z' with 'Z'
      // gives the line the module would send back.
      auto parsed = parse("Z" + line->substr(1));
      ASSERT_TRUE(parsed.has_value()) << *line << ": " << message(parsed.error());
      EXPECT_TRUE(*parsed == Response(ChannelSetting{index, channel})) << *line;
    }
  }
}

// The module stores one byte per character: the line holds those bytes, not
// the UTF-8 of the name.
TEST(ProtocolCommands, NameLineHoldsOneBytePerCharacter) {
  // A character up to code point 255 becomes the byte of that value: C3 BF is ÿ and goes out as
  // FF. "~ twenty characters~" is exactly 20 long, the most that is accepted.
  const std::pair<std::string, std::string> cases[] = {
      {"", "n"},
      {"Pump 2", "nPump 2"},
      {"\xC3\x9C"
       "bung",
       "n\xDC"
       "bung"},
      {"\xC3\xBF\xC2\xA0", "n\xFF\xA0"},
      {"~ twenty characters~", "n~ twenty characters~"},
      {"\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C"
       "\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C",
       "n" + std::string(20, '\xDC')},  // the limit counts characters, not UTF-8 bytes
  };
  for (const auto& [name, bytes] : cases) {
    auto line = cmd_write_name(name);
    ASSERT_TRUE(line.has_value()) << name << ": " << message(line.error());
    EXPECT_EQ(*line, bytes) << name;
  }
}

TEST(ProtocolCommands, RefusesNamesTheModuleCannotTake) {
  // The euro sign and the emoji lie above code point 255 and so have no single-byte form. In the
  // messages the name is quoted with its CR escaped, while printable characters stay as they are.
  const FailureCase cases[] = {
      {"a\rb", R"(module name "a\rb" contains a CR)"},
      {"\r", R"(module name "\r" contains a CR)"},
      // The CR is checked first.
      {"\xE2\x82\xAC\r", "module name \"\xE2\x82\xAC\\r\" contains a CR"},
      {"5 \xE2\x82\xAC",
       "module name \"5 \xE2\x82\xAC\" contains '\xE2\x82\xAC', which the module cannot store"},
      {"\xC3\xBC\xF0\x9F\x98\x80",
       "module name \"\xC3\xBC\xF0\x9F\x98\x80\" contains '\xF0\x9F\x98\x80', which the module "
       "cannot store"},
  };
  for (const auto& c : cases) {
    auto line = cmd_write_name(c.line);
    ASSERT_FALSE(line.has_value()) << c.line;
    EXPECT_EQ(message(line.error()), c.message) << c.line;
  }

  auto cr = cmd_write_name("a\rb");
  ASSERT_FALSE(cr.has_value());
  const auto* contains_cr = std::get_if<protocol_error::NameContainsCr>(&cr.error());
  ASSERT_NE(contains_cr, nullptr);
  // The error keeps the raw name; escaping happens only when the message is built.
  EXPECT_EQ(contains_cr->name, "a\rb");

  // Not UTF-8 at all: refused as well, never sent half-converted.
  auto broken = cmd_write_name("ab\xC3");
  ASSERT_FALSE(broken.has_value());
  const auto* not_encodable = std::get_if<protocol_error::NameNotEncodable>(&broken.error());
  ASSERT_NE(not_encodable, nullptr);
  // A lone C3 starts a two-byte character that never ends, so there is no real character to name
  // and the replacement character stands in for it.
  EXPECT_EQ(not_encodable->character, U'\uFFFD');
}

// Control characters would end the line (LF), stop the module's own output
// (XOFF) or show as garbage; the first one the module cannot keep is named,
// whatever comes after it.
TEST(ProtocolCommands, RefusesControlCharactersAndOverlongNames) {
  // The last two rows hold the same two bad characters in opposite order, which shows that
  // position decides and not the kind of character. U+0085 is refused although it would fit into
  // one byte.
  const std::pair<std::string, char32_t> unstorable[] = {
      {std::string("a\0b", 3), U'\0'},
      {"a\nb", U'\n'},
      {"a\x11"
       "b",
       U'\x11'},
      {"a\x13"
       "b",
       U'\x13'},
      {"tab\there", U'\t'},
      {"del\x7F", U'\x7F'},
      {"c1 \xC2\x85", U'\x85'},
      {"a\xE2\x80\x93\x13", U'\u2013'},
      {"a\x13\xE2\x80\x93", U'\x13'},
  };
  for (const auto& [name, character] : unstorable) {
    auto line = cmd_write_name(name);
    ASSERT_FALSE(line.has_value()) << name;
    const auto* e = std::get_if<protocol_error::NameNotEncodable>(&line.error());
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(static_cast<std::uint32_t>(e->character), static_cast<std::uint32_t>(character))
        << name;
  }
  EXPECT_EQ(message(cmd_write_name("a\x13"
                                   "b")
                        .error()),
            R"(module name "a\u{13}b" contains '\u{13}', which the module cannot store)");

  // 21 is the first length over the limit. With a million characters the error must still report
  // the full count, not one cut off near the limit.
  for (const std::size_t length : {std::size_t{21}, std::size_t{1'000'000}}) {
    auto line = cmd_write_name(std::string(length, 'a'));
    ASSERT_FALSE(line.has_value());
    const auto* e = std::get_if<protocol_error::NameTooLong>(&line.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->length, length);
    EXPECT_EQ(e->limit, 20u);
  }
  EXPECT_EQ(message(cmd_write_name(std::string(21, 'a')).error()),
            "module name has 21 characters, the module keeps at most 20");
}

TEST(ProtocolCommands, TheNearestStorableNameIsOneTheModuleTakes) {
  struct Case {
    std::string_view name;
    std::string_view nearest;
  };
  // Typographic dashes, quotes and ellipses turn into plain ASCII and a tab into a space; other
  // control characters, characters with no replacement and broken UTF-8 are dropped. The cut to 20
  // characters comes after the replacement: 17 digits and "…" give exactly 20, while 18 digits
  // would give 21 and so lose one dot.
  for (const Case c : {
           Case{"Pumpe 2", "Pumpe 2"},
           Case{"Übung ß", "Übung ß"},
           Case{"Halle 3 \u2013 Nord", "Halle 3 - Nord"},
           Case{"\u201CLinks\u201D \u2018A\u2019", "\"Links\" 'A'"},
           Case{"Warte\u2026", "Warte..."},
           Case{"a\tb", "a b"},
           Case{"a\x13"
                "b\x11"
                "c\nd\re",
                "abcde"},
           Case{"Pump\u0142 \U0001F600", "Pump "},
           Case{"ab\xC3", "ab"},
           Case{"12345678901234567\u2026", "12345678901234567..."},
           Case{"123456789012345678\u2026", "123456789012345678.."},
           Case{"Ääääääääääääääääääääää", "Ääääääääääääääääääää"},
       }) {
    const std::string nearest = nearest_storable_name(c.name);
    EXPECT_EQ(nearest, c.nearest) << c.name;
    // Feeding the result back ties the two functions together: if cmd_write_name gets stricter,
    // nearest_storable_name has to follow.
    EXPECT_TRUE(cmd_write_name(nearest).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace orlan
