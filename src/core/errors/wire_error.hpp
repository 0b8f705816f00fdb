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
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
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

// Every code a record can carry, each once, in no particular order. The
// interface's catalogues have a text for each.
std::span<const std::string_view> wire_codes();

// An I/O failure reason as the system words it, with the system's error
// number ("(os error N)") when the error is one of the system's.
std::string reason_text(const std::error_code& ec);

// Why a port did not open, as far as the user can act on it. Told from the
// system's error number alone; the record carries it as the value "reason".
enum class OpenFailure {
  InUse,         // another program holds the port or its lock
  NoPermission,  // the user may not open the device
  Missing,       // no such device (any more)
  NotATty,       // the path is not a serial device
  Other,
};

OpenFailure open_failure(const std::error_code& ec);
std::string_view reason_word(OpenFailure failure);  // "in_use", "no_permission", …

// ---- SerialError ---------------------------------------------------------
namespace serial_error {
struct AlreadyConnected {
  std::string port;
};
struct NotConnected {};
struct CouldNotOpen {
  std::string port;
  std::string reason;
  OpenFailure failure = OpenFailure::Other;
};
struct ListPortsFailed {
  std::string reason;
};
struct WriteFailed {
  std::string reason;
};
}  // namespace serial_error

using SerialError = std::variant<serial_error::AlreadyConnected, serial_error::NotConnected,
                                 serial_error::CouldNotOpen, serial_error::ListPortsFailed,
                                 serial_error::WriteFailed>;

std::string message(const SerialError& error);
WireError wire(const SerialError& error);

// ---- FlashError ----------------------------------------------------------
namespace flash_error {
struct NotConnected {};
struct OpenFailed {
  std::string port;
  std::string reason;
  OpenFailure failure = OpenFailure::Other;
};
struct WriteFailed {
  std::string reason;
};
struct ReadFailed {
  std::string reason;
};
struct FileReadFailed {
  std::string reason;
};
struct Cancelled {};
// The module was told to restart, but the search for its bootloader was given
// up before it answered: nothing of the file was sent.
struct NoBootloader {
  std::string port;
};
struct EmptyFile {};
struct MissingColon {
  std::size_t line;
};
struct EmptyLine {
  std::size_t line;
};
struct Timeout {
  std::size_t line;
};
struct UnexpectedResponse {
  std::uint8_t byte;
  std::size_t line;
};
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
struct BadRecord {
  std::size_t line;
  RecordFault fault;
};
// A confirmed flash without a file chosen and checked for the connected port.
struct NothingChosen {};
// A well-formed HEX file without a data record: it holds no firmware.
struct NoData {
  std::string path;
};
// The chosen file is not one to read (`kind`: kind_word of a pipe, device…),
// or larger than any firmware (`limit` bytes).
struct NotRegularFile {
  std::string path;
  std::string kind;
};
struct FileTooLarge {
  std::string path;
  std::size_t limit;
};
}  // namespace flash_error

using FlashError =
    std::variant<flash_error::NotConnected, flash_error::OpenFailed, flash_error::WriteFailed,
                 flash_error::ReadFailed, flash_error::FileReadFailed, flash_error::Cancelled,
                 flash_error::EmptyFile, flash_error::MissingColon, flash_error::EmptyLine,
                 flash_error::Timeout, flash_error::UnexpectedResponse, flash_error::BadRecord,
                 flash_error::NothingChosen, flash_error::NotRegularFile, flash_error::FileTooLarge,
                 flash_error::NoData, flash_error::NoBootloader>;

std::string message(const FlashError& error);
WireError wire(const FlashError& error);

// ---- ConfigError ---------------------------------------------------------
namespace config_error {
struct EmptyName {};
struct UnsafeName {
  std::string name;
};
struct NotFound {
  std::string name;
};
// A configuration that had to be new found its name taken.
struct Exists {
  std::string name;
};
// A configuration's file that is none: `reason` is the store's code for
// why ("symlink", "not_json", …).
struct Unreadable {
  std::string name;
  std::string reason;
};
struct Io {
  std::string path;
  std::string reason;
};
// I/O failures of the configuration folder the user can put right; their
// message is that of an I/O error.
struct StoreFull {
  std::string path;
  std::string reason;
};
struct StoreReadOnly {
  std::string path;
  std::string reason;
};
// The name makes a file name longer than the folder's file system takes;
// `limit` is the longest name in bytes of UTF-8.
struct NameTooLong {
  std::string path;
  std::string reason;
  std::string name;
  std::size_t limit;
};
struct Parse {
  std::string path;
  std::string reason;
};
struct Serialise {
  std::string reason;
};
// A legacy file that is not one: the wrong size, or a byte at `offset` that
// no function or time base has (`field` names which).
struct LegacySize {
  std::string path;
  std::size_t expected;
  std::size_t got;
};
struct LegacyContent {
  std::string path;
  std::size_t offset;
  std::uint8_t value;
  std::string field;
};
// A file the user named that is not read: not a regular file (`kind` is the
// kind_word of a pipe, device…), or larger than its kind ever is (`limit`
// bytes). Their messages are those of an I/O error.
struct NotRegularFile {
  std::string path;
  std::string kind;
};
struct FileTooLarge {
  std::string path;
  std::size_t limit;
};
// An export target that is not a regular file (`kind` as above); it is left
// as it is.
struct ExportTargetNotRegular {
  std::string path;
  std::string kind;
};
}  // namespace config_error

using ConfigError =
    std::variant<config_error::EmptyName, config_error::UnsafeName, config_error::NotFound,
                 config_error::Exists, config_error::Unreadable, config_error::Io,
                 config_error::StoreFull, config_error::StoreReadOnly, config_error::NameTooLong,
                 config_error::Parse, config_error::Serialise, config_error::LegacySize,
                 config_error::LegacyContent, config_error::NotRegularFile,
                 config_error::FileTooLarge, config_error::ExportTargetNotRegular>;

std::string message(const ConfigError& error);
WireError wire(const ConfigError& error);

// The configuration folder's I/O failure at `path`, told apart by its error
// number: a full disk and a read-only folder are their own cases.
ConfigError store_io_error(const std::filesystem::path& path, const std::error_code& ec);

// The same for a change to the folder (a save, a delete, creating it): a
// folder the process may not write to is read-only to the user as well.
ConfigError store_write_error(const std::filesystem::path& path, const std::error_code& ec);

// The failure of reading a file the user named with read_regular_file and
// `limit`: not a regular file and too large are their own cases.
ConfigError file_read_error(const std::filesystem::path& path, const std::error_code& ec,
                            std::size_t limit);

// ---- PresetError ---------------------------------------------------------
struct PresetError {
  std::string name;  // the requested name, as sent
};

WireError wire(const PresetError& error);

// ---- CommandError --------------------------------------------------------
namespace command_error {
struct ConfigDir {
  std::string reason;
};
}  // namespace command_error

using CommandError =
    std::variant<SerialError, ProtocolError, ConfigError, command_error::ConfigDir>;

std::string message(const CommandError& error);
WireError wire(const CommandError& error);

}  // namespace orlan
