/*
 * Takes a parsed request to the verb that carries it out and returns that verb's exit status.
 * run() first makes sure there is a journal, then dispatches on the request's type; run_cli() puts
 * the parsing in front. A caller that installs a Ctrl+C handler asks handles_interrupt() between
 * parsing and running, as main does, and so calls run() itself.
 */
#include "orlanctl/verbs.hpp"

#include <memory>

#include <fmt/format.h>

#include "core/journal/sqlite_journal.hpp"

#include "orlanctl/verbs/session.hpp"

namespace orlan::cli {

bool handles_interrupt(const Request& request) {
  if (std::holds_alternative<FlashRequest>(request)) return true;
  if (std::holds_alternative<WriteRequest>(request) ||
      std::holds_alternative<ApplyRequest>(request) ||
      std::holds_alternative<ReplaceRequest>(request)) {
    return true;
  }
  // A single listing may simply be ended by Ctrl+C; only the watch has to notice the flag and
  // stop.
  if (const auto* ports = std::get_if<PortsRequest>(&request)) return ports->watch;
  if (std::holds_alternative<MonitorRequest>(request)) return true;
  if (const auto* invoke = std::get_if<InvokeRequest>(&request)) {
    // A command called by name gets the same treatment as the flash verb when it is the one that
    // flashes.
    return invoke->command == "flash_firmware";
  }
  return false;
}

int run(const Request& request, Env& given) {
  // Works on a copy, because env.journal may be pointed at the local journal below; written to the
  // caller's Env, that pointer would dangle after the return. The console is a reference, so
  // output still goes to the caller's.
  Env env = given;
  std::unique_ptr<Journal> journal;
  if (env.journal == nullptr) {
    if (auto path = default_journal_path()) {
      journal = std::make_unique<SqliteJournal>(std::move(*path));
    } else {
      // Without a path the verbs still get a journal object, one that carries the reason, so
      // env.journal is never null from here on.
      journal = std::make_unique<UnavailableJournal>(
          JournalError{{}, JournalFault::NoDataDir, std::move(path.error())});
    }
    env.journal = journal.get();
  }
  return std::visit(
      [&](const auto& r) -> int {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, HelpRequest>) {
          env.console.out(help_text(r.topic));
          return kExitOk;
        } else if constexpr (std::is_same_v<R, VersionRequest>) {
          env.console.out(fmt::format("{}\n", kVersionText));
          return kExitOk;
        } else if constexpr (std::is_same_v<R, InvokeRequest>) {
          return verb::run_invoke(r, env);
        } else if constexpr (std::is_same_v<R, PortsRequest>) {
          return verb::run_ports(r, env);
        } else if constexpr (std::is_same_v<R, DiagnoseRequest>) {
          return verb::run_diagnose(r, env);
        } else if constexpr (std::is_same_v<R, ReadRequest>) {
          return verb::run_read(r, env);
        } else if constexpr (std::is_same_v<R, WriteRequest>) {
          return verb::run_write(r, env);
        } else if constexpr (std::is_same_v<R, ApplyRequest>) {
          return verb::run_apply(r, env);
        } else if constexpr (std::is_same_v<R, ReplaceRequest>) {
          return verb::run_replace(r, env);
        } else if constexpr (std::is_same_v<R, FlashRequest>) {
          return verb::run_flash(r, env);
        } else if constexpr (std::is_same_v<R, MonitorRequest>) {
          return verb::run_monitor(r, env);
        } else if constexpr (std::is_same_v<R, ConfigsRequest>) {
          return verb::run_configs(r, env);
        } else {
          // Every type not named above ends here, so a new request type needs its own branch
          // before this one.
          return verb::run_journal(r, env);
        }
      },
      request);
}

int run_cli(std::span<const std::string_view> args, Env& env) {
  auto request = parse_command_line(args);
  if (!request) {
    env.console.err(usage_error_text(request.error()));
    return kExitUsage;
  }
  return run(*request, env);
}

}  // namespace orlan::cli
