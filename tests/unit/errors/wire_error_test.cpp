/*
 * Pins how typed errors become the records sent to the interface. wire() turns an error variant
 * into a WireError with a code, a message and a map of string values, and to_json renders that
 * record. The first tests compare exact JSON or single fields for chosen errors, a later one maps
 * error numbers to codes, and the last walks the error variants to check their codes against
 * wire_codes() and a copy of that list in a file. A changed word, key or code therefore fails here
 * before a peer meets it.
 */
#include "core/errors/wire_error.hpp"

#include <cerrno>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

namespace orlan {
namespace {

std::string text_of(const WireError& error) { return json::to_text(to_json(error)); }

// The record wire() produced and the exact JSON text it must render to.
struct WireCase {
  WireError wire;
  std::string json;
};

// The records are a contract with the interface: code, message, and the
// values key only when there are values, ordered by key.
TEST(WireError, SerialAndFlashRecords) {
  const WireCase cases[] = {
      {wire(SerialError{serial_error::NotConnected{}}),
       R"({"code":"not_connected","message":"not connected"})"},
      {wire(SerialError{serial_error::AlreadyConnected{"/dev/ttyUSB0"}}),
       R"({"code":"already_connected","message":"already connected to /dev/ttyUSB0",)"
       R"("values":{"port":"/dev/ttyUSB0"}})"},
      {wire(SerialError{serial_error::CouldNotOpen{"/dev/ttyS9", "No such file or directory",
                                                   OpenFailure::Missing}}),
       R"({"code":"could_not_open","message":"could not open /dev/ttyS9: No such file or directory",)"
       R"("values":{"detail":"No such file or directory","port":"/dev/ttyS9","reason":"missing"}})"},
      {wire(SerialError{serial_error::ListPortsFailed{"no sysfs"}}),
       R"({"code":"list_ports_failed","message":"could not list ports: no sysfs",)"
       R"("values":{"detail":"no sysfs"}})"},
      {wire(SerialError{serial_error::WriteFailed{"EIO"}}),
       R"({"code":"write_failed","message":"write failed: EIO","values":{"detail":"EIO"}})"},

      {wire(FlashError{flash_error::NotConnected{}}),
       R"({"code":"not_connected","message":"not connected"})"},
      {wire(FlashError{flash_error::OpenFailed{"/dev/ttyUSB0", "busy"}}),
       R"({"code":"could_not_open","message":"could not open port: busy",)"
       R"("values":{"detail":"busy","port":"/dev/ttyUSB0","reason":"other"}})"},
      {wire(FlashError{flash_error::ReadFailed{"EIO"}}),
       R"({"code":"read_failed","message":"read failed: EIO","values":{"detail":"EIO"}})"},
      {wire(FlashError{flash_error::FileReadFailed{"gone"}}),
       R"({"code":"read_file_failed","message":"could not read hex file: gone",)"
       R"("values":{"detail":"gone"}})"},
      {wire(FlashError{flash_error::Cancelled{}}),
       R"({"code":"flash_cancelled","message":"cancelled by user"})"},
      {wire(FlashError{flash_error::EmptyFile{}}),
       R"({"code":"flash_empty_file","message":"hex file is empty"})"},
      {wire(FlashError{flash_error::MissingColon{3}}),
       R"({"code":"flash_bad_line","message":"missing colon on line 3",)"
       R"("values":{"line":"3","rule":"no_colon"}})"},
      {wire(FlashError{flash_error::EmptyLine{40}}),
       R"({"code":"flash_bad_line","message":"empty line 40",)"
       R"("values":{"line":"40","rule":"empty_line"}})"},
      {wire(FlashError{flash_error::Timeout{1234}}),
       R"({"code":"flash_timeout","message":"timeout waiting for response on line 1234",)"
       R"("values":{"line":"1234"}})"},
      {wire(FlashError{flash_error::UnexpectedResponse{7, 12}}),
       R"({"code":"flash_bad_response","message":"unexpected response 0x07 on line 12",)"
       R"("values":{"byte":"0x07","line":"12"}})"},
      {wire(FlashError{flash_error::UnexpectedResponse{10, 1}}),
       R"({"code":"flash_bad_response","message":"unexpected response 0x0A on line 1",)"
       R"("values":{"byte":"0x0A","line":"1"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.wire), c.json);
}

TEST(WireError, ConfigAndPresetRecordsQuoteNamesOnlyInTheMessage) {
  const WireCase cases[] = {
      {wire(ConfigError{config_error::EmptyName{}}),
       R"({"code":"config_empty_name","message":"config name is empty"})"},
      {wire(ConfigError{config_error::UnsafeName{"a/b"}}),
       R"({"code":"config_unsafe_name","message":"config name \"a/b\" contains forbidden characters",)"
       R"("values":{"name":"a/b"}})"},
      {wire(ConfigError{config_error::NotFound{"Pumpe K\xC3\xBC"
                                               "che"}}),
       "{\"code\":\"config_not_found\",\"message\":\"config \\\"Pumpe K\xC3\xBC"
       "che\\\" not found\",\"values\":{\"name\":\"Pumpe K\xC3\xBC"
       "che\"}}"},
      {wire(PresetError{"nope"}),
       R"({"code":"preset_not_found","message":"preset \"nope\" not found",)"
       R"("values":{"name":"nope"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.wire), c.json);

  // Quotes, backslashes and control characters are escaped inside the
  // quotes; the value stays the name as given.
  const std::string name = "say \"hi\"\\\x01\t\r\n";
  const WireError unsafe = wire(ConfigError{config_error::UnsafeName{name}});
  EXPECT_EQ(unsafe.message,
            R"(config name "say \"hi\"\\\u{1}\t\r\n" contains forbidden characters)");
  EXPECT_EQ(unsafe.values.at("name"), name);
  // An apostrophe needs no escape inside double quotes.
  EXPECT_EQ(wire(PresetError{"it's"}).message, R"(preset "it's" not found)");

  // A name that is not UTF-8 (a file name, say) shows U+FFFD for each bad
  // byte; an overlong "/" is not shown as a slash.
  const std::string not_utf8 =
      "a\xC0\xAF"
      "b\xFF";
  // Three marks for three bad bytes: 0xC0 and 0xAF count separately, then 0xFF after the "b".
  const std::string replaced =
      "a\xEF\xBF\xBD\xEF\xBF\xBD"
      "b\xEF\xBF\xBD";
  EXPECT_EQ(wire(ConfigError{config_error::NotFound{not_utf8}}).message,
            "config \"" + replaced + "\" not found");
  // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow, so each
  // becomes its own U+FFFD.
  EXPECT_EQ(wire(ConfigError{config_error::NotFound{"\xED\xA0\x80"}}).message,
            "config \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\" not found");
}

// Parse, Io and Serialise have no code of their own. The interface gets "internal" and the full
// text as its single value, so the path inside the message also reaches it through "detail".
TEST(WireError, InternalRecordsCarryTheWholeMessageAsDetail) {
  const ConfigError errors[] = {
      config_error::Parse{"/home/u/.config/x/configs/a.json", "syntax error at line 1"},
      config_error::Io{"/home/u/.config/x/configs/a.json", "Permission denied (os error 13)"},
      config_error::Serialise{"invalid UTF-8"},
  };
  for (const auto& e : errors) {
    const WireError w = wire(e);
    EXPECT_EQ(w.code, "internal");
    EXPECT_EQ(w.message, message(e));
    // Compares the whole map, so an extra key fails as well as a wrong text.
    EXPECT_EQ(w.values, (std::map<std::string, std::string>{{"detail", w.message}}));
  }
  EXPECT_EQ(
      text_of(wire(errors[0])),
      R"({"code":"internal","message":"could not parse /home/u/.config/x/configs/a.json: syntax error at line 1",)"
      R"("values":{"detail":"could not parse /home/u/.config/x/configs/a.json: syntax error at line 1"}})");
}

TEST(WireError, CommandErrorIsTransparentForSerialAndConfig) {
  const SerialError serial = serial_error::WriteFailed{"Input/output error (os error 5)"};
  // Wrapping must change nothing: the same error gives the same JSON whether or not it passes
  // through CommandError.
  EXPECT_EQ(text_of(wire(CommandError{serial})), text_of(wire(serial)));
  EXPECT_EQ(message(CommandError{serial}), message(serial));

  const ConfigError config = config_error::NotFound{"a"};
  EXPECT_EQ(text_of(wire(CommandError{config})), text_of(wire(config)));

  // 8 is the first index outside 0..7. Unlike serial and config errors, this protocol error is
  // reported as "internal", with its full message as detail.
  const ProtocolError protocol = protocol_error::InvalidChannelIndex{8};
  EXPECT_EQ(text_of(wire(CommandError{protocol})),
            R"({"code":"internal","message":"invalid channel index 8, expected 0..7",)"
            R"("values":{"detail":"invalid channel index 8, expected 0..7"}})");

  // Here the detail is the bare reason, without the "could not resolve config directory" prefix
  // that the message has.
  const CommandError dir = command_error::ConfigDir{"no home directory"};
  EXPECT_EQ(
      text_of(wire(dir)),
      R"({"code":"internal","message":"could not resolve config directory: no home directory",)"
      R"("values":{"detail":"no home directory"}})");
}

// Failures the user causes carry their own code and the facts as values,
// while the message stays the one peers already read.
TEST(WireError, UserCausedRecordsHaveTheirOwnCodesAndValues) {
  using Values = std::map<std::string, std::string>;
  // Compares the record's fields one by one instead of its JSON, so a failure shows which part
  // differs.
  struct Case {
    WireError wire;
    std::string code;
    std::string message;
    Values values;
  };
  const std::string dir = "/home/u/.config/x/configs";
  const Case cases[] = {
      {wire(ConfigError{
           config_error::StoreFull{dir + "/a.json", "No space left on device (os error 28)"}}),
       "store_full",
       "io error on " + dir + "/a.json: No space left on device (os error 28)",
       {{"detail", "No space left on device (os error 28)"}, {"path", dir + "/a.json"}}},
      {wire(ConfigError{config_error::StoreReadOnly{dir, "Read-only file system (os error 30)"}}),
       "store_read_only",
       "io error on " + dir + ": Read-only file system (os error 30)",
       {{"detail", "Read-only file system (os error 30)"}, {"path", dir}}},
      {wire(ConfigError{config_error::NameTooLong{dir + "/P.json",
                                                  "File name too long (os error 36)", "P", 250}}),
       "config_name_too_long",
       "io error on " + dir + "/P.json: File name too long (os error 36)",
       {{"limit", "250"}, {"name", "P"}}},
      {wire(ConfigError{config_error::LegacySize{"/tmp/a b/x.cfg", 985, 6}}),
       "legacy_size",
       "io error on /tmp/a b/x.cfg: expected 985 bytes, got 6",
       {{"expected", "985"}, {"file", "x.cfg"}, {"got", "6"}, {"path", "/tmp/a b/x.cfg"}}},
      {wire(ConfigError{config_error::LegacyContent{"/tmp/x.cfg", 96, 7, "time base"}}),
       "legacy_content",
       "io error on /tmp/x.cfg: invalid time base enum value 7",
       {{"file", "x.cfg"}, {"offset", "96"}, {"path", "/tmp/x.cfg"}, {"value", "7"}}},
      {wire(CommandError{ProtocolError{protocol_error::NameNotEncodable{"a\x13", U'\x13'}}}),
       "module_name_not_storable",
       R"(module name "a\u{13}" contains '\u{13}', which the module cannot store)",
       {{"character", "\x13"}, {"code_point", "U+0013"}, {"kind", "control"}}},
      {wire(CommandError{ProtocolError{protocol_error::NameNotEncodable{"a\u2013", U'\u2013'}}}),
       "module_name_not_storable",
       "module name \"a\u2013\" contains '\u2013', which the module cannot store",
       {{"character", "\u2013"}, {"code_point", "U+2013"}, {"kind", "character"}}},
      {wire(CommandError{ProtocolError{protocol_error::NameTooLong{21, 20}}}),
       "module_name_too_long",
       "module name has 21 characters, the module keeps at most 20",
       {{"length", "21"}, {"limit", "20"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.wire.code, c.code);
    EXPECT_EQ(c.wire.message, c.message) << c.code;
    EXPECT_EQ(c.wire.values, c.values) << c.code;
  }
  // Any other line error stays the program's own.
  EXPECT_EQ(wire(CommandError{ProtocolError{protocol_error::NameContainsCr{"a\r"}}}).code,
            "internal");
}

TEST(WireError, FailuresAreToldApartByTheirErrorNumbers) {
  // Several numbers lead to one word, so the interface can explain a cause without knowing errno
  // values. EIO stands for the numbers without a word of their own and falls through to "other".
  const std::pair<int, std::string_view> open_cases[] = {
      {EBUSY, "in_use"},        {EWOULDBLOCK, "in_use"}, {EACCES, "no_permission"},
      {EPERM, "no_permission"}, {ENOENT, "missing"},     {ENODEV, "missing"},
      {ENXIO, "missing"},       {ENOTTY, "not_a_tty"},   {EIO, "other"},
  };
  for (const auto& [number, word] : open_cases) {
    EXPECT_EQ(reason_word(open_failure({number, std::system_category()})), word) << number;
  }
  // A number of another category is not an errno.
  EXPECT_EQ(open_failure(std::make_error_code(std::future_errc::broken_promise)),
            OpenFailure::Other);

  // Reading a file the process may not read is no read-only folder;
  // changing the folder without the right to is.
  struct StoreCase {
    // The error number, then the code expected from store_io_error and the one expected from
    // store_write_error.
    int number;
    std::string_view reading;
    std::string_view writing;
  };
  // The two columns differ for EACCES and EPERM alone. A full disk, an exceeded quota or a
  // read-only file system means the same in either direction, and EIO stays "internal" in both.
  const StoreCase store_cases[] = {
      {ENOSPC, "store_full", "store_full"},          {EDQUOT, "store_full", "store_full"},
      {EROFS, "store_read_only", "store_read_only"}, {EACCES, "internal", "store_read_only"},
      {EPERM, "internal", "store_read_only"},        {EIO, "internal", "internal"},
  };
  for (const auto& [number, reading, writing] : store_cases) {
    // The number decides the code but not the wording: whichever function built the error, the
    // message keeps the "io error on <path>: " form.
    for (const ConfigError& e :
         {store_io_error("/c/a.json", {number, std::generic_category()}),
          store_write_error("/c/a.json", {number, std::generic_category()})}) {
      EXPECT_TRUE(wire(e).message.starts_with("io error on /c/a.json: ")) << wire(e).message;
    }
    EXPECT_EQ(wire(store_io_error("/c/a.json", {number, std::generic_category()})).code, reading)
        << number;
    EXPECT_EQ(wire(store_write_error("/c/a.json", {number, std::generic_category()})).code, writing)
        << number;
  }
}

// Calls `f` with each alternative of the variant `V`, value-initialised.
template <class V, class F, std::size_t... I>
void each_kind(F&& f, std::index_sequence<I...>) {
  (f(V{std::in_place_index<I>}), ...);
}
// Entry point of the pair: the caller names V, and this overload supplies the index list that the
// one above expands.
template <class V, class F>
void each_kind(F&& f) {
  // A variant of three alternatives gives the indexes 0, 1 and 2, so `f` runs three times in that
  // order. Each alternative must be constructible without arguments, or the walk does not compile.
  each_kind<V>(std::forward<F>(f), std::make_index_sequence<std::variant_size_v<V>>{});
}

// The interface's catalogues are checked against a copy of the list that
// lives beside them; this keeps the copy true.
TEST(WireError, TheInterfaceHasTheCoresListOfCodes) {
  std::ifstream file(ORLAN_WIRE_CODES_FILE);
  // Stops here when the file cannot be opened; parsing the empty text would throw and hide the
  // path.
  ASSERT_TRUE(file) << ORLAN_WIRE_CODES_FILE;
  std::stringstream text;
  text << file.rdbuf();
  // The file must hold a JSON array of strings. Reading it into a set makes its order irrelevant.
  const auto copy = json::Json::parse(text.str()).get<std::set<std::string>>();
  // begin() and end() come from two separate calls, so wire_codes() has to hand out the same
  // container both times.
  const std::set<std::string> codes(wire_codes().begin(), wire_codes().end());
  // The set drops duplicates, so a code listed twice makes it smaller than the list.
  EXPECT_EQ(codes.size(), wire_codes().size()) << "a code is listed twice";
  // Used in the failure text below: it holds the codes in sorted order, printed with tabs, ready
  // to be pasted into the file.
  json::Json expected = json::Json::array();
  for (const auto& code : codes) expected.push_back(code);
  EXPECT_EQ(copy, codes) << "write this to " << ORLAN_WIRE_CODES_FILE << ":\n"
                         << expected.dump(1, '\t');

  // Every case's code is on the list.
  const CommandError errors[] = {
      SerialError{serial_error::AlreadyConnected{"p"}},
      SerialError{serial_error::ListPortsFailed{"r"}},
      ConfigError{config_error::EmptyName{}},
      ConfigError{config_error::UnsafeName{"/"}},
      ConfigError{config_error::NotFound{"n"}},
      ConfigError{config_error::Io{"p", "r"}},
      ConfigError{config_error::Parse{"p", "r"}},
      ConfigError{config_error::Serialise{"r"}},
      command_error::ConfigDir{"r"},
  };
  for (const auto& e : errors) EXPECT_TRUE(codes.contains(wire(e).code)) << wire(e).code;
  using namespace flash_error;
  // Unqualified names work because of the using directive above, which brings in flash_error but
  // not serial_error, so NotConnected is unambiguous here.
  const FlashError flash[] = {
      NotConnected{},  OpenFailed{"p", "r"},     WriteFailed{"r"},
      ReadFailed{"r"}, FileReadFailed{"r"},      Cancelled{},
      EmptyFile{},     MissingColon{1},          EmptyLine{1},
      Timeout{1},      UnexpectedResponse{1, 1}, BadRecord{1, RecordFault::Checksum},
      NothingChosen{},
  };
  for (const auto& e : flash) EXPECT_TRUE(codes.contains(wire(e).code)) << wire(e).code;
  EXPECT_TRUE(codes.contains(wire(PresetError{"x"}).code));

  // And so is the code of every kind of error there is: a kind added later
  // without its code on the list fails here.
  std::set<std::string> seen;
  // Generic because wire() is called with several error types. It also collects the codes it
  // meets, for the count at the end.
  const auto check = [&](const auto& error) {
    const std::string code = wire(error).code;
    seen.insert(code);
    EXPECT_TRUE(codes.contains(code)) << code;
  };
  each_kind<SerialError>(check);
  each_kind<FlashError>(check);
  each_kind<ConfigError>(check);
  // Protocol errors are wrapped in CommandError first, the same route the tests above take to
  // their records.
  each_kind<ProtocolError>([&](const ProtocolError& e) { check(CommandError{e}); });
  // ConfigDir belongs to none of the four variants walked above, so it is added by hand. A new
  // alternative placed directly in CommandError would need a line like this one too.
  check(CommandError{command_error::ConfigDir{}});
  // Guards against a walk that visits nothing, in which case no check would fail. It counts
  // distinct codes, not kinds, since several kinds share "internal".
  EXPECT_GT(seen.size(), 20u) << "the walk reached the kinds";
}

}  // namespace
}  // namespace orlan
