#pragma once
// The error record every failing command answers with, and the error kinds
// of the core that convert into it.
//
// Each kind is a tagged union of its cases. `message(e)` is the kind's
// display text; `wire(e)` builds the record: a stable code the interface
// translates, the English message, and the named values of the translated
// text (ordered by key; the key "values" is left out when there are none).
#include <cstdint>
#include <cstddef>
#include <map>
#include <string>
#include <system_error>
#include <variant>

#include "core/errors/protocol_error.hpp"
#include "core/base/strict_json.hpp"

namespace orlan {

struct WireError {
  std::string code;
  std::string message;
  std::map<std::string, std::string> values;
};

json::Json to_json(const WireError& error);

// An I/O failure reason as the system words it, with the system's error
// number ("(os error N)") when the error is one of the system's.
std::string reason_text(const std::error_code& ec);

// ---- SerialError ---------------------------------------------------------
namespace serial_error {
struct AlreadyConnected { std::string port; };
struct NotConnected {};
struct CouldNotOpen { std::string port; std::string reason; };
struct ListPortsFailed { std::string reason; };
struct WriteFailed { std::string reason; };
}  // namespace serial_error

using SerialError = std::variant<serial_error::AlreadyConnected, serial_error::NotConnected,
                                 serial_error::CouldNotOpen, serial_error::ListPortsFailed,
                                 serial_error::WriteFailed>;

std::string message(const SerialError& error);
WireError wire(const SerialError& error);

// ---- FlashError ----------------------------------------------------------
namespace flash_error {
struct NotConnected {};
struct OpenFailed { std::string port; std::string reason; };
struct WriteFailed { std::string reason; };
struct ReadFailed { std::string reason; };
struct FileReadFailed { std::string reason; };
struct Cancelled {};
struct EmptyFile {};
struct MissingColon { std::size_t line; };
struct EmptyLine { std::size_t line; };
struct Timeout { std::size_t line; };
struct UnexpectedResponse { std::uint8_t byte; std::size_t line; };
// What is wrong with a HEX record that begins with ":".
enum class RecordFault {
  BadCharacter,  // a character that is not a hex digit
  OddDigits,     // the digits do not pair up into bytes
  TooShort,      // fewer bytes than count, address, type and checksum
  ByteCount,     // the byte count does not match the record's length
  Checksum,      // the bytes do not sum to zero
  UnknownType,   // a record type other than 00 to 05
  AfterEnd,      // a line after the end-of-file record
  MissingEnd,    // the last line is not the end-of-file record
};
struct BadRecord { std::size_t line; RecordFault fault; };
// A confirmed flash without a file chosen and checked for the connected port.
struct NothingChosen {};
}  // namespace flash_error

using FlashError =
    std::variant<flash_error::NotConnected, flash_error::OpenFailed, flash_error::WriteFailed,
                 flash_error::ReadFailed, flash_error::FileReadFailed, flash_error::Cancelled,
                 flash_error::EmptyFile, flash_error::MissingColon, flash_error::EmptyLine,
                 flash_error::Timeout, flash_error::UnexpectedResponse, flash_error::BadRecord,
                 flash_error::NothingChosen>;

std::string message(const FlashError& error);
WireError wire(const FlashError& error);

// ---- ConfigError ---------------------------------------------------------
namespace config_error {
struct EmptyName {};
struct UnsafeName { std::string name; };
struct NotFound { std::string name; };
struct Io { std::string path; std::string reason; };
struct Parse { std::string path; std::string reason; };
struct Serialise { std::string reason; };
}  // namespace config_error

using ConfigError =
    std::variant<config_error::EmptyName, config_error::UnsafeName, config_error::NotFound,
                 config_error::Io, config_error::Parse, config_error::Serialise>;

std::string message(const ConfigError& error);
WireError wire(const ConfigError& error);

// ---- PresetError ---------------------------------------------------------
struct PresetError {
  std::string name;  // the requested name, as sent
};

WireError wire(const PresetError& error);

// ---- CommandError --------------------------------------------------------
namespace command_error {
struct ConfigDir { std::string reason; };
}  // namespace command_error

using CommandError =
    std::variant<SerialError, ProtocolError, ConfigError, command_error::ConfigDir>;

std::string message(const CommandError& error);
WireError wire(const CommandError& error);

}  // namespace orlan
