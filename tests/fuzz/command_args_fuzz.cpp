// Fuzzes the conversion of command arguments as the table does it before a
// body runs, without running any body: for a fuzzer-chosen command name and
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
bool is_invalid_args(const json::Json& rejection, std::string_view command) {
  if (!rejection.is_string()) return false;
  const std::string text = rejection.get<std::string>();
  const auto keys = argument_keys(command);
  return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) {
    const std::string prefix = invalid_args(key, command, "");
    return text.size() > prefix.size() && text.starts_with(prefix);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto names = converted_commands();
  std::string name;
  if (data[0] < names.size()) {
    name = names[data[0]];
  } else {
    const std::size_t end = rest.find('\n');
    name = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const auto args = json::parse(rest);
  if (!args) return 0;

  const bool known = std::find(names.begin(), names.end(), name) != names.end();
  const auto converted = convert_args(name, *args);
  check(converted.has_value() == known);
  if (!converted) return 0;
  if (!*converted) {
    check(is_invalid_args(converted->error(), name));
    return 0;
  }
  // Accepted: every key the command needs is there, once.
  if (!argument_keys_required(name)) return 0;
  for (std::string_view key : argument_keys(name)) {
    check(args->is_object() && args->contains(key) && !json::is_duplicated(*args, key));
  }
  return 0;
}
