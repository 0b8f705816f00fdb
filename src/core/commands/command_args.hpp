#pragma once
// Taking a command's arguments out of the call's JSON object.
#include <expected>
#include <string_view>

#include "core/commands/command_table.hpp"
#include "core/base/strict_json.hpp"

namespace orlan {

// Reads argument `key` of `command` with `read` (a strict reader returning
// expected<T, std::string>); any failure becomes the bridge's string.
template <class Read>
auto take_arg(const json::Json& args, std::string_view command, std::string_view key, Read read)
    -> std::expected<typename decltype(read(args))::value_type, json::Json> {
  if (!args.is_object() || !args.contains(key)) {
    return std::unexpected(json::Json(invalid_args(key, command, "missing required key")));
  }
  if (json::is_duplicated(args, key)) {
    return std::unexpected(json::Json(invalid_args(key, command, "key given more than once")));
  }
  auto value = read(args.at(key));
  if (!value) return std::unexpected(json::Json(invalid_args(key, command, value.error())));
  return std::move(*value);
}

}  // namespace orlan
