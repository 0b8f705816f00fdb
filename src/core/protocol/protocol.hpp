#pragma once
// The line language between the tool and the module: what each report line
// means (`parse`) and how the write commands are spelled (`cmd_write_*`).
// Pure functions, no state and no I/O; the serial link frames and moves the
// lines.
//
// Text conventions. A received line holds one character per byte the module
// sent (byte b is the character U+00bb, kept as UTF-8), so `parse` takes
// UTF-8 and counts characters, not UTF-8 bytes. The module itself speaks an
// 8-bit character set, so the command lines built here are the raw bytes to
// send, one byte per character; for the ASCII commands that is the same text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "core/errors/protocol_error.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

namespace response {
// "U": the module's identity; firmware, serial and name are left empty.
struct Identity {
  ModuleInfo info;
  friend bool operator==(const Identity&, const Identity&) = default;
};
// "V": the firmware version text, unchanged.
struct Version {
  std::string text;
  friend bool operator==(const Version&, const Version&) = default;
};
// "S": the serial number in ModuleInfo order (reverse of the wire order).
struct Serial {
  std::array<std::uint8_t, 6> bytes{};
  friend bool operator==(const Serial&, const Serial&) = default;
};
// "N": the module name, unchanged.
struct Name {
  std::string text;
  friend bool operator==(const Name&, const Name&) = default;
};
// "Z": one channel's settings.
struct ChannelSetting {
  std::size_t index = 0;
  Channel channel;
  friend bool operator==(const ChannelSetting&, const ChannelSetting&) = default;
};
// "D": the watchdog.
struct WatchdogSetting {
  Watchdog watchdog;
  friend bool operator==(const WatchdogSetting&, const WatchdogSetting&) = default;
};
// "I" and "O": the input and output masks.
struct Inputs {
  std::uint8_t mask = 0;
  friend bool operator==(const Inputs&, const Inputs&) = default;
};
struct Outputs {
  std::uint8_t mask = 0;
  friend bool operator==(const Outputs&, const Outputs&) = default;
};
// ">": a sign of life.
struct Alive {
  friend bool operator==(const Alive&, const Alive&) = default;
};
// Any other ASCII opcode: not an error, just nothing the tool uses.
struct Unhandled {
  char opcode = 0;
  friend bool operator==(const Unhandled&, const Unhandled&) = default;
};
}  // namespace response

using Response =
    std::variant<response::Identity, response::Version, response::Serial, response::Name,
                 response::ChannelSetting, response::WatchdogSetting, response::Inputs,
                 response::Outputs, response::Alive, response::Unhandled>;

// Parses one report line (UTF-8, without its CR). Any text is accepted:
// malformed UTF-8, which the line framer never produces, counts one U+FFFD
// per bad byte.
std::expected<Response, ProtocolError> parse(std::string_view line);

// The most characters of a name the module keeps.
inline constexpr std::size_t MODULE_NAME_LIMIT = 20;

// "n" + the name. The result is RAW BYTES, not UTF-8: each character of the
// (UTF-8) name becomes that single byte, so "Übung" becomes
// 'n' 0xDC 'b' 'u' 'n' 'g'. Refused, in this order: a name with a CR; one
// with a character the module cannot keep (any control character, or one
// above U+00FF), naming the first; one longer than MODULE_NAME_LIMIT.
std::expected<std::string, ProtocolError> cmd_write_name(std::string_view name);

// The storable text nearest to `name`, for offering in place of a name that
// cmd_write_name refuses: each character the module cannot keep becomes its
// plain look-alike ("–" becomes "-", "…" "..."), a tab a space, anything
// else without one is left out, and the whole is cut to MODULE_NAME_LIMIT.
// A storable name comes back unchanged.
std::string nearest_storable_name(std::string_view name);

// "z" + the index digit + the hex of the 8-byte channel record (18 bytes).
std::expected<std::string, ProtocolError> cmd_write_channel(std::size_t index,
                                                            const Channel& channel);

// "d" + the hex of [timeout_tenths, outputs] (5 bytes).
std::string cmd_write_watchdog(const Watchdog& watchdog);

}  // namespace orlan
