#include "core/commands/command_args.hpp"

#include <array>

#include <fmt/format.h>

namespace orlan {
namespace {

using Json = json::Json;
using Check = std::expected<void, Json> (*)(const Json&);

template <class T>
std::expected<void, Json> outcome(const std::expected<T, Json>& converted) {
  if (!converted) return std::unexpected(converted.error());
  return {};
}

template <auto Convert>
std::expected<void, Json> discard(const Json& args) {
  return outcome(Convert(args));
}

template <const char* Command, const char* Key>
std::expected<void, Json> string_check(const Json& args) {
  return outcome(string_arg(args, Command, Key));
}

struct Rule {
  std::string_view command;
  Check check;  // nullptr: no arguments
  std::span<const std::string_view> keys;
  bool keys_optional = false;  // each key may be left out
};

constexpr char kConnect[] = "connect";
constexpr char kDiagnosePort[] = "diagnose_port";
constexpr char kWriteName[] = "write_name";
constexpr char kLoadConfig[] = "load_config";
constexpr char kDeleteConfig[] = "delete_config";
constexpr char kLoadPreset[] = "load_preset";
constexpr char kExportConfig[] = "export_config";
constexpr char kPort[] = "port";
constexpr char kName[] = "name";

constexpr std::array<std::string_view, 1> kPortKeys = {"port"};
constexpr std::array<std::string_view, 1> kNameKeys = {"name"};
constexpr std::array<std::string_view, 1> kWatchdogKeys = {"watchdog"};
constexpr std::array<std::string_view, 2> kWriteChannelsKeys = {"channels", "dirty"};
constexpr std::array<std::string_view, 2> kSaveConfigKeys = {"name", "config"};
constexpr std::array<std::string_view, 2> kMatchingKeys = {"channels", "watchdog"};
constexpr std::array<std::string_view, 2> kPlanWriteKeys = {"current", "wanted"};
constexpr std::array<std::string_view, 1> kChannelReadingsKeys = {"channels"};
constexpr std::array<std::string_view, 2> kFlashKeys = {"confirm", "confirmed"};

constexpr std::array<Rule, 26> kRules = {{
    {"list_ports", nullptr, {}},
    {"connect", string_check<kConnect, kPort>, kPortKeys},
    {"disconnect", nullptr, {}},
    {"connected_port", nullptr, {}},
    {"diagnose_port", string_check<kDiagnosePort, kPort>, kPortKeys},
    {"ping", nullptr, {}},
    {"query", nullptr, {}},
    {"read_inputs", nullptr, {}},
    {"read_outputs", nullptr, {}},
    {"write_name", string_check<kWriteName, kName>, kNameKeys},
    {"write_watchdog", discard<write_watchdog_args>, kWatchdogKeys},
    {"write_channels", discard<write_channels_args>, kWriteChannelsKeys},
    {"flash_firmware", discard<flash_firmware_args>, kFlashKeys, true},
    {"cancel_flash", nullptr, {}},
    {"list_configs", nullptr, {}},
    {"load_config", string_check<kLoadConfig, kName>, kNameKeys},
    {"save_config", discard<save_config_args>, kSaveConfigKeys},
    {"delete_config", string_check<kDeleteConfig, kName>, kNameKeys},
    {"list_presets", nullptr, {}},
    {"load_preset", string_check<kLoadPreset, kName>, kNameKeys},
    {"find_matching_configs", discard<find_matching_args>, kMatchingKeys},
    {"plan_write", discard<plan_write_args>, kPlanWriteKeys},
    {"channel_readings", discard<channel_readings_args>, kChannelReadingsKeys},
    {"export_config", string_check<kExportConfig, kName>, kNameKeys},
    {"import_config", nullptr, {}},
    {"import_legacy_config", nullptr, {}},
}};

constexpr std::array<std::string_view, kRules.size()> rule_names() {
  std::array<std::string_view, kRules.size()> names{};
  for (std::size_t i = 0; i < kRules.size(); ++i) names[i] = kRules[i].command;
  return names;
}
constexpr auto kRuleNames = rule_names();

const Rule* find_rule(std::string_view command) {
  for (const auto& rule : kRules) {
    if (rule.command == command) return &rule;
  }
  return nullptr;
}

}  // namespace

static std::expected<FlashConfirm, std::string> read_flash_confirm(const Json& value) {
  if (!value.is_object()) return std::unexpected("expected an object");
  FlashConfirm confirm;
  if (!value.contains("model")) return std::unexpected("missing key `model`");
  auto model = json::read_string(value.at("model"));
  if (!model) return std::unexpected("model: " + model.error());
  confirm.model = std::move(*model);
  if (!value.contains("backup")) return std::unexpected("missing key `backup`");
  if (!value.at("backup").is_null()) {
    auto backup = read_stored_config(value.at("backup"));
    if (!backup) return std::unexpected("backup: " + backup.error());
    confirm.backup = std::move(*backup);
  }
  return confirm;
}

std::expected<FlashFirmwareArgs, Json> flash_firmware_args(const Json& args) {
  FlashFirmwareArgs out;
  if (args.is_object() && args.contains("confirm")) {
    auto confirm = take_arg(args, "flash_firmware", "confirm", read_flash_confirm);
    if (!confirm) return std::unexpected(confirm.error());
    out.confirm = std::move(*confirm);
  } else if (args.is_object() && args.contains("confirmed")) {
    auto confirmed = take_arg(args, "flash_firmware", "confirmed", json::read_bool);
    if (!confirmed) return std::unexpected(confirmed.error());
    out.confirmed = *confirmed;
  }
  return out;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::expected<std::string, Json> string_arg(const Json& args, std::string_view command,
                                            std::string_view key) {
  return take_arg(args, command, key, json::read_string);
}

std::expected<WriteChannelsArgs, Json> write_channels_args(const Json& args) {
  auto channels = take_arg(args, "write_channels", "channels", read_channels);
  if (!channels) return std::unexpected(channels.error());
  auto dirty = take_arg(args, "write_channels", "dirty", read_dirty_flags);
  if (!dirty) return std::unexpected(dirty.error());
  return WriteChannelsArgs{*channels, *dirty};
}

std::expected<Watchdog, Json> write_watchdog_args(const Json& args) {
  return take_arg(args, "write_watchdog", "watchdog", read_watchdog);
}

std::expected<SaveConfigArgs, Json> save_config_args(const Json& args) {
  auto name = take_arg(args, "save_config", "name", json::read_string);
  if (!name) return std::unexpected(name.error());
  auto config = take_arg(args, "save_config", "config", read_stored_config);
  if (!config) return std::unexpected(config.error());
  return SaveConfigArgs{std::move(*name), std::move(*config)};
}

std::expected<MatchingArgs, Json> find_matching_args(const Json& args) {
  auto channels = take_arg(args, "find_matching_configs", "channels", read_channels);
  if (!channels) return std::unexpected(channels.error());
  auto watchdog = take_arg(args, "find_matching_configs", "watchdog", read_watchdog);
  if (!watchdog) return std::unexpected(watchdog.error());
  return MatchingArgs{*channels, *watchdog};
}

std::expected<PlanWriteArgs, Json> plan_write_args(const Json& args) {
  auto current = take_arg(args, "plan_write", "current", read_config_side);
  if (!current) return std::unexpected(current.error());
  auto wanted = take_arg(args, "plan_write", "wanted", read_config_side);
  if (!wanted) return std::unexpected(wanted.error());
  return PlanWriteArgs{std::move(*current), std::move(*wanted)};
}

std::expected<MaybeChannels, Json> channel_readings_args(const Json& args) {
  auto side = take_arg(args, "channel_readings", "channels", [](const Json& value) {
    return read_config_side(Json{{"channels", value}});
  });
  if (!side) return std::unexpected(side.error());
  return side->channels;
}

std::optional<std::expected<void, Json>> convert_args(std::string_view command, const Json& args) {
  const Rule* rule = find_rule(command);
  if (rule == nullptr) return std::nullopt;
  if (rule->check == nullptr) return std::expected<void, Json>{};
  return rule->check(args);
}

std::span<const std::string_view> converted_commands() { return kRuleNames; }

std::span<const std::string_view> argument_keys(std::string_view command) {
  const Rule* rule = find_rule(command);
  return rule == nullptr ? std::span<const std::string_view>{} : rule->keys;
}

bool argument_keys_required(std::string_view command) {
  const Rule* rule = find_rule(command);
  return rule != nullptr && !rule->keys_optional;
}

}  // namespace orlan
