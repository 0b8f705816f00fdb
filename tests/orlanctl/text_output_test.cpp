#include "orlanctl/text_output.hpp"

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orlan::cli {
namespace {

using json::Json;

TEST(TextOutputTest, BitsGoFromTheFirstInputToTheLast) {
  EXPECT_EQ(bit_string(0x00), "00000000");
  EXPECT_EQ(bit_string(0x01), "10000000");
  EXPECT_EQ(bit_string(0x05), "10100000");
  EXPECT_EQ(bit_string(0x80), "00000001");
}

TEST(TextOutputTest, ProgressBar) {
  EXPECT_EQ(progress_bar(0, 40, 10), "[----------]  0/40");
  EXPECT_EQ(progress_bar(12, 40, 10), "[###-------] 12/40");
  EXPECT_EQ(progress_bar(40, 40, 10), "[##########] 40/40");
}

TEST(TextOutputTest, LinesFromTheModuleCannotDriveTheTerminal) {
  struct Case {
    std::string line;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"UAR8IO", "UAR8IO"},
      // what the core makes of the bytes 0xE4 and 0xB0: Latin-1 letters stay
      {"NK\u00E4lte \u00B0C", "NK\u00E4lte \u00B0C"},
      // ESC [ 2 J clears the screen, BEL rings, DEL and C1's CSI (the byte 0x9B)
      {"N\x1b[2J\x07x\x7f\xc2\x9b" "1m", "N\\u{1b}[2J\\u{7}x\\u{7f}\\u{9b}1m"},
      {std::string("a\tb\0c", 5), "a\\tb\\0c"},
      // the backslash itself, or the escapes above could be forged
      {"N\\u{1b}", "N\\\\u{1b}"},
      // not UTF-8 (the core never sends it, but a raw 0x9B must not pass)
      {"a\x9b\xc0\x80" "b", "a\uFFFD\uFFFD\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.line), c.shown) << c.shown;
}

TEST(TextOutputTest, TablesShowADashForWhatIsUnknown) {
  const Json ports = Json::parse(
      R"([{"name": "/dev/ttyUSB0", "description": "FT232R"},)"
      R"( {"name": "/dev/ttyS0", "description": null}])");
  EXPECT_EQ(ports_table(ports),
            "NAME          DESCRIPTION\n"
            "/dev/ttyUSB0  FT232R\n"
            "/dev/ttyS0    -\n");

  // 2024-01-02 03:04:05 UTC is 04:04:05 in Berlin.
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  const Json entries = Json::parse(
      R"([{"name": "Pump 1", "saved_at_ms": 1704164645000},)"
      R"( {"name": "old", "saved_at_ms": null}])");
  EXPECT_EQ(configs_table(entries),
            "NAME    SAVED\n"
            "Pump 1  2024-01-02 04:04:05\n"
            "old     -\n");
}

TEST(TextOutputTest, ErrorSentences) {
  EXPECT_EQ(error_sentence(Json::parse(R"({"code": "not_connected", "message": "not connected"})")),
            "not connected [not_connected]");
  const std::string bridge_text =
      "invalid args `name` for command `load_config`: missing required key";
  EXPECT_EQ(error_sentence(Json(bridge_text)), bridge_text);
}

}  // namespace
}  // namespace orlan::cli
