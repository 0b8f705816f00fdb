// Fuzzes the reading of what the page posts to the bridge, then, for a
// command call, the table's conversion of its arguments: no crash, a
// message is only taken for what it says it is, and a refused call is
// refused with the exact "invalid args" text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/commands/command_args.hpp"
#include "shell/bridge_message.hpp"

namespace {

using namespace orlan;
using namespace orlan::shell;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const BridgeMessage message = read_bridge_message(text);
  const auto document = json::parse(text);
  if (std::holds_alternative<bridge_message::Malformed>(message)) return 0;

  // Anything but malformed came from a JSON object with a string kind.
  check(document.has_value() && document->is_object());
  const auto kind = document->find("kind");
  check(kind != document->end() && kind->is_string());
  const std::string kind_text = kind->get<std::string>();
  if (std::holds_alternative<bridge_message::Ready>(message)) check(kind_text == "ready");
  if (std::holds_alternative<bridge_message::Close>(message)) check(kind_text == "close");
  if (const auto* guard = std::get_if<bridge_message::CloseGuard>(&message)) {
    check(kind_text == "close-guard");
    check(document->find("on")->get<bool>() == guard->on);
  }
  if (const auto* call = std::get_if<bridge_message::Invoke>(&message)) {
    check(kind_text == "invoke");
    check(document->find("cmd")->get<std::string>() == call->cmd);
    const CommandInfo* command = find_command(call->cmd);
    if (command == nullptr) return 0;
    if (const auto converted = command->convert(call->args); !converted) {
      const auto& rejection = converted.error();
      check(rejection.is_string() && rejection.get<std::string>().starts_with("invalid args `"));
    }
  }
  return 0;
}
