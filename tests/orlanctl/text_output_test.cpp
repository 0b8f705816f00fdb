/*
 * Checks the functions that turn values and JSON records into the text a user reads on the
 * terminal. The tests call them directly with literal input and compare the resulting text, so no
 * module, port or child process is involved. Most of them walk through a table of cases and print
 * the expected text or the record when one fails. Two rules run through the tests: control
 * characters from outside are shown as escapes, and a missing value falls back to a dash, a
 * shorter sentence or the record's own message.
 */
#include "orlanctl/text_output.hpp"
#include "orlanctl/journal_output.hpp"

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orlan::cli {
namespace {

using json::Json;

// The lowest bit is printed first, the reverse of the usual binary notation, so that the first
// input stands on the left. 0x05 has bits 0 and 2 set and gives a 1 in the first and the third
// place.
TEST(TextOutputTest, BitsGoFromTheFirstInputToTheLast) {
  EXPECT_EQ(bit_string(0x00), "00000000");
  EXPECT_EQ(bit_string(0x01), "10000000");
  EXPECT_EQ(bit_string(0x05), "10100000");
  EXPECT_EQ(bit_string(0x80), "00000001");
}

// The filled part is the share of the width: 12 of 40 at width 10 gives 3 marks. The count is
// padded to the width of the total (" 0/40"), so the text keeps its length as the work goes on.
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
  // Some literals are split after a \x escape because C++ takes every hex digit that follows into
  // the escape: "\x9b" directly before "1m" would be read as \x9b1. The text with a NUL needs its
  // length given, or it would end there. In the last case each of the three bad bytes gets a
  // replacement character of its own.
  const std::vector<Case> cases = {
      {"UAR8IO", "UAR8IO"},
      // what the core makes of the bytes 0xE4 and 0xB0: Latin-1 letters stay
      {"NK\u00E4lte \u00B0C", "NK\u00E4lte \u00B0C"},
      // ESC [ 2 J clears the screen, BEL rings, DEL and C1's CSI (the byte 0x9B)
      {"N\x1b[2J\x07x\x7f\xc2\x9b"
       "1m",
       "N\\u{1b}[2J\\u{7}x\\u{7f}\\u{9b}1m"},
      {std::string("a\tb\0c", 5), "a\\tb\\0c"},
      // the backslash itself, or the escapes above could be forged
      {"N\\u{1b}", "N\\\\u{1b}"},
      // not UTF-8 (the core never sends it, but a raw 0x9B must not pass)
      {"a\x9b\xc0\x80"
       "b",
       "a\uFFFD\uFFFD\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.line), c.shown) << c.shown;
}

TEST(TextOutputTest, TablesShowADashForWhatIsUnknown) {
  // The three ports cover a serial number that is present, one that is null and one whose key is
  // absent. The serial number only adds to the description, so its absence leaves no dash; the
  // missing description does.
  const Json ports = Json::parse(
      R"([{"name": "/dev/ttyUSB0", "description": "FT232R", "serial_number": "A10K3XYZ"},)"
      R"( {"name": "/dev/ttyUSB1", "description": "CP2102\u001b[5m", "serial_number": null},)"
      R"( {"name": "/dev/ttyS0", "description": null}])");
  EXPECT_EQ(ports_table(ports),
            "NAME          DESCRIPTION\n"
            "/dev/ttyUSB0  FT232R (serial A10K3XYZ)\n"
            "/dev/ttyUSB1  CP2102\\u{1b}[5m\n"
            "/dev/ttyS0    -\n");

  // 2024-01-02 03:04:05 UTC is 04:04:05 in Berlin.
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // TZ belongs to the whole process and stays on Berlin after this test. The time of saving is in
  // milliseconds, and 1704164645000 is the UTC time named above. The entry with null stands for a
  // time that is not known.
  const Json entries = Json::parse(R"([{"name": "Pump 1", "saved_at_ms": 1704164645000},)"
                                   R"( {"name": "old", "saved_at_ms": null}])");
  // The column is as wide as its longest entry, here "Pump 1", plus two spaces. The heading and
  // the shorter name are padded to match.
  EXPECT_EQ(configs_table(entries),
            "NAME    SAVED\n"
            "Pump 1  2024-01-02 04:04:05\n"
            "old     -\n");
  // A configuration whose module name no module can store is listed with a note.
  const Json refused = Json::parse(
      R"([{"name": "Line 3", "saved_at_ms": null, "name_refused": {"code": "module_name_not_storable",)"
      R"( "message": "module name \"a\u0013b\" contains U+0013, which the module cannot store",)"
      R"( "values": {"name": "a\u0013b", "character": "\u0013", "code_point": 19}}}])");
  const std::string listed = configs_table(refused);
  // Only the beginning is compared: the table, the dash for the unknown time and the start of the
  // note. The explanation that follows the colon is left open here.
  EXPECT_TRUE(
      listed.starts_with("NAME    SAVED\nLine 3  -\nLine 3: a module cannot store its "
                         "module name: "))
      << listed;
}

TEST(TextOutputTest, DiagnosisShowsTheFixTheCommandAndTheFactsThatMatter) {
  // Builds a diagnosis around one fixed port. A null command stands for a problem with no command
  // to offer, and the text then has no indented line.
  const auto record = [](const char* problem, const char* fix, Json command, Json facts) {
    return Json{{"port", "/dev/ttyUSB0"},
                {"problem", problem},
                {"fix", fix},
                {"command", std::move(command)},
                {"facts", std::move(facts)}};
  };
  // The two flags differ on purpose: "listed_in_group" is about the group's member list,
  // "in_group" about the present login. Listed but not in the group is the state right after being
  // added, before the next login.
  const auto facts = [](Json holders, bool in_group, bool listed) {
    return Json{{"exists", true},     {"group", "dialout"},   {"mode", "0660"},
                {"user", "anna"},     {"in_group", in_group}, {"listed_in_group", listed},
                {"holders", holders}, {"vendor_id", "0403"},  {"product_id", "6001"}};
  };
  struct Case {
    Json diagnosis;
    std::string text;
  };
  // Which facts are shown depends on the problem. The group line appears for "no_permission" but
  // not for "in_use" or "none", although their facts name the group as well. Names of holding
  // programs are escaped like text from the module, as the one with an ESC in it shows.
  const std::vector<Case> cases = {
      {record("no_permission", "Only members of the group dialout may open /dev/ttyUSB0.",
              "sudo usermod -aG dialout \"$USER\"", facts(Json::array(), false, false)),
       "Only members of the group dialout may open /dev/ttyUSB0.\n"
       "    sudo usermod -aG dialout \"$USER\"\n"
       "  group: dialout (mode 0660); anna is not a member\n"},
      {record("no_permission", "Log out and back in.", nullptr, facts(Json::array(), false, true)),
       "Log out and back in.\n"
       "  group: dialout (mode 0660); anna is a member, but not yet in this login\n"},
      {record("in_use", "minicom (pid 4711) has /dev/ttyUSB0 open.", nullptr,
              facts(Json::parse(R"([{"pid": 4711, "name": "minicom"},)"
                                R"( {"pid": 80, "name": "x\u001b]0;"}])"),
                    true, true)),
       "minicom (pid 4711) has /dev/ttyUSB0 open.\n"
       "  held by: minicom (pid 4711), x\\u{1b}]0; (pid 80)\n"},
      // without holders in sight (another user's program) there is no such line
      {record("in_use", "Another program has /dev/ttyUSB0 open.", nullptr,
              facts(Json::array(), true, true)),
       "Another program has /dev/ttyUSB0 open.\n"},
      {record("missing", "/dev/ttyUSB0 is not there.", nullptr,
              Json{{"exists", false}, {"group", nullptr}, {"holders", Json::array()}}),
       "/dev/ttyUSB0 is not there.\n"},
      {record("none", "Nothing stands in the way of opening /dev/ttyUSB0.", nullptr,
              facts(Json::array(), true, true)),
       "Nothing stands in the way of opening /dev/ttyUSB0.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(diagnosis_text(c.diagnosis), c.text) << c.text;
}

TEST(TextOutputTest, ErrorSentences) {
  // An error arrives in one of two shapes: a record, shown as its message with the code in
  // brackets, or a plain string, shown unchanged.
  EXPECT_EQ(error_sentence(Json::parse(R"({"code": "not_connected", "message": "not connected"})")),
            "not connected [not_connected]");
  const std::string bridge_text =
      "invalid args `name` for command `load_config`: missing required key";
  EXPECT_EQ(error_sentence(Json(bridge_text)), bridge_text);
}

// Failures the user causes are said from the code and values, never from the
// message; a record without the values keeps its message.
TEST(TextOutputTest, UserCausedErrorsArePhrasedFromTheirValues) {
  // Where a sentence has to come from the values, the message is just "m", so falling back to it
  // would show at once. The records without values have a real message, since that is what must
  // appear. For "could_not_open" the reason decides: "in_use" is phrased anew, with or without a
  // known holder, while "no_permission" keeps the message.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"code": "module_name_not_storable", "message": "m",
           "values": {"character": "\u0013", "code_point": "U+0013", "kind": "control"}})",
       "the module cannot store the control character U+0013 in its name "
       "[module_name_not_storable]"},
      {R"({"code": "module_name_not_storable", "message": "m",
           "values": {"character": "\u2013", "code_point": "U+2013", "kind": "character"}})",
       "the module cannot store the character \"\u2013\" (U+2013) in its name "
       "[module_name_not_storable]"},
      {R"({"code": "module_name_too_long", "message": "m", "values": {"length": "21", "limit": "20"}})",
       "the module keeps at most 20 characters of its name; this one has 21 "
       "[module_name_too_long]"},
      {R"({"code": "legacy_content", "message": "m",
           "values": {"file": "x.cfg", "offset": "93", "path": "/t/x.cfg", "value": "9"}})",
       "/t/x.cfg is not a legacy .cfg file: byte 93 holds the unknown setting code 9 "
       "[legacy_content]"},
      {R"({"code": "store_full", "message": "m", "values": {"detail": "d", "path": "/c/a.json"}})",
       "the disk that holds the configuration folder is full [store_full]"},
      {R"({"code": "flash_bad_line", "message": "m", "values": {"line": "13", "rule": "cut_short"}})",
       "the HEX file cannot be flashed, line 13 is cut short: nothing was sent; the module was "
       "not touched and still runs its firmware [flash_bad_line]"},
      {R"({"code": "flash_bad_line", "message": "m", "values": {"line": "13", "rule": "not_hex"}})",
       "the HEX file cannot be flashed, not a hex digit in line 13: nothing was sent; the module "
       "was not touched and still runs its firmware [flash_bad_line]"},
      // A rule this program does not know yet still names the line.
      {R"({"code": "flash_bad_line", "message": "m", "values": {"line": "13", "rule": "new"}})",
       "the HEX file cannot be flashed, line 13 is not an Intel HEX record: nothing was sent; the "
       "module was not touched and still runs its firmware [flash_bad_line]"},
      {R"({"code": "module_name_too_long", "message": "too long"})",
       "too long [module_name_too_long]"},
      {R"({"code": "could_not_open", "message": "could not open /dev/x: busy",
           "values": {"detail": "busy", "port": "/dev/x", "reason": "in_use",
                      "holder": "orlanctl", "holder_pid": "4242"}})",
       "could not open /dev/x: it is in use by orlanctl (pid 4242) [could_not_open]"},
      {R"({"code": "could_not_open", "message": "could not open /dev/x: busy",
           "values": {"detail": "busy", "port": "/dev/x", "reason": "in_use"}})",
       "could not open /dev/x: it is in use by another program [could_not_open]"},
      {R"({"code": "could_not_open", "message": "could not open /dev/x: denied",
           "values": {"detail": "denied", "port": "/dev/x", "reason": "no_permission"}})",
       "could not open /dev/x: denied [could_not_open]"},
  };
  for (const auto& [record, sentence] : cases) {
    // The record is printed on failure, because several cases share a code and the sentence alone
    // would not show which values were given.
    EXPECT_EQ(error_sentence(Json::parse(record)), sentence) << record;
  }
}

}  // namespace
}  // namespace orlan::cli
