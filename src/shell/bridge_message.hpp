#pragma once
// What the page posts to the bridge, read from its JSON text. Pure, so that
// it can be tested without a window: the bridge acts on the result.
//
//   {"kind": "ready"}                      the page listens for events
//   {"kind": "listen", "events": [string]} the events the page has listeners
//                                          for now; the others need not come
//   {"kind": "close-guard", "on": bool}    closing must ask the page first
//   {"kind": "close"}                      the page agreed to close
//   {"kind": "language", "tag": string}    the page's language, which the
//                                          native dialogs follow
//   {"kind": "print-name", "name": string} the file name the next print
//                                          offers, without extension
//   {"kind": "invoke", "cmd": string, "args": object}   a command call;
//                                          missing args count as {}
//
// Anything else (not JSON, not an object, an unknown kind, a close-guard
// without a boolean, a listen without an array of strings, a language without a string tag, a
// print-name without a string name, an invoke without a string cmd) is malformed.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/strict_json.hpp"

namespace orlan::shell {

namespace bridge_message {
struct Ready {};
struct Listen {
  std::vector<std::string> events;
};
struct CloseGuard {
  bool on = false;
};
struct Close {};
struct Language {
  std::string tag;
};
struct PrintName {
  std::string name;
};
struct Invoke {
  std::string cmd;
  json::Json args;
};
struct Malformed {};
}  // namespace bridge_message

using BridgeMessage =
    std::variant<bridge_message::Malformed, bridge_message::Ready, bridge_message::Listen,
                 bridge_message::CloseGuard, bridge_message::Close, bridge_message::Language,
                 bridge_message::PrintName, bridge_message::Invoke>;

BridgeMessage read_bridge_message(std::string_view text);

}  // namespace orlan::shell
