#pragma once
// The bodies of the configuration commands: the store, matching, and import
// and export through the native file dialogs. Each resolves the
// configurations directory through the application handle; the inline ones
// run on the caller's thread, the tasks block only their own task while a
// dialog is open. No state is shared between calls.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/base/async.hpp"
#include "core/configs/config.hpp"
#include "core/protocol/types.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

// The "configs" directory below the per-user application directory.
std::expected<std::filesystem::path, CommandError> config_dir(const AppHandle& app);

// ---- inline -----------------------------------------------------------------
std::expected<std::vector<ConfigEntry>, CommandError> list_configs(AppHandle& app);
// The folder's entries that are no configuration, apart from the list.
std::expected<std::vector<UnreadableEntry>, CommandError> list_unreadable_configs(AppHandle& app);
std::expected<StoredConfig, CommandError> load_config(AppHandle& app, std::string name);
std::expected<void, CommandError> save_config(AppHandle& app, std::string name,
                                              StoredConfig config);
// Stores `config` under `name` only when that name is free (config_exists
// otherwise): for a record that must not replace another, such as an import.
std::expected<void, CommandError> create_config(AppHandle& app, std::string name,
                                                StoredConfig config);
std::expected<void, CommandError> delete_config(AppHandle& app, std::string name);
std::expected<std::vector<std::string>, CommandError> find_matching(AppHandle& app,
                                                                    Channels channels,
                                                                    Watchdog watchdog);

// The name a backup of a module of `model` made now would be stored under:
// the backup name of the local time, made unique in the library.
std::expected<std::string, CommandError> propose_backup_name(AppHandle& app,
                                                             std::string_view model);
// Stores `config` under `name`, or under the next free name when another
// configuration took it meanwhile, even in the same instant; gives the name
// used.
std::expected<std::string, CommandError> save_backup(AppHandle& app, std::string_view name,
                                                     StoredConfig config);

// ---- tasks ------------------------------------------------------------------
// Loads `name` (errors come before any dialog), asks where to save it
// (proposing name + ".json") and writes it there; answers the file written,
// so that the interface can say where it went. A cancelled dialog is no
// error, writes nothing and answers nullopt.
Task<std::expected<std::optional<std::filesystem::path>, CommandError>> export_config(
    AppHandle& app, std::string name);
// Asks where to save `text` (proposing `default_name`, offering `filter`)
// and writes it there under the rules of export_config; answers the file
// written, or nullopt when the dialog was cancelled.
Task<std::expected<std::optional<std::filesystem::path>, CommandError>> export_text(
    AppHandle& app, std::string default_name, FileFilter filter, std::string text);
// The filters a text export may ask for, by key ("csv"); null for another.
const FileFilter* text_export_filter(std::string_view key);
// What an import read, and the chosen file's name without its extension,
// which the interface proposes as the name to store the record under.
struct ImportedConfig {
  StoredConfig config;
  std::string file_stem;

  bool operator==(const ImportedConfig&) const = default;
};

// The record in the chosen JSON file as read (version kept); nothing when
// the user cancels.
Task<std::expected<std::optional<ImportedConfig>, CommandError>> import_config(AppHandle& app);
// The record converted from the chosen legacy file; nothing when the user
// cancels. Conversion errors are I/O errors on the file.
Task<std::expected<std::optional<ImportedConfig>, CommandError>> import_legacy_config(
    AppHandle& app);

// Results as the commands answer them: the record's own keys plus
// "file_stem", which readers of a stored configuration skip; null when absent.
json::Json to_json(const std::optional<ImportedConfig>& imported);

}  // namespace orlan
