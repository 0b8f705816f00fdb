#pragma once
// Every command, declared once: its name, whether it answers inline (on the
// caller's thread, before the call returns) or as a task on the runtime, and
// its arguments with their conversion from the call's JSON object. Pure:
// the table (command_table.cpp) pairs each declaration with its body, which
// takes the converted arguments; the tests and the fuzzers convert through
// the same declarations without running a body.
//
// Adding a command: a declaration below, its name in `Commands`, and a
// `run(Declaration, CommandContext&, Declaration::Args)` body in
// command_table.cpp (returning CommandReply when inline, Task<CommandReply>
// for a task).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/base/strict_json.hpp"
#include "core/configs/changes.hpp"
#include "core/configs/stored_config.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

enum class CommandMode { Inline, Task };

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

// One required argument: its key, the strict reader of its value and the
// member of the command's Args it fills.
template <class Args, class T>
struct ArgKey {
  std::string_view name;
  T Args::*member;
  std::expected<T, std::string> (*read)(const json::Json&);
};

template <class Args, class T>
constexpr ArgKey<Args, T> arg(std::string_view name, T Args::*member,
                              std::expected<T, std::string> (*read)(const json::Json&)) {
  return {name, member, read};
}

namespace commands {

struct InlineCommand {
  static constexpr CommandMode mode = CommandMode::Inline;
};
struct TaskCommand {
  static constexpr CommandMode mode = CommandMode::Task;
};
// A command without arguments takes whatever it is given.
struct NoArgs {
  struct Args {};
  static constexpr std::tuple<> keys{};
};

// ---- serial link -----------------------------------------------------------

struct ListPorts : InlineCommand, NoArgs {
  static constexpr std::string_view name = "list_ports";
};
struct Connect : TaskCommand {
  static constexpr std::string_view name = "connect";
  struct Args {
    std::string port;
  };
  static constexpr std::tuple keys{arg("port", &Args::port, json::read_string)};
};
struct Disconnect : TaskCommand, NoArgs {
  static constexpr std::string_view name = "disconnect";
};
struct ConnectedPort : TaskCommand, NoArgs {
  static constexpr std::string_view name = "connected_port";
};
struct DiagnosePort : TaskCommand {
  static constexpr std::string_view name = "diagnose_port";
  struct Args {
    std::string port;
  };
  static constexpr std::tuple keys{arg("port", &Args::port, json::read_string)};
};

// ---- module ----------------------------------------------------------------

struct Ping : TaskCommand, NoArgs {
  static constexpr std::string_view name = "ping";
};
struct Query : TaskCommand, NoArgs {
  static constexpr std::string_view name = "query";
};
struct ReadInputs : TaskCommand, NoArgs {
  static constexpr std::string_view name = "read_inputs";
};
struct ReadOutputs : TaskCommand, NoArgs {
  static constexpr std::string_view name = "read_outputs";
};
struct WriteName : TaskCommand {
  static constexpr std::string_view name = "write_name";
  struct Args {
    std::string name;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string)};
};
struct WriteWatchdog : TaskCommand {
  static constexpr std::string_view name = "write_watchdog";
  struct Args {
    Watchdog watchdog;
  };
  static constexpr std::tuple keys{arg("watchdog", &Args::watchdog, read_watchdog)};
};
struct WriteChannels : TaskCommand {
  static constexpr std::string_view name = "write_channels";
  struct Args {
    Channels channels;
    DirtyFlags dirty;
  };
  static constexpr std::tuple keys{arg("channels", &Args::channels, read_channels),
                                   arg("dirty", &Args::dirty, read_dirty_flags)};
};

// ---- firmware --------------------------------------------------------------

// What the first call of a confirmed flash was told about the module.
struct FlashConfirm {
  std::string model;                   // for the backup's name
  std::optional<StoredConfig> backup;  // the module's settings as last reported
};

// Its arguments are each optional and exclusive: "confirm" stops after the
// file check, "confirmed" flashes (true) or drops (false) the file kept;
// neither chooses and flashes in one go. "confirm" wins when both are given.
struct FlashFirmware : TaskCommand {
  static constexpr std::string_view name = "flash_firmware";
  struct Args {
    std::optional<FlashConfirm> confirm;
    std::optional<bool> confirmed;
  };
  static constexpr std::array<std::string_view, 2> optional_keys = {"confirm", "confirmed"};
  static std::expected<Args, json::Json> convert(const json::Json& args);
};
// Why a flash is stopped: the user's cancel (the default), or a caller that
// no longer waits for the bootloader ("no_bootloader"), which ends only the
// search for it.
enum class CancelReason { User, NoBootloader };

struct CancelFlash : InlineCommand {
  static constexpr std::string_view name = "cancel_flash";
  struct Args {
    CancelReason reason = CancelReason::User;
  };
  static constexpr std::array<std::string_view, 1> optional_keys = {"reason"};
  static std::expected<Args, json::Json> convert(const json::Json& args);
};
// The file of a flash that failed once the bootloader had answered, kept for flashing it
// again ("confirmed": true), or null: {file: {name, size, records}, port, backup}.
struct UnfinishedFlash : InlineCommand, NoArgs {
  static constexpr std::string_view name = "unfinished_flash";
};
// Whether the connected module waits in its bootloader: {in_bootloader: bool}. The link
// stays connected (it lets the port go for the probes, untold, and takes it back).
struct ProbeBootloader : TaskCommand, NoArgs {
  static constexpr std::string_view name = "probe_bootloader";
};

// ---- configuration library -------------------------------------------------

struct ListConfigs : InlineCommand, NoArgs {
  static constexpr std::string_view name = "list_configs";
};
// The folder's entries that list_configs leaves out because they are no
// configuration, each with the reason: apart, so that no reader of the list
// takes one for a configuration.
struct ListUnreadableConfigs : InlineCommand, NoArgs {
  static constexpr std::string_view name = "list_unreadable_configs";
};
struct LoadConfig : InlineCommand {
  static constexpr std::string_view name = "load_config";
  struct Args {
    std::string name;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string)};
};
struct SaveConfig : InlineCommand {
  static constexpr std::string_view name = "save_config";
  struct Args {
    std::string name;
    StoredConfig config;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string),
                                   arg("config", &Args::config, read_stored_config)};
};
// Like save_config, but refuses a name that is taken (config_exists).
struct CreateConfig : InlineCommand {
  static constexpr std::string_view name = "create_config";
  struct Args {
    std::string name;
    StoredConfig config;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string),
                                   arg("config", &Args::config, read_stored_config)};
};
struct DeleteConfig : InlineCommand {
  static constexpr std::string_view name = "delete_config";
  struct Args {
    std::string name;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string)};
};
struct ListPresets : InlineCommand, NoArgs {
  static constexpr std::string_view name = "list_presets";
};
struct LoadPreset : InlineCommand {
  static constexpr std::string_view name = "load_preset";
  struct Args {
    std::string name;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string)};
};
struct FindMatchingConfigs : InlineCommand {
  static constexpr std::string_view name = "find_matching_configs";
  struct Args {
    Channels channels;
    Watchdog watchdog;
  };
  static constexpr std::tuple keys{arg("channels", &Args::channels, read_channels),
                                   arg("watchdog", &Args::watchdog, read_watchdog)};
};
// What writing `wanted` would change on a module holding `current`.
struct PlanWrite : InlineCommand {
  static constexpr std::string_view name = "plan_write";
  struct Args {
    ConfigSide current;
    ConfigSide wanted;
  };
  static constexpr std::tuple keys{arg("current", &Args::current, read_config_side),
                                   arg("wanted", &Args::wanted, read_config_side)};
};
// What each channel's settings mean to the module.
struct ChannelReadings : InlineCommand {
  static constexpr std::string_view name = "channel_readings";
  struct Args {
    MaybeChannels channels;
  };
  static constexpr std::tuple keys{arg("channels", &Args::channels, read_maybe_channels)};
};
struct ExportConfig : TaskCommand {
  static constexpr std::string_view name = "export_config";
  struct Args {
    std::string name;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string)};
};
// The filter of a text export ("csv"): one the core knows, so that the
// dialog's filter is the core's own.
std::expected<std::string, std::string> read_text_filter(const json::Json& value);
// The file name a save dialog proposes: a single name, no folder.
std::expected<std::string, std::string> read_proposed_file_name(const json::Json& value);
// Saves a text the interface made (the timeline's CSV) where the user
// chooses, under the rules of export_config for the file chosen.
struct ExportText : TaskCommand {
  static constexpr std::string_view name = "export_text";
  struct Args {
    std::string default_name;
    std::string filter;
    std::string text;
  };
  static constexpr std::tuple keys{
      arg("default_name", &Args::default_name, read_proposed_file_name),
      arg("filter", &Args::filter, read_text_filter), arg("text", &Args::text, json::read_string)};
};
struct ImportConfig : TaskCommand, NoArgs {
  static constexpr std::string_view name = "import_config";
};
struct ImportLegacyConfig : TaskCommand, NoArgs {
  static constexpr std::string_view name = "import_legacy_config";
};
// Whether the module can keep a name, before anything is sent: the refusal
// write_name would give, and the storable text nearest to the name.
struct CheckName : InlineCommand {
  static constexpr std::string_view name = "check_name";
  struct Args {
    std::string name;
  };
  static constexpr std::tuple keys{arg("name", &Args::name, json::read_string)};
};

// ---- service journal -------------------------------------------------------

// The sent side of a check, or null: the module did not report back.
std::expected<std::optional<ConfigSide>, std::string> read_reported_side(const json::Json& value);

// The check after a write: what was sent, what the module reported (null
// when it did not in time) and whether it announced itself after the reset
// of a channel write. The core decides and records the outcome and answers
// the differences, sent → reported (plan_write's list).
struct CheckWrite : TaskCommand {
  static constexpr std::string_view name = "check_write";
  struct Args {
    ConfigSide sent;
    std::optional<ConfigSide> reported;
    bool restarted = true;
  };
  static constexpr std::tuple keys{arg("sent", &Args::sent, read_config_side),
                                   arg("reported", &Args::reported, read_reported_side),
                                   arg("restarted", &Args::restarted, json::read_bool)};
};
// The journal's entries, newest first (each as to_json(Entry)): of one
// module ("serial"), from a time on ("since", milliseconds since 1970 UTC),
// at most "limit"; each key may be left out.
struct JournalEntries : TaskCommand {
  static constexpr std::string_view name = "journal_entries";
  struct Args {
    std::optional<std::string> serial;
    std::optional<std::int64_t> since;
    std::optional<std::size_t> limit;
  };
  static constexpr std::array<std::string_view, 3> optional_keys = {"serial", "since", "limit"};
  static std::expected<Args, json::Json> convert(const json::Json& args);
};
// Every module the journal knows, the one seen last first: {module, last,
// entries, operation, result} (the newest entry's time, operation and result).
struct JournalModules : TaskCommand, NoArgs {
  static constexpr std::string_view name = "journal_modules";
};
// The write a module's last verified configuration comes from
// (last_verified_config), as to_json(Entry), or null when there is none.
struct LastVerifiedWrite : TaskCommand {
  static constexpr std::string_view name = "last_verified_write";
  struct Args {
    std::string serial;
  };
  static constexpr std::tuple keys{arg("serial", &Args::serial, json::read_string)};
};
// Saves the journal's entries (of one module with "serial") as CSV where the
// user chooses, under the rules of export_config; the path, or null when the
// dialog was cancelled.
struct ExportJournal : TaskCommand {
  static constexpr std::string_view name = "export_journal";
  struct Args {
    std::optional<std::string> serial;
  };
  static constexpr std::array<std::string_view, 1> optional_keys = {"serial"};
  static std::expected<Args, json::Json> convert(const json::Json& args);
};

// The modules the connected one may take the place of (it is new to the
// journal; they are of its model and have a last verified configuration),
// each as to_json(ReplaceCandidate).
struct ReplaceCandidates : TaskCommand, NoArgs {
  static constexpr std::string_view name = "replace_candidates";
};
// The connected module takes the place of "old": answers the candidate (its
// configuration to write) or refuses with replace_refused. The writes and
// checks until replace_finish count for the replacement.
struct ReplaceStart : TaskCommand {
  static constexpr std::string_view name = "replace_start";
  struct Args {
    std::string old;
  };
  static constexpr std::tuple keys{arg("old", &Args::old, json::read_string)};
};
// Records the replacement started last: {result}, the word its writes and
// checks come to; null when none was started.
struct ReplaceFinish : TaskCommand, NoArgs {
  static constexpr std::string_view name = "replace_finish";
};

// The writes until restore_finish restore the stored configuration "backup".
struct RestoreStart : TaskCommand {
  static constexpr std::string_view name = "restore_start";
  struct Args {
    std::string backup;
  };
  static constexpr std::tuple keys{arg("backup", &Args::backup, json::read_string)};
};
// Records the restore begun last, with what its writes sent; null.
struct RestoreFinish : TaskCommand, NoArgs {
  static constexpr std::string_view name = "restore_finish";
};

template <class... C>
struct CommandSet {
  static constexpr std::size_t size = sizeof...(C);
};

// Every command, in the order `orlanctl invoke --list` shows them.
using Commands =
    CommandSet<ListPorts, Connect, Disconnect, ConnectedPort, DiagnosePort, Ping, Query, ReadInputs,
               ReadOutputs, WriteName, WriteWatchdog, WriteChannels, FlashFirmware, CancelFlash,
               UnfinishedFlash, ProbeBootloader, ListConfigs, ListUnreadableConfigs, LoadConfig,
               SaveConfig, CreateConfig, DeleteConfig, ListPresets, LoadPreset, FindMatchingConfigs,
               ExportConfig, ExportText, ImportConfig, ImportLegacyConfig, PlanWrite,
               ChannelReadings, CheckName, CheckWrite, JournalEntries, JournalModules,
               LastVerifiedWrite, ExportJournal, ReplaceCandidates, ReplaceStart, ReplaceFinish,
               RestoreStart, RestoreFinish>;

// Calls `visit.template operator()<C>()` for the command named `name`;
// false, calling nothing, when no command has that name.
template <class Visit, class... C>
bool visit_command(CommandSet<C...>, std::string_view name, Visit&& visit) {
  return ((C::name == name && (visit.template operator()<C>(), true)) || ...);
}

// The keys of command C, in the order they are converted.
template <class C>
constexpr auto key_names() {
  if constexpr (requires { C::optional_keys; }) {
    return C::optional_keys;
  } else {
    return std::apply(
        [](const auto&... key) {
          return std::array<std::string_view, sizeof...(key)>{key.name...};
        },
        C::keys);
  }
}

// Converts the call's arguments for command C: its own conversion where it
// has one, else each key in turn, the first refusal ending it.
template <class C>
std::expected<typename C::Args, json::Json> convert(const json::Json& args) {
  if constexpr (requires { C::convert(args); }) {
    return C::convert(args);
  } else {
    typename C::Args out{};
    std::optional<json::Json> refusal;
    auto take = [&](const auto& key) {
      if (refusal) return;
      auto value = take_arg(args, C::name, key.name, key.read);
      if (value) {
        out.*key.member = std::move(*value);
      } else {
        refusal = std::move(value.error());
      }
    };
    std::apply([&](const auto&... key) { (take(key), ...); }, C::keys);
    if (refusal) return std::unexpected(std::move(*refusal));
    return out;
  }
}

}  // namespace commands

// What the tests, the fuzzers and orlanctl see of each declaration.
struct CommandInfo {
  std::string_view name;
  CommandMode mode;
  std::span<const std::string_view> keys;  // in the order they are converted
  bool keys_optional;  // each may be left out; else an accepted call holds them all
  // The conversion alone, without a body: success or the "invalid args" string.
  std::expected<void, json::Json> (*convert)(const json::Json& args);
};

// Every command, in the declarations' order.
std::span<const CommandInfo> command_list();

// The command named `name`; nullptr when there is none.
const CommandInfo* find_command(std::string_view name);

}  // namespace orlan
