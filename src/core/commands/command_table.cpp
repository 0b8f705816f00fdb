// The command table: the body of each declared command, and the conversion
// of its outcome into the call's reply.
#include <algorithm>
#include <concepts>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <asio/strand.hpp>
#include <fmt/format.h>

#include "core/commands/command_args.hpp"
#include "core/commands/command_table.hpp"
#include "core/configs/changes.hpp"
#include "core/configs/config_commands.hpp"
#include "core/firmware/firmware.hpp"
#include "core/protocol/module_commands.hpp"
#include "core/protocol/protocol.hpp"
#include "core/configs/presets.hpp"
#include "core/link/port_diagnosis.hpp"
#include "core/link/serial_ports.hpp"
#include "core/errors/wire_error.hpp"
#include "core/base/sha256.hpp"
#include "core/journal/journal_csv.hpp"

namespace orlan {

using Json = json::Json;

struct FlashHandOver {
  struct Kept {
    CheckedFirmware firmware;
    std::optional<StoredConfig> backup;  // still to be stored before the flash
    std::string backup_name;  // as proposed, or as stored once `unfinished`; empty without one
    // A flash of this file failed after the bootloader had answered: the module waits in
    // its bootloader on the file's port. Flashing it again needs no connection (the
    // flasher opens the port itself) and makes no backup (the module has no settings to
    // report now; the one stored before the failed attempt is still the one to restore).
    bool unfinished = false;
    ModuleIdentity module{};  // as it introduced itself before the flash, for the journal
  };

  void keep(Kept kept) {
    std::lock_guard lock(mutex);
    this->kept = std::move(kept);
  }
  std::optional<Kept> take() {
    std::lock_guard lock(mutex);
    return std::exchange(kept, std::nullopt);
  }
  // What `unfinished_flash` tells: the file of a failed flash, without taking it.
  std::optional<Json> unfinished() {
    std::lock_guard lock(mutex);
    if (!kept || !kept->unfinished) return std::nullopt;
    Json file = Json::object();
    file["name"] = kept->firmware.path.filename().string();
    file["size"] = kept->firmware.size;
    file["records"] = kept->firmware.records.size();
    Json out = Json::object();
    out["file"] = std::move(file);
    out["port"] = kept->firmware.port;
    out["backup"] = kept->backup_name.empty() ? Json(nullptr) : Json(kept->backup_name);
    return out;
  }
  void forget() { (void)take(); }

  // Needed although tasks run on strands: each task has its own, so two flash calls may run on
  // different threads at once.
  std::mutex mutex;
  std::optional<Kept> kept;
};

std::shared_ptr<FlashHandOver> make_flash_hand_over() { return std::make_shared<FlashHandOver>(); }

namespace {

using namespace commands;

// ---- outcome conversion ----------------------------------------------------

template <class E>
Json rejection(const E& error) {
  return to_json(wire(error));
}

// For operations that yield nothing: the reply is JSON null, or the error in its wire form.
template <class E>
CommandReply done(const std::expected<void, E>& outcome) {
  if (!outcome) return std::unexpected(rejection(outcome.error()));
  return Json(nullptr);
}

// The value needs a to_json that can be found for its type; a vector uses the template in
// strict_json.hpp, which converts element by element.
template <class T, class E>
CommandReply done(const std::expected<T, E>& outcome) {
  if (!outcome) return std::unexpected(rejection(outcome.error()));
  return to_json(*outcome);
}

// ---- serial link -----------------------------------------------------------

// A port that would not open because another program holds it: the record
// names the holder ("holder", "holder_pid") when the process table shows it,
// so that every front end can say who, without a diagnosis of its own.
template <class E>
Json open_rejection(const E& error) {
  WireError w = wire(error);
  const auto reason = w.values.find("reason");
  const auto port = w.values.find("port");
  if (w.code == "could_not_open" && reason != w.values.end() && reason->second == "in_use" &&
      port != w.values.end()) {
    if (auto holder = named_holder(port_holders(port->second))) {
      w.values.emplace("holder", holder->name);
      w.values.emplace("holder_pid", std::to_string(holder->pid));
    }
  }
  return to_json(w);
}

// The ports given on the command line as they are now: one whose device has gone (an
// unplugged simulator, a closed pseudo-terminal) says so instead of looking like a port
// that can be opened.
void append_extra_ports(std::vector<PortInfo>& ports, const CommandContext& ctx) {
  for (PortInfo port : ctx.extra_ports) {
    std::error_code error;
    if (!std::filesystem::exists(port.name, error)) port.description = "Missing port";
    ports.push_back(std::move(port));
  }
}

CommandReply run(ListPorts, CommandContext& ctx, ListPorts::Args) {
  auto ports = list_ports();
  if (ports) append_extra_ports(*ports, ctx);
  return done(ports);
}

Task<CommandReply> run(DiagnosePort, CommandContext&, DiagnosePort::Args args) {
  co_return to_json(diagnose(gather_port_facts(args.port)));
}

Task<CommandReply> run(Connect, CommandContext& ctx, Connect::Args args) {
  if (auto opened = co_await ctx.serial.connect(ctx.app, args.port); !opened) {
    Json rejected = open_rejection(opened.error());
    if (ctx.journal) ctx.journal->connect_failed(args.port, rejected.value("code", "internal"));
    co_return std::unexpected(std::move(rejected));
  }
  // The connect is recorded once the module has introduced itself.
  if (ctx.journal) ctx.journal->connected(args.port);
  co_return done(co_await ctx.serial.send_line("Q"));
}

Task<CommandReply> run(Disconnect, CommandContext& ctx, Disconnect::Args) {
  co_return done(co_await ctx.serial.disconnect());
}

Task<CommandReply> run(ConnectedPort, CommandContext& ctx, ConnectedPort::Args) {
  auto port = co_await ctx.serial.connected_port();
  co_return port ? Json(*port) : Json(nullptr);
}

// ---- module ----------------------------------------------------------------

Task<CommandReply> request(CommandContext& ctx, std::string_view line) {
  co_return done(co_await send_request(ctx.serial, line));
}

Task<CommandReply> run(Ping, CommandContext& ctx, Ping::Args) { return request(ctx, ">"); }
Task<CommandReply> run(Query, CommandContext& ctx, Query::Args) { return request(ctx, "Q"); }
Task<CommandReply> run(ReadInputs, CommandContext& ctx, ReadInputs::Args) {
  return request(ctx, "I");
}
Task<CommandReply> run(ReadOutputs, CommandContext& ctx, ReadOutputs::Args) {
  return request(ctx, "O");
}

// A write's journal entry is planned before anything is sent and recorded
// once the write has ended, whatever became of it.
std::optional<JournalRecorder::PendingWrite> begin_write(CommandContext& ctx,
                                                         const ConfigSide& sent) {
  if (!ctx.journal) return std::nullopt;
  return ctx.journal->begin_write(sent);
}

void end_write(CommandContext& ctx, const std::optional<JournalRecorder::PendingWrite>& pending,
               std::vector<std::string> written, const std::expected<void, CommandError>& outcome) {
  if (!pending) return;
  if (outcome) {
    ctx.journal->end_write(*pending, written, std::nullopt);
  } else {
    ctx.journal->end_write(*pending, {}, wire(outcome.error()).code);
  }
}

Task<CommandReply> run(WriteName, CommandContext& ctx, WriteName::Args args) {
  ConfigSide sent;
  sent.module_name = args.name;
  const auto pending = begin_write(ctx, sent);
  auto written = co_await write_name(ctx.serial, std::move(args.name));
  end_write(ctx, pending, {"name"}, written);
  co_return done(written);
}

Task<CommandReply> run(WriteWatchdog, CommandContext& ctx, WriteWatchdog::Args args) {
  ConfigSide sent;
  sent.watchdog = args.watchdog;
  const auto pending = begin_write(ctx, sent);
  auto written = co_await write_watchdog(ctx.serial, args.watchdog);
  end_write(ctx, pending, {"watchdog"}, written);
  co_return done(written);
}

// A write without flagged channels is the reset alone: nothing is written, so
// nothing is journalled.
Task<CommandReply> run(WriteChannels, CommandContext& ctx, WriteChannels::Args args) {
  ConfigSide sent;
  std::vector<std::size_t> flagged;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (!args.dirty[i]) continue;
    sent.channels[i] = args.channels[i];
    flagged.push_back(i);
  }
  const auto pending = flagged.empty() ? std::nullopt : begin_write(ctx, sent);
  auto written = co_await write_channels(ctx.app, ctx.serial, ctx.delay, args.channels, args.dirty);
  end_write(ctx, pending, {channels_written(flagged)}, written);
  co_return done(written);
}

// ---- service journal -------------------------------------------------------

// Where a front end without a journal of the window's sends the journal's
// questions.
Json no_journal() {
  return to_json(JournalError{{}, JournalFault::NoDataDir, "this front end keeps no journal"});
}

Task<CommandReply> run(CheckWrite, CommandContext& ctx, CheckWrite::Args args) {
  if (ctx.journal) co_return to_json(ctx.journal->check(args.sent, args.reported, args.restarted));
  co_return to_json(args.reported ? plan_write(args.sent, *args.reported) : std::vector<Change>{});
}

Task<CommandReply> run(JournalEntries, CommandContext& ctx, JournalEntries::Args args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto found = ctx.journal->store().entries({args.serial, args.since, args.limit});
  if (!found) co_return std::unexpected(to_json(found.error()));
  Json out = Json::array();
  for (const Entry& entry : *found) out.push_back(to_json(entry));
  co_return out;
}

Task<CommandReply> run(JournalModules, CommandContext& ctx, JournalModules::Args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto found = ctx.journal->store().modules();
  if (!found) co_return std::unexpected(to_json(found.error()));
  Json out = Json::array();
  for (const ModuleSeen& seen : *found) out.push_back(to_json(seen));
  co_return out;
}

Task<CommandReply> run(LastVerifiedWrite, CommandContext& ctx, LastVerifiedWrite::Args args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto found = ctx.journal->store().entries({args.serial, std::nullopt, std::nullopt});
  if (!found) co_return std::unexpected(to_json(found.error()));
  auto verified = last_verified_config(*found);
  co_return verified ? to_json(verified->write) : Json(nullptr);
}

Task<CommandReply> run(ReplaceCandidates, CommandContext& ctx, ReplaceCandidates::Args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto found = ctx.journal->candidates();
  if (!found) co_return std::unexpected(to_json(found.error()));
  Json out = Json::array();
  for (const ReplaceCandidate& candidate : *found) out.push_back(to_json(candidate));
  co_return out;
}

Task<CommandReply> run(ReplaceStart, CommandContext& ctx, ReplaceStart::Args args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto started = ctx.journal->start_replacement(args.old);
  if (!started) co_return std::unexpected(std::move(started.error()));
  co_return to_json(*started);
}

Task<CommandReply> run(ReplaceFinish, CommandContext& ctx, ReplaceFinish::Args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto result = ctx.journal->finish_replacement();
  if (!result) co_return Json(nullptr);
  co_return Json{{"result", *result}};
}

Task<CommandReply> run(RestoreStart, CommandContext& ctx, RestoreStart::Args args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  ctx.journal->start_restore(std::move(args.backup));
  co_return Json(nullptr);
}

Task<CommandReply> run(RestoreFinish, CommandContext& ctx, RestoreFinish::Args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  ctx.journal->finish_restore();
  co_return Json(nullptr);
}

// Answers the path of the file written, or null when the dialog was cancelled.
Task<CommandReply> run(ExportJournal, CommandContext& ctx, ExportJournal::Args args) {
  if (!ctx.journal) co_return std::unexpected(no_journal());
  auto found = ctx.journal->store().entries({args.serial, std::nullopt, std::nullopt});
  if (!found) co_return std::unexpected(to_json(found.error()));
  std::string name = "journal.csv";
  if (args.serial) {
    std::string serial = *args.serial;
    std::erase(serial, ':');
    name = fmt::format("journal-{}.csv", serial);
    if (!read_proposed_file_name(Json(name))) name = "journal.csv";
  }
  auto exported = co_await export_text(ctx.app, std::move(name), *text_export_filter("csv"),
                                       journal_csv(*found));
  if (!exported) co_return std::unexpected(rejection(exported.error()));
  co_return *exported ? Json((*exported)->string()) : Json(nullptr);
}

// ---- configuration library -------------------------------------------------

CommandReply run(ListConfigs, CommandContext& ctx, ListConfigs::Args) {
  return done(list_configs(ctx.app));
}

CommandReply run(ListUnreadableConfigs, CommandContext& ctx, ListUnreadableConfigs::Args) {
  return done(list_unreadable_configs(ctx.app));
}

CommandReply run(LoadConfig, CommandContext& ctx, LoadConfig::Args args) {
  return done(load_config(ctx.app, std::move(args.name)));
}

CommandReply run(SaveConfig, CommandContext& ctx, SaveConfig::Args args) {
  return done(save_config(ctx.app, std::move(args.name), std::move(args.config)));
}

CommandReply run(CreateConfig, CommandContext& ctx, CreateConfig::Args args) {
  return done(create_config(ctx.app, std::move(args.name), std::move(args.config)));
}

CommandReply run(DeleteConfig, CommandContext& ctx, DeleteConfig::Args args) {
  return done(delete_config(ctx.app, std::move(args.name)));
}

CommandReply run(ListPresets, CommandContext&, ListPresets::Args) {
  return to_json(list_presets());
}

CommandReply run(LoadPreset, CommandContext&, LoadPreset::Args args) {
  return done(load_preset(args.name));
}

CommandReply run(FindMatchingConfigs, CommandContext& ctx, FindMatchingConfigs::Args args) {
  return done(find_matching(ctx.app, args.channels, args.watchdog));
}

CommandReply run(PlanWrite, CommandContext&, PlanWrite::Args args) {
  return to_json(plan_write(args.current, args.wanted));
}

CommandReply run(ChannelReadings, CommandContext&, ChannelReadings::Args args) {
  return channel_readings(args.channels);
}

// {"problem": the write's refusal as a wire error, or null; "nearest": the
// storable text nearest to the name}. The check builds the very line
// write_name would send, so the two cannot disagree.
CommandReply run(CheckName, CommandContext&, CheckName::Args args) {
  const auto line = cmd_write_name(args.name);
  Json out = Json::object();
  out["problem"] = line ? Json(nullptr) : rejection(line.error());
  out["nearest"] = nearest_storable_name(args.name);
  return out;
}

// Answers the path of the file written, or null when the dialog was cancelled.
Task<CommandReply> run(ExportConfig, CommandContext& ctx, ExportConfig::Args args) {
  auto exported = co_await export_config(ctx.app, std::move(args.name));
  if (!exported) co_return std::unexpected(rejection(exported.error()));
  co_return *exported ? Json((*exported)->string()) : Json(nullptr);
}

// Answers the path of the file written, or null when the dialog was cancelled.
Task<CommandReply> run(ExportText, CommandContext& ctx, ExportText::Args args) {
  auto exported = co_await export_text(ctx.app, std::move(args.default_name),
                                       *text_export_filter(args.filter), std::move(args.text));
  if (!exported) co_return std::unexpected(rejection(exported.error()));
  co_return *exported ? Json((*exported)->string()) : Json(nullptr);
}

Task<CommandReply> run(ImportConfig, CommandContext& ctx, ImportConfig::Args) {
  co_return done(co_await import_config(ctx.app));
}

Task<CommandReply> run(ImportLegacyConfig, CommandContext& ctx, ImportLegacyConfig::Args) {
  co_return done(co_await import_legacy_config(ctx.app));
}

// ---- firmware --------------------------------------------------------------

// The first call: the file is chosen and checked, and kept with the backup
// to make; the answer is what the confirmation shows.
Task<CommandReply> choose_firmware_cmd(CommandContext& ctx, FlashConfirm confirm) {
  ctx.flash_hand_over->forget();
  auto chosen = co_await choose_firmware(ctx.app, ctx.serial);
  if (!chosen) co_return std::unexpected(rejection(chosen.error()));
  if (!*chosen) co_return Json(false);
  // Named when the file is chosen, not when the dialog opened.
  std::optional<std::string> backup_name;
  if (confirm.backup) {
    auto name = propose_backup_name(ctx.app, confirm.model);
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
  FlashHandOver::Kept kept{std::move(**chosen), std::move(confirm.backup),
                           backup_name.value_or("")};
  if (ctx.journal) kept.module = ctx.journal->module();
  ctx.flash_hand_over->keep(std::move(kept));
  co_return summary;
}

// The second call: the backup first, then the kept file; or, unconfirmed,
// the kept file is dropped. A flash that fails once the bootloader has
// answered keeps its file, so that it can be flashed again as it stands.
Task<CommandReply> flash_chosen_cmd(CommandContext& ctx, bool confirmed) {
  auto kept = ctx.flash_hand_over->take();
  if (!confirmed) co_return Json(false);
  // A file chosen for another connection (or none) is not flashed. The file of an unfinished
  // flash goes to the port whose module waits for it, also while no connection is held.
  const auto port = co_await ctx.serial.connected_port();
  const bool to_its_port = kept && (port ? *port == kept->firmware.port : kept->unfinished);
  if (!to_its_port) {
    co_return std::unexpected(rejection(FlashError(flash_error::NothingChosen{})));
  }
  std::optional<std::string> backup;
  if (kept->unfinished) {
    if (!kept->backup_name.empty()) backup = kept->backup_name;
  } else if (kept->backup) {
    auto saved = save_backup(ctx.app, kept->backup_name, std::move(*kept->backup));
    if (!saved) {
      // The store's own record, marked as the backup's: the front ends then
      // say that nothing was sent and that a flash without a backup is open.
      WireError refused = wire(saved.error());
      refused.values.emplace("step", "backup");
      co_return std::unexpected(to_json(refused));
    }
    backup = std::move(*saved);
  }
  auto flashed = co_await flash_checked_ended(ctx.app, ctx.serial, ctx.flash_cancel, ctx.delay,
                                              kept->firmware);
  if (ctx.journal) {
    const FlashFacts facts{kept->firmware.path.filename().string(),
                           sha256_of_file(kept->firmware.path).value_or(""),
                           kept->firmware.records.size(), backup};
    std::optional<std::string> error;
    if (!flashed.outcome) error = wire(flashed.outcome.error()).code;
    ctx.journal->record(
        flash_entry(ctx.journal->origin(), kept->firmware.port, kept->module, facts, error));
  }
  if (!flashed.outcome) {
    if (flashed.bootloader_answered || kept->unfinished) {
      FlashHandOver::Kept again{std::move(kept->firmware), std::nullopt, backup.value_or(""), true};
      again.module = std::move(kept->module);
      ctx.flash_hand_over->keep(std::move(again));
    }
    // The backup made for this attempt stays the one to restore, whatever the module holds now.
    Json refused = open_rejection(flashed.outcome.error());
    if (backup) refused["values"]["backup"] = *backup;
    co_return std::unexpected(std::move(refused));
  }
  Json out = Json::object();
  out["flashed"] = *flashed.outcome;
  out["backup"] = backup ? Json(*backup) : Json(nullptr);
  co_return out;
}

// Without arguments the file is chosen and flashed in one go; "confirm"
// stops after the check with a summary, "confirmed" flashes what was kept.
Task<CommandReply> run(FlashFirmware, CommandContext& ctx, FlashFirmware::Args args) {
  if (args.confirm) co_return co_await choose_firmware_cmd(ctx, std::move(*args.confirm));
  if (args.confirmed) co_return co_await flash_chosen_cmd(ctx, *args.confirmed);
  auto flashed = co_await flash_firmware(ctx.app, ctx.serial, ctx.flash_cancel, ctx.delay);
  if (!flashed) co_return std::unexpected(open_rejection(flashed.error()));
  co_return Json(*flashed);
}

CommandReply run(UnfinishedFlash, CommandContext& ctx, UnfinishedFlash::Args) {
  return ctx.flash_hand_over->unfinished().value_or(Json(nullptr));
}

Task<CommandReply> run(ProbeBootloader, CommandContext& ctx, ProbeBootloader::Args) {
  auto found = co_await probe_bootloader(ctx.app, ctx.serial, ctx.delay);
  if (!found) co_return std::unexpected(open_rejection(found.error()));
  Json out = Json::object();
  out["in_bootloader"] = *found;
  co_return out;
}

CommandReply run(CancelFlash, CommandContext& ctx, CancelFlash::Args args) {
  if (args.reason == CancelReason::NoBootloader) {
    ctx.flash_cancel.give_up_search.store(true);
  } else {
    ctx.flash_cancel.requested.store(true);
  }
  return Json(nullptr);
}

// ---- running a declared command --------------------------------------------

// Bodies answer their errors as values; an exception escaping one is a fault
// of ours. It must not unwind into the caller (a GTK signal handler for an
// inline command, a runtime thread for a task), and the call still gets its
// one reply. Both kinds of command pass through here.
void answer(const ReplyFn& reply, std::exception_ptr failure, CommandReply outcome) {
  if (failure) outcome = std::unexpected(Json("internal error: the command failed"));
  reply(std::move(outcome));
}

template <class C>
CommandReply run_inline(CommandContext& ctx, const Json& args) {
  auto converted = convert<C>(args);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return run(C{}, ctx, std::move(*converted));
}

// The arguments are converted inside the task, so that a refusal is answered
// from the runtime as every other reply of a task command.
template <class C>
Task<CommandReply> run_task(CommandContext& ctx, Json args) {
  auto converted = convert<C>(args);
  if (!converted) co_return std::unexpected(std::move(converted.error()));
  co_return co_await run(C{}, ctx, std::move(*converted));
}

template <class C>
void start(CommandContext& ctx, Json args, ReplyFn reply) {
  if constexpr (C::mode == CommandMode::Inline) {
    static_assert(
        std::same_as<decltype(run(C{}, ctx, std::declval<typename C::Args>())), CommandReply>,
        "an inline command's body answers before it returns");
    CommandReply outcome;
    std::exception_ptr failure;
    try {
      outcome = run_inline<C>(ctx, args);
    } catch (...) {
      failure = std::current_exception();
    }
    answer(reply, failure, std::move(outcome));
  } else {
    static_assert(
        std::same_as<decltype(run(C{}, ctx, std::declval<typename C::Args>())), Task<CommandReply>>,
        "a task command's body is a coroutine on the runtime");
    // Each task on a strand: operations raced inside a task (a read against a
    // timer) complete one at a time.
    asio::co_spawn(asio::make_strand(ctx.executor), run_task<C>(ctx, std::move(args)),
                   [reply = std::move(reply)](std::exception_ptr failure, CommandReply outcome) {
                     answer(reply, failure, std::move(outcome));
                   });
  }
}

}  // namespace

std::expected<std::unique_ptr<PortWatch>, std::string> watch_ports(CommandContext& ctx) {
  return PortWatch::start(ctx.executor, [&ctx](std::vector<PortInfo> ports) {
    append_extra_ports(ports, ctx);
    ctx.app.emit("serial://ports", to_json(ports));
  });
}

bool invoke_command(CommandContext& ctx, std::string_view name, json::Json args, ReplyFn reply) {
  return visit_command(Commands{}, name,
                       [&]<class C>() { start<C>(ctx, std::move(args), std::move(reply)); });
}

}  // namespace orlan
