/*
 * Checks how command lines become requests, and how wrong ones become a message and a help topic.
 * Most tests are tables: each row holds the arguments and the one result expected, parse() hands
 * the arguments to parse_command_line, and the result is compared as a whole, so a field set by
 * mistake fails as surely as one left out. line() names the row in a failure message. The
 * remaining tests check the help texts and the text printed for a usage error. The tests share no
 * state, so rows and tests can be added or reordered freely.
 */
#include "orlanctl/cli_args.hpp"

#include <ostream>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orlan::cli {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// UsageError; inside the unnamed namespace below it would not be found, and a failed comparison
// would not show the message and topic in this form.
void PrintTo(const UsageError& error, std::ostream* out) {
  *out << '"' << error.message << "\" for '" << error.topic << '\'';
}

namespace {

using namespace std::chrono_literals;

// Takes a vector so that a test can write the arguments as a braced list. The list is gone when
// this returns, but its views point at string literals, which stay valid. The program's own name
// is not part of the list: an empty one means that no verb was given.
std::expected<Request, UsageError> parse(std::vector<std::string_view> args) {
  return parse_command_line(args);
}

using Action = ConfigsRequest::Action;

// Builds the expected request for a configs line; what a caller leaves out keeps the default given
// here, and json keeps that of the struct. save and save_name are separate because --save may come
// without a name: "import --save p.json" gives save true and no save_name, while "--save Pump
// p.json" gives both.
ConfigsRequest configs(Action action, std::string name = {}, std::filesystem::path file = {},
                       bool save = false, std::optional<std::string> save_name = std::nullopt) {
  ConfigsRequest r;
  r.action = action;
  r.name = std::move(name);
  r.file = std::move(file);
  r.save = save;
  r.save_name = std::move(save_name);
  return r;
}

// Puts a space after each argument, the last one included, so a message can follow directly. An
// empty argument shows only as an extra space.
std::string line(const std::vector<std::string_view>& args) {
  std::string out;
  for (auto a : args) out += std::string(a) + ' ';
  return out;
}

// Each row must parse to exactly the request beside it, so the table also pins the defaults: a
// read without --timeout expects 3s, and a write without --reboot-timeout expects 10s.
TEST(CliArgsTest, ValidLines) {
  // Requests of which only a few fields matter are filled in by field name here, instead of
  // spelling out the fields between them in the table.
  InvokeRequest invoke_list;
  invoke_list.list = true;
  InvokeRequest save;
  save.command = "save_config";
  // The double braces make this a JSON object with the one key "name", not a list of two strings.
  save.args = {{"name", "x"}};
  save.port = "/dev/ttyUSB0";
  save.events = true;
  InvokeRequest flash;
  flash.command = "flash_firmware";
  flash.file = "fw.hex";
  ConfigsRequest list_json = configs(Action::List);
  list_json.json = true;

  struct Case {
    std::vector<std::string_view> args;
    // A variant over the requests of all verbs, so the kind of request is compared along with its
    // fields.
    Request expected;
  };
  // The requests are filled by position, and fields left out at the end keep their defaults. A new
  // field in the middle of a request would shift the values in these rows. To reach the wait of
  // 1500ms, the row with "--wait 1.5" has to give events, yes and no-backup as false first. Times
  // are kept in milliseconds, with 1 ms as the least: 0.25 becomes 250ms, and 1e-9 is raised to
  // 1ms rather than rounded down to no wait at all.
  const std::vector<Case> cases = {
      {{"--help"}, HelpRequest{}},
      {{"help", "write"}, HelpRequest{"write"}},
      {{"--version"}, VersionRequest{}},
      {{"-V"}, VersionRequest{}},
      {{"help"}, HelpRequest{}},
      {{"help", "configs"}, HelpRequest{"configs"}},
      // --help wins over anything else wrong on the line
      {{"read", "--bogus", "--help"}, HelpRequest{"read"}},
      {{"read", "--port", "a", "--timeout", "0", "--help"}, HelpRequest{"read"}},
      {{"read", "--help", "--port", "a", "--port", "b"}, HelpRequest{"read"}},
      {{"configs", "import", "-h"}, HelpRequest{"configs"}},
      {{"invoke", "--list"}, invoke_list},
      {{"invoke", "--events", "save_config", R"({"name": "x"})", "--port", "/dev/ttyUSB0"}, save},
      {{"invoke", "flash_firmware", "--file=fw.hex"}, flash},
      {{"ports", "--json"}, PortsRequest{true}},
      {{"ports", "--watch", "--json"}, PortsRequest{true, true}},
      {{"diagnose", "--port", "/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0"},
       DiagnoseRequest{"/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0", false}},
      {{"diagnose", "--json", "--port=/dev/x"}, DiagnoseRequest{"/dev/x", true}},
      {{"read", "--port", "/dev/x"}, ReadRequest{"/dev/x", 3s, false}},
      {{"read", "--port=/dev/x", "--timeout", "0.25"}, ReadRequest{"/dev/x", 250ms, false}},
      // the longest wait there is, and the shortest
      {{"read", "--port", "/dev/x", "--timeout=86400"}, ReadRequest{"/dev/x", 86400s, false}},
      {{"read", "--port", "/dev/x", "--timeout", "1e-9"}, ReadRequest{"/dev/x", 1ms, false}},
      {{"write", "a.json", "--port", "/dev/x", "--reboot-timeout", "4"},
       WriteRequest{"/dev/x", "a.json", 3s, 4s, false}},
      {{"write", "--dry-run", "a.json", "--json", "--port", "/dev/x"},
       WriteRequest{"/dev/x", "a.json", 3s, 10s, true, true, false}},
      // the ports in the order given
      {{"apply", "a.json", "--port", "/dev/b", "--port=/dev/a", "--yes"},
       ApplyRequest{{"/dev/b", "/dev/a"}, "a.json", true, false}},
      {{"apply", "--json", "--port", "/dev/x", "a.json"},
       ApplyRequest{{"/dev/x"}, "a.json", false, true}},
      // the serial as the journal writes it
      {{"replace", "--port", "/dev/x", "--old", "00000123456a", "--yes"},
       ReplaceRequest{"/dev/x", "00:00:01:23:45:6A", true, false}},
      {{"replace", "--old=00-00-01-23-45-67", "--json", "--port", "/dev/x"},
       ReplaceRequest{"/dev/x", "00:00:01:23:45:67", false, true}},
      {{"flash", "--port", "/dev/x", "fw.hex", "--events"}, FlashRequest{"/dev/x", "fw.hex", true}},
      {{"flash", "--port", "/dev/x", "--yes", "--no-backup", "fw.hex"},
       FlashRequest{"/dev/x", "fw.hex", false, true, true}},
      {{"flash", "--port", "/dev/x", "--wait", "1.5", "fw.hex"},
       FlashRequest{"/dev/x", "fw.hex", false, false, false, 1500ms}},
      {{"flash", "--json", "--port", "/dev/x", "fw.hex"},
       FlashRequest{"/dev/x", "fw.hex", false, false, false, kDefaultBootloaderWait, true}},
      {{"monitor", "--port", "/dev/x"}, MonitorRequest{"/dev/x", false}},
      {{"configs", "list", "--json"}, list_json},
      {{"configs", "show", "Pump 1"}, configs(Action::Show, "Pump 1")},
      {{"configs", "save", "P", "p.json"}, configs(Action::Save, "P", "p.json")},
      {{"configs", "export", "P", "out.json"}, configs(Action::Export, "P", "out.json")},
      {{"configs", "delete", "--", "-odd"}, configs(Action::Delete, "-odd")},
      // --save takes a name only when the file is given as well
      {{"configs", "import", "p.json"}, configs(Action::Import, "", "p.json")},
      {{"configs", "import", "--save", "p.json"}, configs(Action::Import, "", "p.json", true)},
      {{"configs", "import", "p.json", "--save"}, configs(Action::Import, "", "p.json", true)},
      {{"configs", "import", "--save", "Pump", "p.json"},
       configs(Action::Import, "", "p.json", true, "Pump")},
      {{"configs", "import-legacy", "old.cfg", "--save=Old"},
       configs(Action::ImportLegacy, "", "old.cfg", true, "Old")},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.args);
    // ASSERT ends the test at the first line refused, because the next check reads the request out
    // of the result.
    ASSERT_TRUE(parsed.has_value()) << line(c.args) << ": " << parsed.error().message;
    EXPECT_TRUE(*parsed == c.expected) << line(c.args);
  }
}

// Checks the exact message and the topic, which decides the help page the user is sent to. The
// topic is the verb once one is recognised, and empty before that: "frobnicate" has none, "read"
// without a port has "read".
TEST(CliArgsTest, UsageErrors) {
  struct Case {
    std::vector<std::string_view> args;
    UsageError expected;
  };
  // One error is reported for a line, so a row with several mistakes also fixes which comes first:
  // "read --prot a" lacks its --port too, but the unknown option is named. Numbers are judged by
  // their size even beyond the range of a double: 1e-400 counts as not above 0, while 1e308 and
  // 1e400 both count as too large. An empty port has two messages: "--port=" is an option without
  // a value, whereas a separate empty argument is a value that names no port.
  const std::vector<Case> cases = {
      {{}, {"no verb given", ""}},
      {{"frobnicate"}, {"unknown verb 'frobnicate'", ""}},
      {{"--verbose"}, {"unknown option --verbose", ""}},
      {{"invoke", "reboot"},
       {"unknown command 'reboot'; 'orlanctl invoke --list' lists the commands", "invoke"}},
      {{"invoke", "List_ports"},
       {"unknown command 'List_ports'; 'orlanctl invoke --list' lists the commands", "invoke"}},
      {{"invoke"}, {"missing COMMAND", "invoke"}},
      {{"invoke", "load_config", "[1]"},
       {R"(JSON-ARGS must be a JSON object, for example '{"name": "Pump 1"}')", "invoke"}},
      {{"invoke", "ping", "{}", "extra"}, {"unexpected argument 'extra'", "invoke"}},
      {{"read"}, {"--port is required", "read"}},
      {{"read", "--port"}, {"--port needs a value", "read"}},
      {{"read", "--port", "a", "--port", "b"}, {"--port given more than once", "read"}},
      {{"read", "--port", "a", "--timeout", "0"},
       {"--timeout wants a number of seconds above 0, got '0'", "read"}},
      {{"read", "--port", "a", "--timeout", "3s"},
       {"--timeout wants a number of seconds above 0, got '3s'", "read"}},
      {{"read", "--port", "a", "--timeout", "nan"},
       {"--timeout wants a number of seconds above 0, got 'nan'", "read"}},
      {{"read", "--port", "a", "--timeout", "1e-400"},
       {"--timeout wants a number of seconds above 0, got '1e-400'", "read"}},
      {{"read", "--port", "a", "--timeout", "1e308"},
       {"--timeout is too large: at most 86400 seconds (a day), got '1e308'", "read"}},
      {{"write", "--port", "a", "--reboot-timeout", "1e400", "f.json"},
       {"--reboot-timeout is too large: at most 86400 seconds (a day), got '1e400'", "write"}},
      {{"read", "--port", "a", "--timeout", "1", "--timeout", "2"},
       {"--timeout given more than once", "read"}},
      {{"read", "--port", ""}, {"--port wants the name of a serial port, got ''", "read"}},
      {{"read", "--port="}, {"--port needs a value", "read"}},
      // a word nobody expected is named before what it leaves missing
      {{"read", "--prot", "a"}, {"unknown option --prot for 'read'", "read"}},
      {{"--verbose", "read"}, {"unknown option --verbose", ""}},
      {{"read", "--port", "a", "--json"}, {"unknown option --json for 'read'", "read"}},
      {{"ports", "--json=yes"}, {"--json takes no value", "ports"}},
      {{"ports", "--watch=1"}, {"--watch takes no value", "ports"}},
      {{"diagnose"}, {"--port is required", "diagnose"}},
      {{"diagnose", "--port", "a", "b"}, {"unexpected argument 'b'", "diagnose"}},
      {{"monitor", "--port", "a", "--events=no"}, {"--events takes no value", "monitor"}},
      {{"write", "--port", "a"}, {"missing FILE", "write"}},
      {{"apply", "a.json"}, {"--port is required", "apply"}},
      {{"replace", "--port", "a"}, {"--old is required", "replace"}},
      {{"replace", "--old", "00:00:01:23:45:67"}, {"--port is required", "replace"}},
      {{"replace", "--port", "a", "--old", "01:23:45:67"},
       {"--old wants 12 hex digits, as 00:00:01:23:45:67; got '01:23:45:67'", "replace"}},
      {{"replace", "--port", "a", "--old", "000001234567", "f.json"},
       {"unexpected argument 'f.json'", "replace"}},
      {{"apply", "--port", "a", "--port", "b"}, {"missing FILE", "apply"}},
      {{"apply", "--port", "a", "--port", "", "f.json"},
       {"--port wants the name of a serial port, got ''", "apply"}},
      {{"apply", "--port", "a", "--port", "b", "--port", "a", "f.json"},
       {"the port a is given twice; name each module once", "apply"}},
      {{"apply", "--port", "a", "f.json", "g.json"}, {"unexpected argument 'g.json'", "apply"}},
      {{"apply", "--port", "a", "--dry-run", "f.json"},
       {"unknown option --dry-run for 'apply'", "apply"}},
      {{"flash", "--port", "a", "--wait", "0", "a.hex"},
       {"--wait wants a number of seconds above 0, got '0'", "flash"}},
      {{"flash", "--port", "a", "a.hex", "b.hex"}, {"unexpected argument 'b.hex'", "flash"}},
      {{"flash", "--port", "a", "a.hex", "read"}, {"unexpected argument 'read'", "flash"}},
      {{"invoke", "--list", "ping"}, {"unexpected argument 'ping'", "invoke"}},
      {{"help", "frobnicate"},
       {"no help on 'frobnicate'; 'orlanctl --help' lists the verbs", "help"}},
      {{"configs"}, {"missing ACTION", "configs"}},
      {{"configs", "rename", "a", "b"}, {"unknown action 'rename'", "configs"}},
      {{"configs", "save"}, {"missing NAME and FILE", "configs"}},
      {{"configs", "save", "P"}, {"missing FILE", "configs"}},
      {{"configs", "import", "--save=Pump"}, {"missing FILE", "configs"}},
      {{"configs", "import", "p.json", "--save", "a", "--save", "b"},
       {"--save given more than once", "configs"}},
      {{"configs", "show", "P", "--save"}, {"--save is only for the imports", "configs"}},
      {{"configs", "show", "P", "--json"}, {"--json is only for 'configs list'", "configs"}},
      {{"configs", "list", "--bogus"}, {"unknown option --bogus for 'configs'", "configs"}},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.args);
    // error() may only be read when there is no value, so a line accepted by mistake has to end
    // the test here.
    ASSERT_FALSE(parsed.has_value()) << line(c.args);
    EXPECT_EQ(parsed.error(), c.expected) << line(c.args);
  }
}

TEST(CliArgsTest, InvalidJsonArgsSayWhy) {
  // "ping" is a known command, so the broken JSON is the only thing wrong with the line.
  auto parsed = parse({"invoke", "ping", "{x"});
  ASSERT_FALSE(parsed.has_value());
  // Only the start is compared; the rest is the JSON reader's own account of the fault and may
  // change with it.
  EXPECT_TRUE(parsed.error().message.starts_with("JSON-ARGS is not valid JSON: "))
      << parsed.error().message;
  EXPECT_EQ(parsed.error().topic, "invoke");
}

// The parser must neither refuse the line nor quietly settle on one of the two names. It passes on
// the arguments with the repetition still on record, so that the command can tell.
TEST(CliArgsTest, InvokeKeepsADuplicatedKeyForTheCommandToRefuse) {
  auto parsed = parse({"invoke", "load_preset", R"({"name": "a", "name": "b"})"});
  ASSERT_TRUE(parsed.has_value());
  // std::get throws if the line became another kind of request, which fails the test as well.
  EXPECT_TRUE(json::is_duplicated(std::get<InvokeRequest>(*parsed).args, "name"));
}

// Ties the two levels of help together: each verb listed here needs a page that opens with its own
// usage line, and an entry in the tool's page.
TEST(CliArgsTest, EveryVerbHasItsOwnHelp) {
  const std::string tool = help_text("");
  EXPECT_TRUE(tool.starts_with("Usage: orlanctl ")) << tool;
  // This list is kept by hand, so a new verb is not checked until it is added here.
  for (std::string_view verb : {"ports", "diagnose", "read", "write", "apply", "replace", "flash",
                                "monitor", "configs", "journal", "invoke", "help"}) {
    const std::string text = help_text(verb);
    EXPECT_TRUE(text.starts_with(fmt::format("Usage: orlanctl {} ", verb))) << text;
    // The line break, the two spaces before and the space after make this match an entry in the
    // list of verbs, not the same word in a sentence or at the start of a longer one.
    EXPECT_NE(tool.find(fmt::format("\n  {} ", verb)), std::string::npos)
        << verb << " is listed in the tool's help";
  }
  // An unknown topic falls back to the tool's page instead of an empty text. On the command line
  // "help frobnicate" does not get that far: the parser refuses it, as the table of usage errors
  // shows.
  EXPECT_EQ(help_text("frobnicate"), tool);
  // 'configs ACTION --help' shows the help of configs: every action, in full.
  const std::string configs = help_text("configs");
  for (std::string_view part : {"import-legacy", "--save [NAME]", "--json"}) {
    EXPECT_NE(configs.find(part), std::string::npos) << part << " in\n" << configs;
  }
}

// Covers both forms of the verb, listing and export, with the two filters they share. --json
// belongs to listing alone, and a FILE to export alone.
TEST(CliArgsTest, JournalLines) {
  using JournalAction = JournalRequest::Action;
  // Takes the fields in another order than the struct, with the two filters first and the rest
  // defaulted, so that a plain listing needs only those two. Empty braces stand for a filter that
  // was not given.
  const auto journal = [](std::optional<std::string> serial, std::optional<CivilTime> since,
                          bool json = false, JournalAction action = JournalAction::List,
                          std::filesystem::path file = {}) {
    return JournalRequest{action, std::move(serial), since, json, std::move(file)};
  };
  // The one form in which a serial is kept: capital letters and colons. The rows below reach it
  // from small letters, from bare digits and from dashes, so a filter matches however the serial
  // was typed.
  const std::string pump = "00:00:01:23:45:6A";
  struct Valid {
    std::vector<std::string_view> args;
    JournalRequest expected;
  };
  // A date alone means midnight, and seconds left out are 0: "2027-01-04T09:30" is 9, 30, 0. The
  // last flag of CivilTime is true only for the row with a Z. A space is taken in place of the T.
  // 2028 is a leap year, so its 29 February is accepted.
  const std::vector<Valid> valid = {
      {{"journal"}, journal({}, {})},
      {{"journal", "--json"}, journal({}, {}, true)},
      {{"journal", "--serial", "00:00:01:23:45:6a"}, journal(pump, {})},
      {{"journal", "--serial", "00000123456A"}, journal(pump, {})},
      {{"journal", "--serial", "00-00-01-23-45-6a"}, journal(pump, {})},
      {{"journal", "--since", "2027-01-04"}, journal({}, CivilTime{2027, 1, 4, 0, 0, 0, false})},
      {{"journal", "--since", "2027-01-04T09:30"}, journal({}, CivilTime{2027, 1, 4, 9, 30, 0})},
      {{"journal", "--since", "2027-01-04 09:30:15Z"},
       journal({}, CivilTime{2027, 1, 4, 9, 30, 15, true})},
      {{"journal", "--since", "2028-02-29"}, journal({}, CivilTime{2028, 2, 29})},
      {{"journal", "export", "out.csv"}, journal({}, {}, false, JournalAction::Export, "out.csv")},
      {{"journal", "export", "out.csv", "--serial", "00000123456a"},
       journal(pump, {}, false, JournalAction::Export, "out.csv")},
  };
  for (const auto& c : valid) {
    auto parsed = parse(c.args);
    ASSERT_TRUE(parsed.has_value()) << line(c.args) << parsed.error().message;
    // Comparing the JournalRequest itself, not the variant around it, needs std::get, which throws
    // when the line became another kind of request.
    EXPECT_EQ(std::get<JournalRequest>(*parsed), c.expected) << line(c.args);
  }

  // Holds no topic, because each of these errors belongs to "journal"; the loop below adds it.
  struct Invalid {
    std::vector<std::string_view> args;
    std::string message;
  };
  // The dates are checked against the calendar, not just for their shape: 2027-02-29 looks right,
  // but 2027 is no leap year, and the hour may not be 24. An hour without minutes is refused as
  // well. In the serials, one row is two digits short and the other has the right length but ends
  // in a G, which is no hex digit.
  const std::vector<Invalid> invalid = {
      {{"journal", "--serial", "00:00:01:23:45"},
       "--serial wants 12 hex digits, as 00:00:01:23:45:67; got '00:00:01:23:45'"},
      {{"journal", "--serial", "00:00:01:23:45:6G"},
       "--serial wants 12 hex digits, as 00:00:01:23:45:67; got '00:00:01:23:45:6G'"},
      {{"journal", "--since", "yesterday"},
       "--since wants a date as 2027-01-04 or 2027-01-04T09:30; got 'yesterday'"},
      {{"journal", "--since", "2027-02-29"},
       "--since wants a date as 2027-01-04 or 2027-01-04T09:30; got '2027-02-29'"},
      {{"journal", "--since", "2027-01-04T24:00"},
       "--since wants a date as 2027-01-04 or 2027-01-04T09:30; got '2027-01-04T24:00'"},
      {{"journal", "--since", "2027-01-04T09"},
       "--since wants a date as 2027-01-04 or 2027-01-04T09:30; got '2027-01-04T09'"},
      {{"journal", "export"}, "missing FILE"},
      {{"journal", "export", "a.csv", "--json"},
       "--json is only for listing ('journal' without export)"},
      {{"journal", "purge"}, "unexpected argument 'purge'"},
  };
  for (const auto& c : invalid) {
    auto parsed = parse(c.args);
    ASSERT_FALSE(parsed.has_value()) << line(c.args);
    // The outer parentheses keep the preprocessor from taking the comma inside the braces as the
    // start of another macro argument.
    EXPECT_EQ(parsed.error(), (UsageError{c.message, "journal"})) << line(c.args);
  }
}

// The topic goes into the command suggested on the second line. Without one, the word and its
// space are both left out, giving 'orlanctl --help' with a single space. The text ends with a line
// break, so it can be printed as it is.
TEST(CliArgsTest, UsageErrorTextPointsAtTheRightHelp) {
  EXPECT_EQ(usage_error_text({"--port is required", "read"}),
            "orlanctl: --port is required\nTry 'orlanctl read --help'.\n");
  EXPECT_EQ(usage_error_text({"no verb given", ""}),
            "orlanctl: no verb given\nTry 'orlanctl --help'.\n");
}

}  // namespace
}  // namespace orlan::cli
