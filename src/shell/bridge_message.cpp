/*
 * Parses one text from the page into exactly one BridgeMessage alternative, so the caller handles
 * a typed value instead of raw JSON. The kind selects the branch, which checks the strings,
 * booleans and arrays it needs before reading them. Fields a kind does not use are ignored.
 */
#include "shell/bridge_message.hpp"

namespace orlan::shell {

BridgeMessage read_bridge_message(std::string_view text) {
  using namespace bridge_message;
  const auto message = json::parse(text);
  if (!message || !message->is_object()) return Malformed{};
  // Null means the key is absent. The pointer leads into message, so results copy their values
  // out.
  const auto field = [&](const char* key) -> const json::Json* {
    const auto found = message->find(key);
    return found == message->end() ? nullptr : &*found;
  };
  const json::Json* kind = field("kind");
  const bool has_kind = kind != nullptr && kind->is_string();
  const std::string kind_text = has_kind ? kind->get<std::string>() : std::string();
  if (has_kind && kind_text == "ready") return Ready{};
  if (has_kind && kind_text == "listen") {
    const json::Json* events = field("events");
    if (events == nullptr || !events->is_array()) return Malformed{};
    Listen listen;
    // One entry that is not a string rejects the whole list; an empty array is a valid Listen.
    for (const auto& event : *events) {
      if (!event.is_string()) return Malformed{};
      listen.events.push_back(event.get<std::string>());
    }
    return listen;
  }
  if (has_kind && kind_text == "close-guard") {
    // Without a boolean this falls through to the invoke check, which returns Malformed.
    if (const json::Json* on = field("on"); on != nullptr && on->is_boolean()) {
      return CloseGuard{on->get<bool>()};
    }
  }
  if (has_kind && kind_text == "close") return Close{};
  if (has_kind && kind_text == "print-name") {
    if (const json::Json* name = field("name"); name != nullptr && name->is_string()) {
      return PrintName{name->get<std::string>()};
    }
    return Malformed{};
  }
  if (has_kind && kind_text == "language") {
    if (const json::Json* tag = field("tag"); tag != nullptr && tag->is_string()) {
      return Language{tag->get<std::string>()};
    }
    return Malformed{};
  }
  const json::Json* cmd = field("cmd");
  if (!has_kind || kind_text != "invoke" || cmd == nullptr || !cmd->is_string()) {
    return Malformed{};
  }
  const json::Json* args = field("args");
  // A present args is copied as it stands, so null stays null.
  return Invoke{cmd->get<std::string>(), args != nullptr ? *args : json::Json::object()};
}

}  // namespace orlan::shell
