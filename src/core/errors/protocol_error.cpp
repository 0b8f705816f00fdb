/*
 * Builds the display texts of the hex and protocol errors with one lambda per alternative and no
 * catch-all, so that a new alternative does not compile until it has a text.
 */
#include "core/errors/protocol_error.hpp"

#include <fmt/format.h>

#include "core/base/overloaded.hpp"
#include "core/base/quoting.hpp"

namespace orlan {

std::string message(const HexDecodeError& error) {
  using namespace hex_error;
  return std::visit(overloaded{
                        [](const OddLength& e) {
                          return fmt::format("expected an even number of hex characters, got {}",
                                             e.length);
                        },
                        [](const InvalidChar& e) {
                          // The offset counts within one pair of digits, so the text does not
                          // locate the character in a longer line.
                          return fmt::format("invalid hex character {} at offset {}",
                                             quote_char(e.character), e.offset);
                        },
                    },
                    error);
}

std::string message(const ProtocolError& error) {
  using namespace protocol_error;
  // std::visit needs the same result type from each lambda, which is why a bare literal is wrapped
  // in std::string.
  return std::visit(
      overloaded{
          [](const InvalidChannelIndex& e) {
            // The range is spelled out in the text and does not follow the channel count by
            // itself.
            return fmt::format("invalid channel index {}, expected 0..7", e.index);
          },
          [](const NameContainsCr& e) {
            return "module name " + quote_text(e.name) + " contains a CR";
          },
          [](const NameNotEncodable& e) {
            return "module name " + quote_text(e.name) + " contains " + quote_char(e.character) +
                   ", which the module cannot store";
          },
          [](const NameTooLong& e) {
            return fmt::format("module name has {} characters, the module keeps at most {}",
                               e.length, e.limit);
          },
          [](const Empty&) { return std::string("response is empty"); },
          [](const NonAsciiOpcode& e) { return "unknown response opcode " + quote_char(e.opcode); },
          [](const Malformed& e) {
            // The opcode is a char, so fmt prints the letter and not its number.
            return fmt::format("malformed {} response: {}", e.opcode, e.reason);
          },
          [](const Hex& e) { return "hex decode failed: " + message(e.error); },
      },
      error);
}

}  // namespace orlan
