// Fuzzes the conversion of command arguments through the commands'
// declarations, as the table does it before a body runs, without running any
// body: for a fuzzer-chosen command name and
// JSON arguments, no crash, and a refusal is always the exact "invalid args"
// text for one of that command's keys.
//
// Input: the first byte picks a command of the table (or, past the table's
// end, the name is the text up to the first LF); the rest is the arguments'
// JSON text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/commands/command_args.hpp"

namespace {

using namespace orlan;

void check(bool ok) {
  if (!ok) std::abort();
}

// The rejection names one of the command's keys and says why.
bool is_invalid_args(const json::Json& rejection, const CommandInfo& command) {
  if (!rejection.is_string()) return false;
  const std::string text = rejection.get<std::string>();
  return std::any_of(command.keys.begin(), command.keys.end(), [&](std::string_view key) {
    const std::string prefix = invalid_args(key, command.name, "");
    return text.size() > prefix.size() && text.starts_with(prefix);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto commands = command_list();
  std::string name;
  if (data[0] < commands.size()) {
    name = commands[data[0]].name;
  } else {
    const std::size_t end = rest.find('\n');
    name = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const auto args = json::parse(rest);
  if (!args) return 0;

  const bool known = std::any_of(commands.begin(), commands.end(),
                                 [&](const CommandInfo& c) { return c.name == name; });
  const CommandInfo* command = find_command(name);
  check((command != nullptr) == known);
  if (command == nullptr) return 0;
  const auto converted = command->convert(*args);
  if (!converted) {
    check(is_invalid_args(converted.error(), *command));
    return 0;
  }
  // Accepted: every key the command needs is there, once.
  if (command->keys_optional) return 0;
  for (std::string_view key : command->keys) {
    check(args->is_object() && args->contains(key) && !json::is_duplicated(*args, key));
  }
  return 0;
}
