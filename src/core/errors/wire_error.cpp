/*
 * Turns error values into a readable message and into a WireError: a fixed code, that message and
 * named values for the front ends. For serial, flash, config and protocol errors wire() takes its
 * text from the matching message() and then chooses code and values by alternative; for a
 * CommandError it passes on to the wire() of the error inside. Before that step, the functions
 * taking a std::error_code sort system failures into alternatives, because later only the text of
 * the failure is left. The codes are plain strings, so those used in wire() and those listed for
 * wire_codes() have to be kept in step by hand.
 */
#include "core/errors/wire_error.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "core/base/overloaded.hpp"
#include "core/base/quoting.hpp"
#include "core/base/regular_file.hpp"

namespace orlan {
namespace {

// A record whose only value is its own message ("the whole message").
WireError internal(std::string message) {
  WireError w{"internal", std::move(message), {}};
  // Copied from w.message, as the parameter has already been moved from.
  w.values.emplace("detail", w.message);
  return w;
}

// Two digits at least, upper case: 10 gives "0x0A".
std::string byte_text(std::uint8_t b) { return fmt::format("0x{:02X}", b); }

std::string_view fault_text(flash_error::RecordFault fault) {
  using flash_error::RecordFault;
  switch (fault) {
    case RecordFault::BadCharacter: return "bad character on line ";
    case RecordFault::OddDigits: return "odd number of hex digits on line ";
    case RecordFault::TooShort: return "record too short on line ";
    case RecordFault::ByteCount: return "byte count does not match the length on line ";
    case RecordFault::Checksum: return "bad checksum on line ";
    case RecordFault::UnknownType: return "unknown record type on line ";
    case RecordFault::AfterEnd: return "record after the end-of-file record on line ";
    case RecordFault::MissingEnd: return "missing end-of-file record after line ";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so that a
  // compiler can warn when a new enumerator has no case.
  return "bad record on line ";
}

// The rule a refused line broke, as the value "rule" names it for the front
// ends' texts.
std::string_view fault_rule(flash_error::RecordFault fault) {
  using flash_error::RecordFault;
  // These words are not the whole set for "rule": wire() adds "no_colon" and "empty_line" itself,
  // as those two faults are alternatives of their own and not a RecordFault.
  switch (fault) {
    case RecordFault::BadCharacter: return "not_hex";
    case RecordFault::OddDigits: return "odd_digits";
    case RecordFault::TooShort: return "cut_short";
    case RecordFault::ByteCount: return "bad_length";
    case RecordFault::Checksum: return "checksum";
    case RecordFault::UnknownType: return "bad_type";
    case RecordFault::AfterEnd: return "after_end";
    case RecordFault::MissingEnd: return "no_end";
  }
  return "other";
}

// The last component of the path: "/tmp/fw.hex" gives "fw.hex", and a path ending in a slash gives
// an empty text.
std::string file_name_of(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string utf8_of(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// C0, DEL and C1: characters a text cannot show, only name by number.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Nothing ties this list to the literals in the wire() functions, so a code added there needs its
// entry here. A code shared by several errors, such as "not_connected" from the serial link and
// the flasher, stands once.
constexpr std::string_view kCodes[] = {
    // serial link and flasher
    "already_connected",
    "not_connected",
    "could_not_open",
    "list_ports_failed",
    "write_failed",
    "read_failed",
    "read_file_failed",
    "flash_cancelled",
    "flash_no_bootloader",
    "flash_empty_file",
    "flash_bad_line",
    "flash_timeout",
    "flash_bad_response",
    "flash_nothing_chosen",
    "flash_no_data",
    // files the user names
    "not_a_regular_file",
    "file_too_large",
    "export_target_not_regular",
    // configuration store, legacy files and presets
    "config_empty_name",
    "config_unsafe_name",
    "config_not_found",
    "config_exists",
    "config_unreadable",
    "config_name_too_long",
    "store_full",
    "store_read_only",
    "legacy_size",
    "legacy_content",
    "preset_not_found",
    // module name
    "module_name_not_storable",
    "module_name_too_long",
    // service journal
    "journal_unavailable",
    "replace_refused",
    "internal",
};

}  // namespace

// The span points to a constant array with static lifetime, so it stays valid for the whole run.
std::span<const std::string_view> wire_codes() { return kCodes; }

// The number is compared with errno names only in the system and generic categories. Elsewhere the
// same number means something else: asio's end of file is 2, like ENOENT, and would be reported as
// a missing port.
OpenFailure open_failure(const std::error_code& ec) {
  if (ec.category() != std::system_category() && ec.category() != std::generic_category()) {
    return OpenFailure::Other;
  }
  switch (ec.value()) {
    // The exclusive open (EBUSY) or the lock (EWOULDBLOCK) is someone else's.
    case EBUSY:
    // On Linux EAGAIN has the same number as EWOULDBLOCK, so it is covered here, and a further
    // case for it would not compile.
    case EWOULDBLOCK: return OpenFailure::InUse;
    case EACCES:
    case EPERM: return OpenFailure::NoPermission;
    // ENOENT means that the path does not exist; ENODEV and ENXIO mean that there is no device
    // behind it. For the user the port is missing either way.
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenFailure::Missing;
    case ENOTTY: return OpenFailure::NotATty;
    default: return OpenFailure::Other;
  }
}

// The word sent as the value "reason" beside the free text in "detail". Front ends can branch on
// it, so changing a word here changes what they receive.
std::string_view reason_word(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::InUse: return "in_use";
    case OpenFailure::NoPermission: return "no_permission";
    case OpenFailure::Missing: return "missing";
    case OpenFailure::NotATty: return "not_a_tty";
    case OpenFailure::Other: return "other";
  }
  return "other";
}

json::Json to_json(const WireError& error) {
  json::Json out = json::Json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  // "values" is left out when there are none, so a reader has to treat the key as optional: a
  // cancelled flash gives only "code" and "message".
  if (!error.values.empty()) {
    json::Json values = json::Json::object();
    for (const auto& [key, value] : error.values) values[key] = value;
    out["values"] = std::move(values);
  }
  return out;
}

std::string reason_text(const std::error_code& ec) {
  // Only the system's own numbers are worth showing; another category's
  // value (asio's end of file is 2) would read as an unrelated errno.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    // For ENOENT on Linux this gives "No such file or directory (os error 2)".
    return fmt::format("{} (os error {})", ec.message(), ec.value());
  }
  return ec.message();
}

// ---- SerialError ----------------------------------------------------------

std::string message(const SerialError& error) {
  using namespace serial_error;
  return std::visit(
      overloaded{
          [](const AlreadyConnected& e) { return "already connected to " + e.port; },
          [](const NotConnected&) { return std::string("not connected"); },
          [](const CouldNotOpen& e) { return "could not open " + e.port + ": " + e.reason; },
          [](const ListPortsFailed& e) { return "could not list ports: " + e.reason; },
          [](const WriteFailed& e) { return "write failed: " + e.reason; },
      },
      error);
}

WireError wire(const SerialError& error) {
  using namespace serial_error;
  // The code starts empty and each lambda below has to set it; the compiler does not notice one
  // that forgets.
  WireError w{"", message(error), {}};
  std::visit(overloaded{
                 [&](const AlreadyConnected& e) {
                   w.code = "already_connected";
                   w.values.emplace("port", e.port);
                 },
                 [&](const NotConnected&) { w.code = "not_connected"; },
                 [&](const CouldNotOpen& e) {
                   w.code = "could_not_open";
                   w.values.emplace("port", e.port);
                   w.values.emplace("detail", e.reason);
                   // "detail" is text to read, "reason" one of the fixed words of reason_word(),
                   // such as "in_use".
                   w.values.emplace("reason", reason_word(e.failure));
                 },
                 [&](const ListPortsFailed& e) {
                   w.code = "list_ports_failed";
                   w.values.emplace("detail", e.reason);
                 },
                 [&](const WriteFailed& e) {
                   w.code = "write_failed";
                   w.values.emplace("detail", e.reason);
                 },
             },
             error);
  return w;
}

// ---- FlashError -----------------------------------------------------------

std::string message(const FlashError& error) {
  using namespace flash_error;
  return std::visit(
      overloaded{
          [](const NotConnected&) { return std::string("not connected"); },
          [](const OpenFailed& e) { return "could not open port: " + e.reason; },
          [](const WriteFailed& e) { return "write failed: " + e.reason; },
          [](const ReadFailed& e) { return "read failed: " + e.reason; },
          [](const FileReadFailed& e) { return "could not read hex file: " + e.reason; },
          [](const Cancelled&) { return std::string("cancelled by user"); },
          [](const NoBootloader&) {
            return std::string("the bootloader did not answer; the firmware was not sent");
          },
          [](const EmptyFile&) { return std::string("hex file is empty"); },
          [](const MissingColon& e) { return fmt::format("missing colon on line {}", e.line); },
          [](const EmptyLine& e) { return fmt::format("empty line {}", e.line); },
          [](const Timeout& e) {
            return fmt::format("timeout waiting for response on line {}", e.line);
          },
          [](const UnexpectedResponse& e) {
            // Shown as a number because the byte may be anything, printable or not.
            return fmt::format("unexpected response {} on line {}", byte_text(e.byte), e.line);
          },
          [](const BadRecord& e) { return fmt::format("{}{}", fault_text(e.fault), e.line); },
          [](const NothingChosen&) {
            return std::string("no firmware file chosen for the connected module");
          },
          [](const NotRegularFile&) {
            // Begins like FileReadFailed, and so does FileTooLarge below. The three differ in
            // their codes, so a front end should go by the code and not by the start of the
            // message.
            return std::string("could not read hex file: not a regular file");
          },
          [](const FileTooLarge& e) {
            return fmt::format("could not read hex file: file too large (over {} bytes)", e.limit);
          },
          [](const NoData&) { return std::string("hex file holds no data records"); },
      },
      error);
}

WireError wire(const FlashError& error) {
  using namespace flash_error;
  WireError w{"", message(error), {}};
  // Writes into w through a reference, so it has to come after w. The line number travels as text,
  // like the other numbers among the values.
  auto line = [&](std::size_t n) { w.values.emplace("line", std::to_string(n)); };
  std::visit(overloaded{
                 [&](const NotConnected&) { w.code = "not_connected"; },
                 [&](const OpenFailed& e) {
                   // Same code and keys as the serial CouldNotOpen, so one front-end text can
                   // serve both. The message here does not name the port; it is found only among
                   // the values.
                   w.code = "could_not_open";
                   w.values.emplace("port", e.port);
                   w.values.emplace("detail", e.reason);
                   w.values.emplace("reason", reason_word(e.failure));
                 },
                 [&](const WriteFailed& e) {
                   w.code = "write_failed";
                   w.values.emplace("detail", e.reason);
                 },
                 [&](const ReadFailed& e) {
                   w.code = "read_failed";
                   w.values.emplace("detail", e.reason);
                 },
                 [&](const FileReadFailed& e) {
                   w.code = "read_file_failed";
                   w.values.emplace("detail", e.reason);
                 },
                 [&](const Cancelled&) { w.code = "flash_cancelled"; },
                 [&](const NoBootloader& e) {
                   // The port is given only as a value, not in the message.
                   w.code = "flash_no_bootloader";
                   w.values.emplace("port", e.port);
                 },
                 [&](const EmptyFile&) { w.code = "flash_empty_file"; },
                 [&](const MissingColon& e) {
                   w.code = "flash_bad_line";
                   line(e.line);
                   w.values.emplace("rule", "no_colon");
                 },
                 [&](const EmptyLine& e) {
                   w.code = "flash_bad_line";
                   line(e.line);
                   w.values.emplace("rule", "empty_line");
                 },
                 [&](const Timeout& e) {
                   w.code = "flash_timeout";
                   line(e.line);
                 },
                 [&](const UnexpectedResponse& e) {
                   w.code = "flash_bad_response";
                   line(e.line);
                   // The same form as in the message: a byte of 21 gives "0x15".
                   w.values.emplace("byte", byte_text(e.byte));
                 },
                 [&](const BadRecord& e) {
                   w.code = "flash_bad_line";
                   line(e.line);
                   w.values.emplace("rule", fault_rule(e.fault));
                 },
                 [&](const NothingChosen&) { w.code = "flash_nothing_chosen"; },
                 [&](const NotRegularFile& e) {
                   w.code = "not_a_regular_file";
                   // Assigns the whole set of values, so anything put into w.values earlier in
                   // this lambda would be lost. "path" is the full path, "file" only its last
                   // component for short texts.
                   w.values = {{"path", e.path}, {"file", file_name_of(e.path)}, {"kind", e.kind}};
                 },
                 [&](const FileTooLarge& e) {
                   w.code = "file_too_large";
                   w.values = {{"path", e.path},
                               {"file", file_name_of(e.path)},
                               {"limit", std::to_string(e.limit)}};
                 },
                 [&](const NoData& e) {
                   w.code = "flash_no_data";
                   // The message names no file, so a front end that wants to show which one was
                   // meant has to use these values.
                   w.values = {{"path", e.path}, {"file", file_name_of(e.path)}};
                 },
             },
             error);
  return w;
}

// ---- ConfigError ----------------------------------------------------------

std::string message(const ConfigError& error) {
  using namespace config_error;
  // Io, StoreFull, StoreReadOnly and NameTooLong share one wording, "io error on <path>:
  // <reason>". Only the code from wire() tells them apart.
  return std::visit(
      overloaded{
          [](const EmptyName&) { return std::string("config name is empty"); },
          [](const UnsafeName& e) {
            return "config name " + quote_text(e.name) + " contains forbidden characters";
          },
          [](const NotFound& e) { return "config " + quote_text(e.name) + " not found"; },
          [](const Exists& e) { return "config " + quote_text(e.name) + " already exists"; },
          [](const Unreadable& e) {
            return "config " + quote_text(e.name) + " is unreadable: " + e.reason;
          },
          [](const Io& e) { return "io error on " + e.path + ": " + e.reason; },
          [](const StoreFull& e) { return "io error on " + e.path + ": " + e.reason; },
          [](const StoreReadOnly& e) { return "io error on " + e.path + ": " + e.reason; },
          [](const NameTooLong& e) { return "io error on " + e.path + ": " + e.reason; },
          [](const Parse& e) { return "could not parse " + e.path + ": " + e.reason; },
          [](const Serialise& e) { return "could not serialise: " + e.reason; },
          [](const LegacySize& e) {
            // The wording of message(LegacyError) with the path in front: a 12-byte file a.cfg
            // gives "io error on a.cfg: expected 985 bytes, got 12".
            return fmt::format("io error on {}: expected {} bytes, got {}", e.path, e.expected,
                               e.got);
          },
          [](const LegacyContent& e) {
            // The offset of the bad byte is not part of this text; wire() sends it as a value.
            return fmt::format("io error on {}: invalid {} enum value {}", e.path, e.field,
                               e.value);
          },
          [](const NotRegularFile& e) { return "io error on " + e.path + ": not a regular file"; },
          [](const FileTooLarge& e) {
            return fmt::format("io error on {}: file too large (over {} bytes)", e.path, e.limit);
          },
          [](const ExportTargetNotRegular& e) {
            return "io error on " + e.path + ": not a regular file, left as it is";
          },
      },
      error);
}

WireError wire(const ConfigError& error) {
  using namespace config_error;
  // Io, Parse and Serialise have no lambda of their own and reach the generic one at the end,
  // which sends them as "internal" with the message as "detail". A new alternative would go there
  // too without a compile error, so one that needs its own code must be given a lambda. The named
  // lambdas win over the generic one because a non-template is preferred on an equal match.
  return std::visit(
      overloaded{
          [&](const EmptyName&) {
            return WireError{"config_empty_name", message(error), {}};
          },
          [&](const UnsafeName& e) {
            return WireError{"config_unsafe_name", message(error), {{"name", e.name}}};
          },
          [&](const NotFound& e) {
            return WireError{"config_not_found", message(error), {{"name", e.name}}};
          },
          [&](const Exists& e) {
            return WireError{"config_exists", message(error), {{"name", e.name}}};
          },
          [&](const Unreadable& e) {
            // Here "reason" is free text, not one of the fixed words that "could_not_open" sends
            // under the same key.
            return WireError{
                "config_unreadable", message(error), {{"name", e.name}, {"reason", e.reason}}};
          },
          [&](const StoreFull& e) {
            return WireError{
                "store_full", message(error), {{"path", e.path}, {"detail", e.reason}}};
          },
          [&](const StoreReadOnly& e) {
            return WireError{
                "store_read_only", message(error), {{"path", e.path}, {"detail", e.reason}}};
          },
          [&](const NameTooLong& e) {
            // Path and reason appear only in the message; the values hold what the user can act
            // on, the name and the limit.
            return WireError{"config_name_too_long",
                             message(error),
                             {{"name", e.name}, {"limit", std::to_string(e.limit)}}};
          },
          [&](const LegacySize& e) {
            return WireError{"legacy_size",
                             message(error),
                             {{"path", e.path},
                              {"file", file_name_of(e.path)},
                              {"expected", std::to_string(e.expected)},
                              {"got", std::to_string(e.got)}}};
          },
          [&](const LegacyContent& e) {
            // The field, "func" or "time base", is only in the message. std::to_string takes the
            // byte as an integer, so a value of 65 is sent as "65" and not as "A".
            return WireError{"legacy_content",
                             message(error),
                             {{"path", e.path},
                              {"file", file_name_of(e.path)},
                              {"offset", std::to_string(e.offset)},
                              {"value", std::to_string(e.value)}}};
          },
          [&](const NotRegularFile& e) {
            return WireError{"not_a_regular_file",
                             message(error),
                             {{"path", e.path}, {"file", file_name_of(e.path)}, {"kind", e.kind}}};
          },
          [&](const FileTooLarge& e) {
            return WireError{"file_too_large",
                             message(error),
                             {{"path", e.path},
                              {"file", file_name_of(e.path)},
                              {"limit", std::to_string(e.limit)}}};
          },
          [&](const ExportTargetNotRegular& e) {
            // The same keys as "not_a_regular_file" but a code of its own, since here the file was
            // to be written and its message also says that it was left as it is.
            return WireError{"export_target_not_regular",
                             message(error),
                             {{"path", e.path}, {"file", file_name_of(e.path)}, {"kind", e.kind}}};
          },
          [&](const auto&) { return internal(message(error)); },
      },
      error);
}

// `limit` has to be the one the read was made with: the error code carries no number, and this one
// ends up in the message and in the value "limit".
ConfigError file_read_error(const std::filesystem::path& path, const std::error_code& ec,
                            std::size_t limit) {
  // The two specific causes are tested first; Io takes whatever is left and goes out as
  // "internal", with only text to describe it.
  if (auto kind = not_regular_kind(ec)) {
    return config_error::NotRegularFile{path.string(), std::string(kind_word(*kind))};
  }
  if (is_file_too_large(ec)) return config_error::FileTooLarge{path.string(), limit};
  return config_error::Io{path.string(), reason_text(ec)};
}

// ENOSPC gives StoreFull and so the code "store_full", EROFS gives "store_read_only", and another
// number, such as EIO, stays Io and goes out as "internal".
ConfigError store_io_error(const std::filesystem::path& path, const std::error_code& ec) {
  const bool from_system =
      ec.category() == std::system_category() || ec.category() == std::generic_category();
  // A quota is the user's share of the disk: for them it is as full.
  if (from_system && (ec.value() == ENOSPC || ec.value() == EDQUOT)) {
    return config_error::StoreFull{path.string(), reason_text(ec)};
  }
  // The category is tested along with the number, as a library's own category may use the same
  // value for something unrelated.
  if (from_system && ec.value() == EROFS) {
    return config_error::StoreReadOnly{path.string(), reason_text(ec)};
  }
  return config_error::Io{path.string(), reason_text(ec)};
}

// Differs from store_io_error only for EACCES and EPERM: there they stay Io and are sent as
// "internal", here they become StoreReadOnly. It has to test them first, because the call at the
// end would turn them into Io.
ConfigError store_write_error(const std::filesystem::path& path, const std::error_code& ec) {
  const bool from_system =
      ec.category() == std::system_category() || ec.category() == std::generic_category();
  if (from_system && (ec.value() == EACCES || ec.value() == EPERM)) {
    return config_error::StoreReadOnly{path.string(), reason_text(ec)};
  }
  return store_io_error(path, ec);
}

// ---- PresetError ----------------------------------------------------------

WireError wire(const PresetError& error) {
  // The text is put together in place. It shows the name quoted, while the value "name" carries it
  // as it was asked for.
  return WireError{"preset_not_found",
                   "preset " + quote_text(error.name) + " not found",
                   {{"name", error.name}}};
}

// ---- ProtocolError --------------------------------------------------------

// A name the module cannot keep is the user's to change; any other line
// error here is the program's own.
WireError wire(const ProtocolError& error) {
  using namespace protocol_error;
  if (const auto* e = std::get_if<NameNotEncodable>(&error)) {
    // For the euro sign this gives code point "U+20AC" and kind "character"; for a line feed
    // "U+000A" and "control", so that a front end can name the number instead of printing the
    // character. Four digits are the minimum, and higher code points keep all of theirs. The cast
    // makes fmt see a plain number.
    return WireError{
        "module_name_not_storable",
        message(error),
        {{"character", utf8_of(e->character)},
         {"code_point", fmt::format("U+{:04X}", static_cast<std::uint32_t>(e->character))},
         {"kind", is_control(e->character) ? "control" : "character"}}};
  }
  if (const auto* e = std::get_if<NameTooLong>(&error)) {
    // Only the two counts can be sent, as the error does not hold the name.
    return WireError{"module_name_too_long",
                     message(error),
                     {{"length", std::to_string(e->length)}, {"limit", std::to_string(e->limit)}}};
  }
  return internal(message(error));
}

// ---- CommandError ---------------------------------------------------------

std::string message(const CommandError& error) {
  // The overload of message() is chosen by the type of the error inside, so its text passes
  // through unchanged. ConfigDir is the one alternative worded here.
  return std::visit(overloaded{
                        [](const SerialError& e) { return message(e); },
                        [](const ProtocolError& e) { return message(e); },
                        [](const ConfigError& e) { return message(e); },
                        [](const command_error::ConfigDir& e) {
                          return "could not resolve config directory: " + e.reason;
                        },
                    },
                    error);
}

WireError wire(const CommandError& error) {
  return std::visit(overloaded{
                        [](const SerialError& e) { return wire(e); },
                        [](const ConfigError& e) { return wire(e); },
                        [](const ProtocolError& e) { return wire(e); },
                        [&](const command_error::ConfigDir& e) {
                          // Built by hand and not with internal(), which would repeat the whole
                          // message as "detail"; here "detail" is the bare reason.
                          WireError w{"internal", message(error), {}};
                          w.values.emplace("detail", e.reason);
                          return w;
                        },
                    },
                    error);
}

}  // namespace orlan
