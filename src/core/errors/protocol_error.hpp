#pragma once
// Errors of the line parser and the line encoders, with their display texts.
#include <cstddef>
#include <string>
#include <variant>

namespace orlan {

namespace hex_error {
struct OddLength {
  std::size_t length;
};
struct InvalidChar {
  char32_t character;
  std::size_t offset;
};  // offset within its pair
}  // namespace hex_error

using HexDecodeError = std::variant<hex_error::OddLength, hex_error::InvalidChar>;

std::string message(const HexDecodeError& error);

namespace protocol_error {
struct InvalidChannelIndex {
  std::size_t index;
};
struct NameContainsCr {
  std::string name;
};
// The module keeps a name as one printable byte per character (U+0020 to
// U+007E and U+00A0 to U+00FF): this character is the first it cannot keep.
// Control characters count too: LF ends a line, XON and XOFF switch the
// module's own output, and the others it shows as garbage.
struct NameNotEncodable {
  std::string name;
  char32_t character;
};
// A name longer than the module keeps; the whole name is not carried, as it
// may be of any size.
struct NameTooLong {
  std::size_t length;
  std::size_t limit;
};
struct Empty {};
struct NonAsciiOpcode {
  char32_t opcode;
};
struct Malformed {
  char opcode;
  std::string reason;
};
struct Hex {
  HexDecodeError error;
};
}  // namespace protocol_error

using ProtocolError =
    std::variant<protocol_error::InvalidChannelIndex, protocol_error::NameContainsCr,
                 protocol_error::NameNotEncodable, protocol_error::NameTooLong,
                 protocol_error::Empty, protocol_error::NonAsciiOpcode, protocol_error::Malformed,
                 protocol_error::Hex>;

std::string message(const ProtocolError& error);

}  // namespace orlan
