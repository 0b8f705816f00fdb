/*
 * Checks the simulator's command line and the escaping of its log. parse_options turns arguments
 * into an Options value or into an error text that names the first mistake, and the tests go from
 * the defaults through a full command line to repeated and faulty options. The last test feeds
 * escape_for_log with valid and broken UTF-8.
 */
#include "sim/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/text_escape.hpp"

namespace orlan::sim {
namespace {

using namespace std::chrono_literals;

// Taking a vector lets a test pass a braced list of literals, which outlive the views made from
// them.
std::expected<Options, std::string> parse(std::vector<std::string_view> args) {
  return parse_options(args);
}

TEST(Options, DefaultsDescribeTheBenchModule) {
  auto opts = parse({});
  ASSERT_TRUE(opts);
  // Compares with a default-constructed ModuleConfig, so a default changed in that struct needs no
  // change here, but a parser that sets a different one fails.
  EXPECT_EQ(opts->module, ModuleConfig{});
  EXPECT_FALSE(opts->link || opts->control || opts->log || opts->record_file || opts->unplug_after);
}

TEST(Options, EveryOptionReachesItsSetting) {
  // Numbers are given in decimal and in hex. The empty string after --name is a value, not a
  // missing one, and flags such as --watchdog-p stand directly before another option, so a flag
  // that swallowed the next argument would show up below.
  auto opts = parse({"--link",
                     "/tmp/ttySIM",
                     "--control",
                     "/tmp/ctl",
                     "--log",
                     "/tmp/log",
                     "--record-file",
                     "/tmp/rec",
                     "--unplug-after-ms",
                     "900",
                     "--model",
                     "OM8",
                     "--suffix",
                     "X",
                     "--firmware",
                     "3.0",
                     "--serial",
                     "1,2,3,4,5,0xFF",
                     "--serial-record-ends",
                     "40,154",
                     "--name",
                     "",
                     "--watchdog",
                     "0,0x80",
                     "--watchdog-p",
                     "--flash-clears-settings",
                     "--start-in-bootloader",
                     "--keep-name",
                     "--inputs",
                     "0x12",
                     "--tick-ms",
                     "0",
                     "--reboot-ms",
                     "20",
                     "--boot-window-ms",
                     "400",
                     "--line-idle-ms",
                     "0",
                     "--boot-never-answer",
                     "--boot-reply-on",
                     "7=0x15",
                     "--boot-reply-on",
                     "2=231",
                     "--boot-silent-on",
                     "3"});
  // Must stop the test on failure, since reading the settings through opts is undefined when it
  // holds an error. The error text is only fetched in that case.
  ASSERT_TRUE(opts) << opts.error();
  EXPECT_EQ(opts->link, "/tmp/ttySIM");
  EXPECT_EQ(opts->control, "/tmp/ctl");
  EXPECT_EQ(opts->log, "/tmp/log");
  EXPECT_EQ(opts->record_file, "/tmp/rec");
  EXPECT_EQ(opts->unplug_after, 900ms);
  const ModuleConfig& m = opts->module;
  EXPECT_EQ(m.model, "OM8");
  EXPECT_EQ(m.suffix, 'X');
  EXPECT_EQ(m.firmware, "3.0");
  EXPECT_EQ(m.serial, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 255}));
  EXPECT_EQ(m.serial_record_ends, (std::array<std::uint8_t, 2>{40, 154}));
  EXPECT_EQ(m.name, "");
  EXPECT_EQ(m.watchdog, (Watchdog{0, 0x80}));
  EXPECT_TRUE(m.watchdog_p);
  EXPECT_TRUE(m.flash_clears_settings);
  EXPECT_TRUE(m.start_in_bootloader);
  EXPECT_TRUE(m.keep_name);
  EXPECT_EQ(m.inputs, 0x12);
  EXPECT_EQ(m.tick, 0ms);
  EXPECT_EQ(m.reboot, 20ms);
  EXPECT_EQ(m.boot_window, 400ms);
  EXPECT_EQ(m.line_idle, 0ms);
  EXPECT_TRUE(m.boot.never_answer);
  // Repeated --boot-reply-on options add up instead of replacing each other: 7=0x15 and 2=231 are
  // both kept, with 231 stored as 0xE7.
  EXPECT_EQ(m.boot.reply_on, (std::map<std::size_t, std::uint8_t>{{2, 0xE7}, {7, 0x15}}));
  EXPECT_EQ(m.boot.silent_on, (std::set<std::size_t>{3}));
}

TEST(Options, AnOptionGivenTwiceKeepsItsLastValue) {
  // The repeats are interleaved with another option, so the last value has to win even when the
  // two are not adjacent.
  auto opts = parse({"--link", "/tmp/a", "--tick-ms", "5", "--link", "/tmp/b", "--tick-ms", "7"});
  ASSERT_TRUE(opts) << opts.error();
  EXPECT_EQ(opts->link, "/tmp/b");
  EXPECT_EQ(opts->module.tick, 7ms);
}

TEST(Options, MistakesAreNamed) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  // Numbers past a byte are refused, not wrapped: 0x100 would otherwise become 0. Record numbers
  // count from 1, so 0 is an error. An argument with "=" is taken whole as the option's name,
  // which is why --watchdog-p=1 is unknown although --watchdog-p exists.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus", "1"}, "unknown option '--bogus'"},
      {{"ttyS0"}, "unexpected argument 'ttyS0'"},
      {{"--link"}, "--link: missing value"},
      {{"--model", "X"}, "--model: needs at least two characters"},
      {{"--suffix", "AB"}, "--suffix: needs exactly one character"},
      {{"--serial", "1,2,3,4,5"}, "--serial: expected six numbers 0..255 separated by commas"},
      {{"--serial", "1,2,3,4,5,256"}, "--serial: expected six numbers 0..255 separated by commas"},
      {{"--watchdog", "50"}, "--watchdog: expected TENTHS,OUTPUTS (each 0..255)"},
      {{"--tick-ms", "-5"}, "--tick-ms: expected milliseconds, got '-5'"},
      {{"--reboot-ms", "1s"}, "--reboot-ms: expected milliseconds, got '1s'"},
      {{"--boot-silent-on", "0"}, "--boot-silent-on: expected a record number from 1, got '0'"},
      {{"--boot-reply-on", "3"}, "--boot-reply-on: expected N=BYTE, got '3'"},
      {{"--boot-reply-on", "3=0x100"}, "--boot-reply-on: expected N=BYTE, got '3=0x100'"},
      {{"--watchdog-p=1"}, "unknown option '--watchdog-p=1'"},
      // the first mistake on the line is the one named
      {{"--bogus", "--model", "X"}, "unknown option '--bogus'"},
      {{"--model", "X", "--bogus"}, "--model: needs at least two characters"},
      {{"--suffix", "AB", "--link"}, "--suffix: needs exactly one character"},
  };
  for (const Case& c : cases) {
    auto opts = parse(c.args);
    // error() may only be called when there is no value, so a case that parses by mistake has to
    // end the test here.
    ASSERT_FALSE(opts) << c.error;
    EXPECT_EQ(opts.error(), c.error);
  }
}

TEST(LogEscape, KeepsValidUtf8AndEscapesTheRest) {
  struct Case {
    std::string bytes;
    std::string logged;
  };
  // The backslash is doubled so that a logged \x01 can only mean the byte 1, not four typed
  // characters. Broken sequences are escaped byte by byte and the valid text around them stays, as
  // in x\xC3. The literal with "che" is split because a hex escape takes every hex digit after it,
  // and the c would be read as part of \xBC.
  const Case cases[] = {
      {"Pump 2", "Pump 2"},
      {"a\\b", "a\\\\b"},
      {"\x01\x7F", "\\x01\\x7F"},
      {"K\xC3\xBC"
       "che \xE2\x82\xAC \xF0\x9F\x94\xA7",
       "K\xC3\xBC"
       "che \xE2\x82\xAC \xF0\x9F\x94\xA7"},
      {"\xEA\xEA", "\\xEA\\xEA"},
      {"\xE4", "\\xE4"},                    // Latin-1 byte on its own
      {"x\xC3", "x\\xC3"},                  // cut short
      {"\xC0\x80", "\\xC0\\x80"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(escape_for_log(c.bytes), c.logged) << c.logged;
}

}  // namespace
}  // namespace orlan::sim
