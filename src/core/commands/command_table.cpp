// The command table: names, argument keys, inline/task split, and the
// conversion of each body's outcome into the call's reply.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <asio/strand.hpp>

#include "core/commands/command_args.hpp"
#include "core/commands/command_table.hpp"
#include "core/configs/changes.hpp"
#include "core/configs/config_commands.hpp"
#include "core/firmware/firmware.hpp"
#include "core/protocol/module_commands.hpp"
#include "core/configs/presets.hpp"
#include "core/link/port_diagnosis.hpp"
#include "core/link/serial_ports.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

struct FlashHandOver {
  struct Kept {
    CheckedFirmware firmware;
    std::optional<StoredConfig> backup;
    std::string backup_name;  // as proposed; empty without a backup
  };

  void keep(Kept kept) {
    std::lock_guard lock(mutex);
    this->kept = std::move(kept);
  }
  std::optional<Kept> take() {
    std::lock_guard lock(mutex);
    return std::exchange(kept, std::nullopt);
  }
  void forget() { (void)take(); }

  std::mutex mutex;
  std::optional<Kept> kept;
};

std::shared_ptr<FlashHandOver> make_flash_hand_over() { return std::make_shared<FlashHandOver>(); }

namespace {

using Json = json::Json;
using InlineBody = CommandReply (*)(CommandContext&, const Json&);
using TaskBody = Task<CommandReply> (*)(CommandContext&, Json);

struct Entry {
  CommandInfo info;
  InlineBody run_inline = nullptr;
  TaskBody run_task = nullptr;
};

// ---- outcome conversion ----------------------------------------------------

template <class E>
Json rejection(const E& error) {
  return to_json(wire(error));
}

template <class E>
CommandReply done(const std::expected<void, E>& outcome) {
  if (!outcome) return std::unexpected(rejection(outcome.error()));
  return Json(nullptr);
}

template <class T, class E>
CommandReply done(const std::expected<T, E>& outcome) {
  if (!outcome) return std::unexpected(rejection(outcome.error()));
  return to_json(*outcome);
}

// ---- serial link -----------------------------------------------------------

CommandReply list_ports_cmd(CommandContext& ctx, const Json&) {
  auto ports = list_ports();
  if (ports) ports->insert(ports->end(), ctx.extra_ports.begin(), ctx.extra_ports.end());
  return done(ports);
}

Task<CommandReply> diagnose_port_cmd(CommandContext&, Json args) {
  auto port = string_arg(args, "diagnose_port", "port");
  if (!port) co_return std::unexpected(port.error());
  co_return to_json(diagnose(gather_port_facts(*port)));
}

Task<CommandReply> connect_cmd(CommandContext& ctx, Json args) {
  auto port = string_arg(args, "connect", "port");
  if (!port) co_return std::unexpected(port.error());
  if (auto opened = co_await ctx.serial.connect(ctx.app, *port); !opened) co_return done(opened);
  co_return done(co_await ctx.serial.send_line("Q"));
}

Task<CommandReply> disconnect_cmd(CommandContext& ctx, Json) {
  co_return done(co_await ctx.serial.disconnect());
}

Task<CommandReply> connected_port_cmd(CommandContext& ctx, Json) {
  auto port = co_await ctx.serial.connected_port();
  co_return port ? Json(*port) : Json(nullptr);
}

// ---- module commands -------------------------------------------------------

template <char... Line>
Task<CommandReply> request_cmd(CommandContext& ctx, Json) {
  static constexpr char line[] = {Line..., '\0'};
  co_return done(co_await send_request(ctx.serial, line));
}

Task<CommandReply> write_name_cmd(CommandContext& ctx, Json args) {
  auto name = string_arg(args, "write_name", "name");
  if (!name) co_return std::unexpected(name.error());
  co_return done(co_await write_name(ctx.serial, std::move(*name)));
}

Task<CommandReply> write_watchdog_cmd(CommandContext& ctx, Json args) {
  auto watchdog = write_watchdog_args(args);
  if (!watchdog) co_return std::unexpected(watchdog.error());
  co_return done(co_await write_watchdog(ctx.serial, *watchdog));
}

Task<CommandReply> write_channels_cmd(CommandContext& ctx, Json args) {
  auto converted = write_channels_args(args);
  if (!converted) co_return std::unexpected(converted.error());
  co_return done(co_await write_channels(ctx.app, ctx.serial, ctx.delay, converted->channels,
                                         converted->dirty));
}

// ---- configuration library -------------------------------------------------

CommandReply list_configs_cmd(CommandContext& ctx, const Json&) {
  return done(list_configs(ctx.app));
}

CommandReply load_config_cmd(CommandContext& ctx, const Json& args) {
  auto name = string_arg(args, "load_config", "name");
  if (!name) return std::unexpected(name.error());
  return done(load_config(ctx.app, std::move(*name)));
}

CommandReply save_config_cmd(CommandContext& ctx, const Json& args) {
  auto converted = save_config_args(args);
  if (!converted) return std::unexpected(converted.error());
  return done(save_config(ctx.app, std::move(converted->name), std::move(converted->config)));
}

CommandReply delete_config_cmd(CommandContext& ctx, const Json& args) {
  auto name = string_arg(args, "delete_config", "name");
  if (!name) return std::unexpected(name.error());
  return done(delete_config(ctx.app, std::move(*name)));
}

CommandReply list_presets_cmd(CommandContext&, const Json&) { return to_json(list_presets()); }

CommandReply load_preset_cmd(CommandContext&, const Json& args) {
  auto name = string_arg(args, "load_preset", "name");
  if (!name) return std::unexpected(name.error());
  return done(load_preset(*name));
}

CommandReply find_matching_configs_cmd(CommandContext& ctx, const Json& args) {
  auto converted = find_matching_args(args);
  if (!converted) return std::unexpected(converted.error());
  return done(find_matching(ctx.app, converted->channels, converted->watchdog));
}

Task<CommandReply> export_config_cmd(CommandContext& ctx, Json args) {
  auto name = string_arg(args, "export_config", "name");
  if (!name) co_return std::unexpected(name.error());
  co_return done(co_await export_config(ctx.app, std::move(*name)));
}

Task<CommandReply> import_config_cmd(CommandContext& ctx, Json) {
  co_return done(co_await import_config(ctx.app));
}

Task<CommandReply> import_legacy_config_cmd(CommandContext& ctx, Json) {
  co_return done(co_await import_legacy_config(ctx.app));
}

CommandReply plan_write_cmd(CommandContext&, const Json& args) {
  auto converted = plan_write_args(args);
  if (!converted) return std::unexpected(converted.error());
  return to_json(plan_write(converted->current, converted->wanted));
}

CommandReply channel_readings_cmd(CommandContext&, const Json& args) {
  auto channels = channel_readings_args(args);
  if (!channels) return std::unexpected(channels.error());
  return channel_readings(*channels);
}

// ---- firmware --------------------------------------------------------------

// The first call: the file is chosen and checked, and kept with the backup
// to make; the answer is what the confirmation shows.
Task<CommandReply> choose_firmware_cmd(CommandContext& ctx, FlashConfirm confirm_args) {
  auto confirm = &confirm_args;
  ctx.flash_hand_over->forget();
  auto chosen = co_await choose_firmware(ctx.app, ctx.serial);
  if (!chosen) co_return std::unexpected(rejection(chosen.error()));
  if (!*chosen) co_return Json(false);
  // Named when the file is chosen, not when the dialog opened.
  std::optional<std::string> backup_name;
  if (confirm->backup) {
    auto name = propose_backup_name(ctx.app, confirm->model);
    if (!name) co_return std::unexpected(rejection(name.error()));
    backup_name = std::move(*name);
  }

  Json file = Json::object();
  file["name"] = (*chosen)->path.filename().string();
  file["size"] = (*chosen)->size;
  file["records"] = (*chosen)->records.size();
  Json summary = Json::object();
  summary["file"] = std::move(file);
  summary["port"] = (*chosen)->port;
  summary["backup"] = backup_name ? Json(*backup_name) : Json(nullptr);
  ctx.flash_hand_over->keep({std::move(**chosen), std::move(confirm->backup),
                             backup_name.value_or("")});
  co_return summary;
}

// The second call: the backup first, then the kept file; or, unconfirmed,
// the kept file is dropped.
Task<CommandReply> flash_chosen_cmd(CommandContext& ctx, bool confirmed) {
  auto kept = ctx.flash_hand_over->take();
  if (!confirmed) co_return Json(false);
  // A file chosen for another connection (or none) is not flashed.
  const auto port = co_await ctx.serial.connected_port();
  if (!kept || !port || *port != kept->firmware.port) {
    co_return std::unexpected(rejection(FlashError(flash_error::NothingChosen{})));
  }
  std::optional<std::string> backup;
  if (kept->backup) {
    auto saved = save_backup(ctx.app, kept->backup_name, std::move(*kept->backup));
    if (!saved) co_return std::unexpected(rejection(saved.error()));
    backup = std::move(*saved);
  }
  auto flashed = co_await flash_checked(ctx.app, ctx.serial, ctx.flash_cancel, ctx.delay,
                                        kept->firmware);
  if (!flashed) co_return std::unexpected(rejection(flashed.error()));
  Json out = Json::object();
  out["flashed"] = *flashed;
  out["backup"] = backup ? Json(*backup) : Json(nullptr);
  co_return out;
}

// Without arguments the file is chosen and flashed in one go; "confirm"
// stops after the check with a summary, "confirmed" flashes what was kept.
Task<CommandReply> flash_firmware_cmd(CommandContext& ctx, Json args) {
  auto converted = flash_firmware_args(args);
  if (!converted) co_return std::unexpected(converted.error());
  if (converted->confirm) co_return co_await choose_firmware_cmd(ctx, std::move(*converted->confirm));
  if (converted->confirmed) co_return co_await flash_chosen_cmd(ctx, *converted->confirmed);
  auto flashed = co_await flash_firmware(ctx.app, ctx.serial, ctx.flash_cancel, ctx.delay);
  if (!flashed) co_return std::unexpected(rejection(flashed.error()));
  co_return Json(*flashed);
}

CommandReply cancel_flash_cmd(CommandContext& ctx, const Json&) {
  ctx.flash_cancel.requested.store(true);
  return Json(nullptr);
}

const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {{"list_ports", CommandMode::Inline}, list_ports_cmd},
      {{"connect", CommandMode::Task}, nullptr, connect_cmd},
      {{"disconnect", CommandMode::Task}, nullptr, disconnect_cmd},
      {{"connected_port", CommandMode::Task}, nullptr, connected_port_cmd},
      {{"diagnose_port", CommandMode::Task}, nullptr, diagnose_port_cmd},
      {{"ping", CommandMode::Task}, nullptr, request_cmd<'>'>},
      {{"query", CommandMode::Task}, nullptr, request_cmd<'Q'>},
      {{"read_inputs", CommandMode::Task}, nullptr, request_cmd<'I'>},
      {{"read_outputs", CommandMode::Task}, nullptr, request_cmd<'O'>},
      {{"write_name", CommandMode::Task}, nullptr, write_name_cmd},
      {{"write_watchdog", CommandMode::Task}, nullptr, write_watchdog_cmd},
      {{"write_channels", CommandMode::Task}, nullptr, write_channels_cmd},
      {{"flash_firmware", CommandMode::Task}, nullptr, flash_firmware_cmd},
      {{"cancel_flash", CommandMode::Inline}, cancel_flash_cmd},
      {{"list_configs", CommandMode::Inline}, list_configs_cmd},
      {{"load_config", CommandMode::Inline}, load_config_cmd},
      {{"save_config", CommandMode::Inline}, save_config_cmd},
      {{"delete_config", CommandMode::Inline}, delete_config_cmd},
      {{"list_presets", CommandMode::Inline}, list_presets_cmd},
      {{"load_preset", CommandMode::Inline}, load_preset_cmd},
      {{"find_matching_configs", CommandMode::Inline}, find_matching_configs_cmd},
      {{"plan_write", CommandMode::Inline}, plan_write_cmd},
      {{"channel_readings", CommandMode::Inline}, channel_readings_cmd},
      {{"export_config", CommandMode::Task}, nullptr, export_config_cmd},
      {{"import_config", CommandMode::Task}, nullptr, import_config_cmd},
      {{"import_legacy_config", CommandMode::Task}, nullptr, import_legacy_config_cmd},
  };
  return entries;
}

std::vector<CommandInfo> infos() {
  std::vector<CommandInfo> out;
  for (const auto& e : table()) out.push_back(e.info);
  return out;
}

}  // namespace

std::span<const CommandInfo> command_list() {
  static const std::vector<CommandInfo> list = infos();
  return list;
}

std::expected<std::unique_ptr<PortWatch>, std::string> watch_ports(CommandContext& ctx) {
  return PortWatch::start(ctx.executor, [&ctx](std::vector<PortInfo> ports) {
    ports.insert(ports.end(), ctx.extra_ports.begin(), ctx.extra_ports.end());
    ctx.app.emit("serial://ports", to_json(ports));
  });
}

bool invoke_command(CommandContext& ctx, std::string_view name, json::Json args, ReplyFn reply) {
  const Entry* entry = nullptr;
  for (const auto& e : table()) {
    if (e.info.name == name) entry = &e;
  }
  if (entry == nullptr) return false;

  if (entry->info.mode == CommandMode::Inline) {
    reply(entry->run_inline(ctx, args));
    return true;
  }
  // Each task on a strand: operations raced inside a task (a read against a
  // timer) complete one at a time.
  asio::co_spawn(asio::make_strand(ctx.executor), entry->run_task(ctx, std::move(args)),
                 [reply = std::move(reply)](std::exception_ptr failure, CommandReply outcome) {
                   if (failure) {
                     outcome = std::unexpected(Json("internal error: the command failed"));
                   }
                   reply(std::move(outcome));
                 });
  return true;
}

}  // namespace orlan
