#include "core/protocol/protocol.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/protocol/channel_record.hpp"
#include "core/protocol/hex_encoding.hpp"
#include "core/base/quoting.hpp"
#include "core/base/utf8.hpp"

namespace orlan {
namespace {

constexpr std::size_t kSerialRecordSize = 8;

// ---- characters -----------------------------------------------------------

using Char = Utf8Char;

// The character at the start of `text` (not empty); an ill-formed sequence
// counts as one character, U+FFFD.
Char first_char(std::string_view text) { return char_at(text, 0); }

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += first_char(text.substr(i)).length) ++n;
  return n;
}

// The text in the module's 8-bit character set: one byte per character. On
// failure, the first character that has no such byte.
std::expected<std::string, char32_t> to_module_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Char c = first_char(text.substr(i));
    if (c.code_point > 0xFF) return std::unexpected(c.code_point);
    out += static_cast<char>(c.code_point);
    i += c.length;
  }
  return out;
}

// One byte per character, printable: C0 controls, DEL and C1 controls are
// line ends and flow control to the module, or garbage on its display. The
// invalid-UTF-8 stand-in U+FFFD is above the range and so refused too.
bool is_storable_in_name(char32_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF); }

// ---- reports --------------------------------------------------------------

template <class T>
using Parsed = std::expected<T, ProtocolError>;

ProtocolError malformed(char opcode, std::string reason) {
  return protocol_error::Malformed{opcode, std::move(reason)};
}

// Hex payloads are decoded over the bytes the module sent, so that lengths
// and the reported character are those of the wire ("ä" is one byte). Text
// that cannot have come from the framer is decoded as it is.
Parsed<std::vector<std::uint8_t>> decode_hex(std::string_view payload) {
  // A payload that cannot be narrowed contains bytes of 0x80 or more, which lie outside "@".."O",
  // so decoding it unchanged still ends in an error.
  const auto bytes = to_module_bytes(payload);
  auto decoded = hex_encoding::decode(bytes ? std::string_view(*bytes) : payload);
  if (!decoded) return std::unexpected(protocol_error::Hex{decoded.error()});
  return std::move(*decoded);
}

// Meant for "I" and "O" alone: an opcode other than 'I' is taken as outputs. "I@E" gives the input
// mask 5.
Parsed<Response> parse_mask(char opcode, std::string_view payload) {
  auto bytes = decode_hex(payload);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != 1) {
    return std::unexpected(
        malformed(opcode, fmt::format("expected 1 byte, got {}", bytes->size())));
  }
  if (opcode == 'I') return response::Inputs{(*bytes)[0]};
  return response::Outputs{(*bytes)[0]};
}

Parsed<Response> parse_watchdog(std::string_view payload) {
  // The module may end the report with a "P"; it carries nothing for us.
  if (payload.ends_with('P')) payload.remove_suffix(1);
  // "P" is 64 + 16, one past the last digit "O", so removing it cannot take away a hex digit.
  // "DCB" gives timeout 50 and outputs 0; "DCBOOP" gives 50 and 255.
  auto bytes = decode_hex(payload);
  if (!bytes) return std::unexpected(bytes.error());
  switch (bytes->size()) {
    case 1: return response::WatchdogSetting{{(*bytes)[0], 0}};
    case 2: return response::WatchdogSetting{{(*bytes)[0], (*bytes)[1]}};
    default:
      return std::unexpected(
          malformed('D', fmt::format("expected 1 or 2 bytes, got {}", bytes->size())));
  }
}

Parsed<Response> parse_serial(std::string_view payload) {
  auto bytes = decode_hex(payload);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != kSerialRecordSize) {
    return std::unexpected(malformed('S', fmt::format("expected 8 bytes, got {}", bytes->size())));
  }
  // Bytes 1 to 6 hold the number, last byte first; bytes 0 and 7 are unused.
  const auto& b = *bytes;
  return response::Serial{{b[6], b[5], b[4], b[3], b[2], b[1]}};
}

Parsed<Response> parse_identity(std::string_view payload) {
  if (payload.empty()) return std::unexpected(malformed('U', "missing suffix"));
  const std::size_t suffix_length = first_char(payload).length;
  const std::string_view model = payload.substr(suffix_length);
  // Two characters guarantee that both first_char calls below get text that is not empty. "UAXYZ"
  // gives suffix "A", model "XYZ" and connector "Y".
  if (count_chars(model) < 2) {
    return std::unexpected(malformed('U', "model is shorter than 2 characters"));
  }
  const std::size_t first_length = first_char(model).length;
  const std::size_t second_length = first_char(model.substr(first_length)).length;
  ModuleInfo info;
  info.model = std::string(model);
  info.suffix = std::string(payload.substr(0, suffix_length));
  info.connector = std::string(model.substr(first_length, second_length));
  return response::Identity{std::move(info)};
}

Parsed<Response> parse_channel(std::string_view payload) {
  if (payload.empty()) return std::unexpected(malformed('Z', "missing channel index"));
  const Char digit = first_char(payload);
  if (digit.code_point < U'0' || digit.code_point > U'7') {
    return std::unexpected(malformed('Z', "invalid channel index " + quote_char(digit.code_point)));
  }
  auto bytes = decode_hex(payload.substr(digit.length));
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != CHANNEL_RECORD_SIZE) {
    return std::unexpected(malformed('Z', fmt::format("expected 8 bytes, got {}", bytes->size())));
  }
  auto channel = decode_channel_record(std::span<const std::uint8_t, CHANNEL_RECORD_SIZE>(*bytes));
  if (!channel) {
    const ChannelRecordFault fault = channel.error();
    return std::unexpected(malformed('Z', fault.is_function()
                                              ? fmt::format("unknown function code {}", fault.value)
                                              : fmt::format("unknown time base {}", fault.value)));
  }
  return response::ChannelSetting{static_cast<std::size_t>(digit.code_point - U'0'), *channel};
}

}  // namespace

std::expected<Response, ProtocolError> parse(std::string_view line) {
  // first_char reads text[0], so an empty line must leave before it.
  if (line.empty()) return std::unexpected(protocol_error::Empty{});
  const Char opcode = first_char(line);
  if (opcode.code_point >= 0x80) {
    return std::unexpected(protocol_error::NonAsciiOpcode{opcode.code_point});
  }
  // The opcode is below 0x80 here and thus exactly one byte long, so cutting one byte cannot split
  // a character.
  const std::string_view payload = line.substr(1);
  switch (line[0]) {
    case '>': return response::Alive{};
    case 'V': return response::Version{std::string(payload)};
    case 'N': return response::Name{std::string(payload)};
    case 'I':
    case 'O': return parse_mask(line[0], payload);
    case 'D': return parse_watchdog(payload);
    case 'S': return parse_serial(payload);
    case 'U': return parse_identity(payload);
    case 'Z': return parse_channel(payload);
    default: return response::Unhandled{line[0]};
  }
}

std::expected<std::string, ProtocolError> cmd_write_name(std::string_view name) {
  if (name.find('\r') != std::string_view::npos) {
    return std::unexpected(protocol_error::NameContainsCr{std::string(name)});
  }
  // One pass, so that the character named is the first the module cannot keep.
  std::string bytes;
  for (std::size_t i = 0; i < name.size();) {
    const Char c = first_char(name.substr(i));
    if (!is_storable_in_name(c.code_point)) {
      return std::unexpected(protocol_error::NameNotEncodable{std::string(name), c.code_point});
    }
    bytes += static_cast<char>(c.code_point);
    i += c.length;
  }
  if (bytes.size() > MODULE_NAME_LIMIT) {
    return std::unexpected(protocol_error::NameTooLong{bytes.size(), MODULE_NAME_LIMIT});
  }
  return "n" + bytes;
}

namespace {

// Plain look-alikes the module can keep, for characters people type or paste
// from word processors. Characters without one are left out.
std::string_view look_alike(char32_t c) {
  switch (c) {
    case U'\t': return " ";
    case U'\u2010':  // hyphen
    case U'\u2011':  // non-breaking hyphen
    case U'\u2012':  // figure dash
    case U'\u2013':  // en dash
    case U'\u2014':  // em dash
    case U'\u2015':  // horizontal bar
    case U'\u2212':  // minus sign
      return "-";
    case U'\u2018':
    case U'\u2019':
    case U'\u201A':
    case U'\u2032': return "'";
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
    case U'\u2033': return "\"";
    case U'\u2026': return "...";
    case U'\u2022': return "*";
    case U'\u20AC': return "EUR";
    case U'\u2002':  // en space
    case U'\u2003':  // em space
    case U'\u2009':  // thin space
    case U'\u202F':  // narrow no-break space
      return " ";
    default: return "";
  }
}

}  // namespace

std::string nearest_storable_name(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size() && characters < MODULE_NAME_LIMIT;) {
    const Char c = first_char(name.substr(i));
    const std::string_view piece =
        is_storable_in_name(c.code_point) ? name.substr(i, c.length) : look_alike(c.code_point);
    // A look-alike of several characters goes in only as far as the limit lets it.
    for (std::size_t j = 0; j < piece.size() && characters < MODULE_NAME_LIMIT;) {
      const std::size_t length = first_char(piece.substr(j)).length;
      out += piece.substr(j, length);
      j += length;
      ++characters;
    }
    i += c.length;
  }
  return out;
}

std::expected<std::string, ProtocolError> cmd_write_channel(std::size_t index,
                                                            const Channel& channel) {
  if (index >= CHANNEL_COUNT) return std::unexpected(protocol_error::InvalidChannelIndex{index});
  std::string line = "z";
  line += static_cast<char>('0' + index);
  line += hex_encoding::encode(encode_channel_record(channel));
  return line;
}

std::string cmd_write_watchdog(const Watchdog& watchdog) {
  // Timeout 50 and outputs 255 give "dCBOO".
  const std::array<std::uint8_t, 2> record = {watchdog.timeout_tenths, watchdog.outputs};
  return "d" + hex_encoding::encode(record);
}

}  // namespace orlan
