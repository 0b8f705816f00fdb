/*
 * Checks the JSON forms of the protocol types in both directions. to_json writes compact objects
 * with a fixed key order, and the read_ functions turn parsed JSON back into values or return an
 * error text. Reading has two stages: json::parse handles syntax and nesting depth, then the
 * reader checks types, ranges, and missing or repeated fields. Unknown keys are tolerated, but
 * known ones must appear exactly once. The numeric codes of functions and time bases are tested
 * here as well, since they must agree with the names used in JSON.
 */
#include "core/protocol/types.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/protocol/protocol.hpp"

namespace orlan {
namespace {

const Channel kExample{Func::Blink, 3, {5, TimeBase::Ms}, {2, TimeBase::S}, 2};
// Serves as the expected output and as input for reading, so its key order has to match what
// to_json writes.
const std::string kExampleText =
    R"({"func":"blink","inputs":3,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},)"
    R"("negate":2})";

std::expected<Channel, std::string> channel_from_text(std::string_view text) {
  auto value = json::parse(text);
  // The prefix keeps syntax errors apart from the reader's own: an expected text without it shows
  // that the document itself parsed.
  if (!value) return std::unexpected("not JSON: " + value.error());
  return read_channel(*value);
}

// ---- writing ----------------------------------------------------------------

TEST(Types, WritesTheJsonFormsWithKeysInOrder) {
  EXPECT_EQ(json::to_text(to_json(kExample)), kExampleText);
  EXPECT_EQ(json::to_text(to_json(Time{0, TimeBase::H})), R"({"value":0,"base":"h"})");
  EXPECT_EQ(json::to_text(to_json(Watchdog{50, 1})), R"({"timeout_tenths":50,"outputs":1})");
  EXPECT_EQ(json::to_text(to_json(Channel{})),
            R"({"func":"null","inputs":0,"t1":{"value":0,"base":"ms"},)"
            R"("t2":{"value":0,"base":"ms"},"negate":0})");

  Channels channels{};
  channels[7] = kExample;
  const std::string null_channel = json::to_text(to_json(Channel{}));
  std::string expected = "[";
  // Seven default channels fill the places before index 7, which shows that unset channels are
  // written in full and keep their positions.
  for (int i = 0; i < 7; ++i) expected += null_channel + ",";
  expected += kExampleText + "]";
  EXPECT_EQ(json::to_text(to_json(channels)), expected);
}

TEST(Types, ModuleInfoFromAnIdentityLineHasEmptyFirmwareSerialAndName) {
  auto parsed = parse("UXAB");
  ASSERT_TRUE(parsed.has_value());
  // A reference into parsed, which therefore has to outlive it; the copy below can be changed
  // freely.
  const auto& info = std::get<response::Identity>(*parsed).info;
  EXPECT_EQ(json::to_text(to_json(info)),
            R"({"model":"AB","suffix":"X","connector":"B","firmware":"",)"
            R"("serial":[0,0,0,0,0,0],"name":""})");

  ModuleInfo full = info;
  full.firmware = "1.07";
  full.serial = {0, 0, 1, 35, 69, 103};
  full.name = "Pump 2";
  EXPECT_EQ(json::to_text(to_json(full)),
            R"({"model":"AB","suffix":"X","connector":"B","firmware":"1.07",)"
            R"("serial":[0,0,1,35,69,103],"name":"Pump 2"})");
}

// ---- codes and names --------------------------------------------------------

TEST(Types, FuncAndTimeBaseCodesAndNamesMatch) {
  // The position in the array is the wire code, so blink at index 4 corresponds to @D in a channel
  // line. Reordering the entries would change what is tested.
  const std::string_view funcs[] = {"null",   "direct", "anzug", "abfall", "blink",
                                    "period", "puls",   "puls0", "cross"};
  for (std::uint8_t c = 0; c < std::size(funcs); ++c) {
    auto f = func_from_code(c);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(code(*f), c);
    EXPECT_EQ(json::to_text(to_json(*f)), "\"" + std::string(funcs[c]) + "\"");
    // Reading back closes the loop from code to value to name. For code 0 the name is the string
    // "null", which is not the JSON value null; the latter is refused further down.
    EXPECT_EQ(read_func(to_json(*f)), *f);
  }
  // 9 is the first code past the last function, and 255 is the largest a byte can carry.
  EXPECT_FALSE(func_from_code(9).has_value());
  EXPECT_FALSE(func_from_code(255).has_value());

  const std::string_view bases[] = {"ms", "s", "min", "h"};
  for (std::uint8_t c = 0; c < std::size(bases); ++c) {
    auto b = time_base_from_code(c);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(code(*b), c);
    EXPECT_EQ(json::to_text(to_json(*b)), "\"" + std::string(bases[c]) + "\"");
    EXPECT_EQ(read_time_base(to_json(*b)), *b);
  }
  EXPECT_FALSE(time_base_from_code(4).has_value());
}

// ---- strict reading ---------------------------------------------------------

TEST(Types, ReadsChannelsLeniently) {
  // Written and read back unchanged, including the "null" function.
  EXPECT_EQ(channel_from_text(kExampleText), kExample);
  // Puts the limits 0 and 255 next to the function named "null", which must not be mistaken for an
  // absent value.
  const Channel edge{Func::Null, 0, {0, TimeBase::H}, {255, TimeBase::Min}, 255};
  EXPECT_EQ(read_channel(to_json(edge)), edge);

  // Key order does not matter; unknown keys are dropped, even when repeated.
  EXPECT_EQ(channel_from_text(R"({"negate":2,"t2":{"base":"s","value":2},"comment":"x",)"
                              R"("t1":{"value":5,"base":"ms","unit":1},"inputs":3,)"
                              R"("func":"blink","comment":"y"})"),
            kExample);
}

struct Refusal {
  std::string text;
  std::string error;
};

TEST(Types, RefusesChannelsWithTheReadersText) {
  // The tail shared by both function errors; the names stand in code order.
  const std::string funcs =
      "expected one of `null`, `direct`, `anzug`, `abfall`, `blink`, `period`, `puls`, "
      "`puls0`, `cross`";
  // Values are not converted: "3", true and 1.5 are refused where a byte is expected, and names
  // are case-sensitive. A whole number outside 0 to 255 is an invalid value, while another JSON
  // type is an invalid type. Errors inside t1 or t2 name only the inner field, so a missing base
  // does not tell which time it belongs to. The duplicate-field texts carry no "not JSON" prefix,
  // so repeated keys must survive parsing for the reader to find them.
  const Refusal cases[] = {
      {R"({"func":null,"inputs":3,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},"negate":2})",
       "invalid type: null, " + funcs},
      {R"({"func":"Blink","inputs":3,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},"negate":2})",
       "unknown variant `Blink`, " + funcs},
      {R"({"func":"blink","inputs":3,"t1":{"value":256,"base":"s"},"t2":{"value":2,"base":"s"},"negate":2})",
       "invalid value: integer `256`, expected u8"},
      {R"({"func":"blink","inputs":3,"t1":{"value":1.5,"base":"s"},"t2":{"value":2,"base":"s"},"negate":2})",
       "invalid type: floating point `1.5`, expected u8"},
      {R"({"func":"blink","inputs":-1,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},"negate":2})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"func":"blink","inputs":"3","t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},"negate":2})",
       R"(invalid type: string "3", expected u8)"},
      {R"({"func":"blink","inputs":3,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},"negate":true})",
       "invalid type: boolean `true`, expected u8"},
      {R"({"func":"blink","inputs":3,"t1":{"value":5,"base":"MS"},"t2":{"value":2,"base":"s"},"negate":2})",
       "unknown variant `MS`, expected one of `ms`, `s`, `min`, `h`"},
      {R"({"func":"blink","inputs":3,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"}})",
       "missing field `negate`"},
      {R"({"func":"blink","inputs":3,"t1":{"value":5},"t2":{"value":2,"base":"s"},"negate":2})",
       "missing field `base`"},
      {R"({"func":"blink","inputs":3,"inputs":4,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"base":"s"},"negate":2})",
       "duplicate field `inputs`"},
      {R"({"func":"blink","inputs":3,"t1":{"value":5,"base":"ms"},"t2":{"value":2,"value":2,"base":"s"},"negate":2})",
       "duplicate field `value`"},
      {R"({"func":"blink","inputs":3,"t1":"5ms","t2":{"value":2,"base":"s"},"negate":2})",
       R"(invalid type: string "5ms", expected struct Time)"},
      {"[]", "invalid type: sequence, expected struct Channel"},
  };
  for (const auto& c : cases) {
    auto channel = channel_from_text(c.text);
    ASSERT_FALSE(channel.has_value()) << c.text;
    EXPECT_EQ(channel.error(), c.error) << c.text;
  }
}

// Nothing legitimate nests deeply; a hostile document must not get far
// enough to overflow the stack of whoever copies or writes it.
TEST(Types, JsonReaderRefusesDeepNesting) {
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  EXPECT_TRUE(json::parse(nested(128)).has_value());
  EXPECT_EQ(json::parse(nested(129)).error(), "nesting deeper than 128 levels");
  // None of these brackets is closed, yet the depth is what gets reported: the limit applies on
  // the way down, before the end of the text is reached.
  EXPECT_EQ(json::parse(std::string(100000, '[')).error(), "nesting deeper than 128 levels");
}

TEST(Types, ReadsExactlyEightChannels) {
  auto array_of = [](std::size_t n) {
    json::Json a = json::Json::array();
    for (std::size_t i = 0; i < n; ++i) a.push_back(to_json(kExample));
    return a;
  };
  auto eight = read_channels(array_of(8));
  ASSERT_TRUE(eight.has_value()) << eight.error();
  // The last entry proves that the whole array was filled, not just its start.
  EXPECT_EQ((*eight)[7], kExample);

  EXPECT_EQ(read_channels(array_of(7)).error(), "invalid length 7, expected an array of length 8");
  EXPECT_EQ(read_channels(array_of(9)).error(), "invalid length 9, expected an array of length 8");
  EXPECT_EQ(read_channels(to_json(kExample)).error(),
            "invalid type: map, expected an array of length 8");

  auto bad_entry = array_of(8);
  // 300 is valid JSON but too large for a byte. The entry's error is passed on unchanged, without
  // the index 3.
  bad_entry[3]["negate"] = 300;
  EXPECT_EQ(read_channels(bad_entry).error(), "invalid value: integer `300`, expected u8");
}

TEST(Types, ReadsWatchdogsStrictly) {
  // An empty error text marks the one case that must succeed; its extra note key is ignored.
  const Refusal cases[] = {
      {R"({"timeout_tenths":50,"outputs":1,"note":""})", ""},
      {R"({"timeout_tenths":50})", "missing field `outputs`"},
      {R"({"timeout_tenths":256,"outputs":1})", "invalid value: integer `256`, expected u8"},
      {R"({"timeout_tenths":50,"outputs":1,"outputs":1})", "duplicate field `outputs`"},
      {"null", "invalid type: null, expected struct Watchdog"},
  };
  for (const auto& c : cases) {
    auto value = json::parse(c.text);
    // Parsing has to succeed even for the text with outputs twice, because refusing it is the job
    // of read_watchdog.
    ASSERT_TRUE(value.has_value()) << c.text;
    auto watchdog = read_watchdog(*value);
    if (c.error.empty()) {
      EXPECT_EQ(watchdog, (Watchdog{50, 1}));
    } else {
      ASSERT_FALSE(watchdog.has_value()) << c.text;
      EXPECT_EQ(watchdog.error(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace orlan
