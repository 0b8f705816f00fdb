#pragma once
// Taking a command's arguments out of the call's JSON object. Pure: the
// table converts a call's arguments with these before its body runs, and a
// failure is the plain "invalid args" string the call is rejected with.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/strict_json.hpp"
#include "core/configs/changes.hpp"
#include "core/configs/stored_config.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

// The bridge's text for an argument that is missing or does not convert.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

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

// ---- the arguments of each command that takes any ---------------------------

// A string argument: "port" of connect and diagnose_port, "name" of
// write_name, load_config, delete_config, load_preset and export_config.
std::expected<std::string, json::Json> string_arg(const json::Json& args, std::string_view command,
                                                  std::string_view key);

struct WriteChannelsArgs {
  Channels channels;
  DirtyFlags dirty;
};
std::expected<WriteChannelsArgs, json::Json> write_channels_args(const json::Json& args);

std::expected<Watchdog, json::Json> write_watchdog_args(const json::Json& args);

struct SaveConfigArgs {
  std::string name;
  StoredConfig config;
};
std::expected<SaveConfigArgs, json::Json> save_config_args(const json::Json& args);

struct MatchingArgs {
  Channels channels;
  Watchdog watchdog;
};
std::expected<MatchingArgs, json::Json> find_matching_args(const json::Json& args);

struct PlanWriteArgs {
  ConfigSide current;
  ConfigSide wanted;
};
std::expected<PlanWriteArgs, json::Json> plan_write_args(const json::Json& args);

using MaybeChannels = std::array<std::optional<Channel>, CHANNEL_COUNT>;
std::expected<MaybeChannels, json::Json> channel_readings_args(const json::Json& args);

// What the first call of a confirmed flash was told about the module.
struct FlashConfirm {
  std::string model;                   // for the backup's name
  std::optional<StoredConfig> backup;  // the module's settings as last reported
};
// flash_firmware's optional arguments: "confirm" stops after the file check,
// "confirmed" flashes (true) or drops (false) the file kept; neither chooses
// and flashes in one go.
struct FlashFirmwareArgs {
  std::optional<FlashConfirm> confirm;
  std::optional<bool> confirmed;
};
std::expected<FlashFirmwareArgs, json::Json> flash_firmware_args(const json::Json& args);

// ---- by command name --------------------------------------------------------

// The conversion the table applies to the arguments of `command`, without
// running it: nothing for a name the table does not have, else success or
// the "invalid args" string. A command without arguments ignores them.
std::optional<std::expected<void, json::Json>> convert_args(std::string_view command,
                                                            const json::Json& args);

// Every command name convert_args knows, in the table's order.
std::span<const std::string_view> converted_commands();

// The argument keys of `command`, in the order they are converted.
std::span<const std::string_view> argument_keys(std::string_view command);

// Whether an accepted call of `command` holds every one of its keys (false for
// flash_firmware, whose keys are each optional).
bool argument_keys_required(std::string_view command);

}  // namespace orlan
