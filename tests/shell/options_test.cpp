/*
 * Runs word lists through parse_options and checks both sides of the std::expected it returns: the
 * Options on success, the exact error sentence on failure. The texts printed for help, version and
 * a usage error are checked as well. Tests assert which side is held before reading it, since
 * reading the wrong side of an expected is undefined.
 */
#include "shell/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlan::shell {
namespace {

// Taking the vector by value lets a test pass a braced list, which then lives as a named object
// for the whole parse_options call.
std::expected<Options, std::string> parse(std::vector<std::string> args) {
  return parse_options(args);
}

TEST(AppOptions, NoArgumentsOpenThePlainWindow) {
  auto options = parse({});
  // The streamed error() is evaluated just when the assertion fails, which is when an error
  // exists.
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options->extra_ports.empty());
  EXPECT_FALSE(options->automation || options->demo || options->developer_tools || options->help ||
               options->version);
}

TEST(AppOptions, EveryOptionReachesItsSetting) {
  // Covers both spellings of a value, the next word and "=", and a closing "--" with nothing after
  // it, which is accepted.
  auto options = parse({"--demo", "--extra-port", "/dev/pts/5", "--automation",
                        "--extra-port=/dev/ttyUSB1", "--devtools", "--"});
  ASSERT_TRUE(options) << options.error();
  // Repeated ports add up in the order given; the second does not replace the first.
  EXPECT_EQ(options->extra_ports, (std::vector<std::string>{"/dev/pts/5", "/dev/ttyUSB1"}));
  EXPECT_TRUE(options->demo);
  EXPECT_TRUE(options->automation);
  EXPECT_TRUE(options->developer_tools);
  EXPECT_FALSE(options->help || options->version);

  for (const char* version : {"--version", "-V"}) {
    auto asked = parse({"--demo", version});
    ASSERT_TRUE(asked) << version;
    EXPECT_TRUE(asked->version) << version;
  }
}

TEST(AppOptions, HelpAnswersWhateverElseIsOnTheLine) {
  // Help wins over an unknown option or stray word before it and over an option after it that
  // lacks its value.
  for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--bogus", "--help"}, {"stray", "-h", "--extra-port"}}) {
    auto options = parse(line);
    ASSERT_TRUE(options) << line.front();
    EXPECT_TRUE(options->help) << line.front();
  }
  // After "--" it is a word like any other, and the window takes none.
  EXPECT_EQ(parse({"--", "--help"}).error(), "unexpected argument '--help'");
}

TEST(AppOptions, AWrongLineSaysWhatIsWrongWithIt) {
  struct Case {
    std::vector<std::string> line;
    std::string error;
  };
  // A word starting with a dash is not taken as the path: "--extra-port --demo" reports a missing
  // path instead of a port named "--demo". An empty value after "=" gets its own wording, ending
  // in "got ''". For "--bogus=1" the message names the option without its value.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--demo", "pump.json"}, "unexpected argument 'pump.json'"},
      {{"--", "pump.json"}, "unexpected argument 'pump.json'"},
      {{"--extra-port"}, "--extra-port needs the path of a device"},
      {{"--extra-port", "--demo"}, "--extra-port needs the path of a device"},
      {{"--extra-port", "--"}, "--extra-port needs the path of a device"},
      {{"--extra-port="}, "--extra-port needs the path of a device, got ''"},
      {{"--demo=yes"}, "--demo takes no value"},
      {{"--version=2"}, "--version takes no value"},
      // the first word at fault is the one named
      {{"--bogus", "--extra-port"}, "unknown option --bogus"},
      {{"stray", "--demo=1"}, "unexpected argument 'stray'"},
      {{"--extra-port", "--demo", "--bogus"}, "--extra-port needs the path of a device"},
  };
  for (const auto& c : cases) {
    auto options = parse(c.line);
    ASSERT_FALSE(options) << c.line.front();
    EXPECT_EQ(options.error(), c.error);
  }
  EXPECT_EQ(usage_error_text("unknown option --bogus"),
            "orlan-config: unknown option --bogus\nTry 'orlan-config --help'.\n");
}

TEST(AppOptions, HelpListsEveryOptionTheParserTakes) {
  const std::string help = usage_text();
  for (const std::string option : {"--demo", "--extra-port PATH", "--automation", "--devtools",
                                   "-V, --version", "-h, --help"}) {
    // The two spaces before and the one after pin the whole entry, so a longer option that merely
    // begins with "--demo" would not match.
    EXPECT_NE(help.find("  " + option + " "), std::string::npos) << option;
  }
  EXPECT_TRUE(help.starts_with("Usage: orlan-config [OPTION...]\n"));
}

TEST(AppOptions, VersionIsTheOneThePackageCarries) {
  EXPECT_EQ(version_text(), std::string("orlan-config ") + ORLAN_PROJECT_VERSION + "\n");
}

}  // namespace
}  // namespace orlan::shell
