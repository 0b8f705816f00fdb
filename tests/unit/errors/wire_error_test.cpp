/*
 * Compares the records that errors turn into on their way to the interface, mostly as exact JSON
 * text. An error of one of the typed families goes through wire() to a code, a message and a map
 * of values, and to_json() then gives the text. Errors the interface can tell apart get codes of
 * their own, others share the code "internal" with the message as detail. The tests also cover how
 * names from outside are quoted in messages, and how CommandError passes on the errors it wraps.
 */
#include "core/errors/wire_error.hpp"

#include <string>

#include <gtest/gtest.h>

namespace orlan {
namespace {

// Goes through the text rather than a JSON object, so the order of the keys is compared too.
std::string text_of(const WireError& error) { return json::to_text(to_json(error)); }

// An error already turned into its record, next to the exact JSON text it must give.
struct WireCase {
  WireError wire;
  std::string json;
};

// The records are a contract with the interface: code, message, and the
// values key only when there are values, ordered by key.
TEST(WireError, SerialAndFlashRecords) {
  // Codes may be shared while messages differ: a missing colon and an empty line are both
  // "flash_bad_line", and the serial and flash errors for a failed open are both "could_not_open".
  // Line numbers travel as strings, and a byte is written with two upper-case hex digits, so 10
  // becomes "0x0A".
  const WireCase cases[] = {
      {wire(SerialError{serial_error::NotConnected{}}),
       R"({"code":"not_connected","message":"not connected"})"},
      {wire(SerialError{serial_error::AlreadyConnected{"/dev/ttyUSB0"}}),
       R"({"code":"already_connected","message":"already connected to /dev/ttyUSB0",)"
       R"("values":{"port":"/dev/ttyUSB0"}})"},
      {wire(SerialError{serial_error::CouldNotOpen{"/dev/ttyS9", "No such file or directory"}}),
       R"({"code":"could_not_open","message":"could not open /dev/ttyS9: No such file or directory",)"
       R"("values":{"detail":"No such file or directory","port":"/dev/ttyS9"}})"},
      {wire(SerialError{serial_error::ListPortsFailed{"no sysfs"}}),
       R"({"code":"list_ports_failed","message":"could not list ports: no sysfs",)"
       R"("values":{"detail":"no sysfs"}})"},
      {wire(SerialError{serial_error::WriteFailed{"EIO"}}),
       R"({"code":"write_failed","message":"write failed: EIO","values":{"detail":"EIO"}})"},

      {wire(FlashError{flash_error::NotConnected{}}),
       R"({"code":"not_connected","message":"not connected"})"},
      {wire(FlashError{flash_error::OpenFailed{"/dev/ttyUSB0", "busy"}}),
       R"({"code":"could_not_open","message":"could not open port: busy",)"
       R"("values":{"detail":"busy","port":"/dev/ttyUSB0"}})"},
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
       R"({"code":"flash_bad_line","message":"missing colon on line 3","values":{"line":"3"}})"},
      {wire(FlashError{flash_error::EmptyLine{40}}),
       R"({"code":"flash_bad_line","message":"empty line 40","values":{"line":"40"}})"},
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
  // The message shows the name in quotes, while the value holds the bare name. Letters outside
  // ASCII stay as UTF-8 and are not escaped. The literals are split after \xBC because a hex
  // escape would otherwise take in the "c" that follows.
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
  // The value must equal the input byte for byte, so it can be used to look the name up again.
  EXPECT_EQ(unsafe.values.at("name"), name);
  // A single quote needs no escape inside double quotes.
  EXPECT_EQ(wire(PresetError{"it's"}).message, R"(preset "it's" not found)");

  // A name that is not UTF-8 (a file name, say) shows U+FFFD for each bad
  // byte; an overlong "/" is not shown as a slash.
  const std::string not_utf8 = "a\xC0\xAF" "b\xFF";
  // Three bad bytes give three replacement characters: C0, AF and FF. The two bytes of the
  // overlong slash are not merged into one, and the "b" between them and FF is kept.
  const std::string replaced = "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD";
  EXPECT_EQ(wire(ConfigError{config_error::NotFound{not_utf8}}).message,
            "config \"" + replaced + "\" not found");
  // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow. Each byte is
  // replaced by itself, so three replacement characters appear.
  EXPECT_EQ(wire(ConfigError{config_error::NotFound{"\xED\xA0\x80"}}).message,
            "config \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\" not found");
}

TEST(WireError, InternalRecordsCarryTheWholeMessageAsDetail) {
  // Errors for which the interface has no code of its own, one of each kind. The path and the
  // reason must still reach it through the detail.
  const ConfigError errors[] = {
      config_error::Parse{"/home/u/.config/x/configs/a.json", "syntax error at line 1"},
      config_error::Io{"/home/u/.config/x/configs/a.json", "Permission denied (os error 13)"},
      config_error::Serialise{"invalid UTF-8"},
  };
  for (const auto& e : errors) {
    const WireError w = wire(e);
    EXPECT_EQ(w.code, "internal");
    // The wording comes from message(), so the text shown to the interface and the one used
    // elsewhere cannot drift apart.
    EXPECT_EQ(w.message, message(e));
    EXPECT_EQ(w.values, (std::map<std::string, std::string>{{"detail", w.message}}));
  }
  EXPECT_EQ(
      text_of(wire(errors[0])),
      R"({"code":"internal","message":"could not parse /home/u/.config/x/configs/a.json: syntax error at line 1",)"
      R"("values":{"detail":"could not parse /home/u/.config/x/configs/a.json: syntax error at line 1"}})");
}

TEST(WireError, CommandErrorIsTransparentForSerialAndConfig) {
  // Wrapping a serial error in CommandError must change neither its record nor its message.
  // Otherwise the same failure would look different depending on the way it came.
  const SerialError serial = serial_error::WriteFailed{"Input/output error (os error 5)"};
  EXPECT_EQ(text_of(wire(CommandError{serial})), text_of(wire(serial)));
  EXPECT_EQ(message(CommandError{serial}), message(serial));

  const ConfigError config = config_error::NotFound{"a"};
  EXPECT_EQ(text_of(wire(CommandError{config})), text_of(wire(config)));

  // A protocol error, unlike a serial or config error, is not given a code of its own: it becomes
  // "internal" with the whole message as detail.
  const ProtocolError protocol = protocol_error::InvalidChannelIndex{8};
  EXPECT_EQ(text_of(wire(CommandError{protocol})),
            R"({"code":"internal","message":"invalid channel index 8, expected 0..7",)"
            R"("values":{"detail":"invalid channel index 8, expected 0..7"}})");

  // Here the detail holds only the reason, not the whole message as in the other internal records.
  const CommandError dir = command_error::ConfigDir{"no home directory"};
  EXPECT_EQ(
      text_of(wire(dir)),
      R"({"code":"internal","message":"could not resolve config directory: no home directory",)"
      R"("values":{"detail":"no home directory"}})");
}

}  // namespace
}  // namespace orlan
