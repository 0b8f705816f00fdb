#include "core/configs/config_commands.hpp"

#include <ctime>

#include "core/base/regular_file.hpp"
#include "core/configs/atomic_file.hpp"
#include "core/configs/legacy_config.hpp"
#include "core/configs/matching.hpp"
#include "core/configs/text_export.hpp"

namespace orlan {
namespace {

// Rewraps a store result, moving the value or the error across, so that a command can end in one
// return statement.
template <class T>
std::expected<T, CommandError> lift(std::expected<T, ConfigError> outcome) {
  if (!outcome) return std::unexpected(CommandError(std::move(outcome.error())));
  // An expected without a value has nothing to move out, so success is rebuilt as an empty result.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*outcome);
  }
}

// For files picked in a dialog: they fail with the same Io error as files of the store.
CommandError io_error(const std::filesystem::path& path, std::string reason) {
  return ConfigError(config_error::Io{path.string(), std::move(reason)});
}

CommandError legacy_file_error(const std::filesystem::path& path, const LegacyError& error) {
  if (const auto* size = std::get_if<legacy_error::WrongSize>(&error)) {
    return ConfigError(config_error::LegacySize{path.string(), size->expected, size->got});
  }
  const auto& bad = std::get<legacy_error::BadCode>(error);
  return ConfigError(
      config_error::LegacyContent{path.string(), bad.offset, bad.value, std::string(bad.field)});
}

// Writes an export to the file the user chose, which stays what it was: a
// device, pipe, socket or directory is refused and left alone (replaced, a
// device node would have become a plain file); a link is followed and stays
// a link. A file of the user's own with no other name is replaced
// atomically (its mode kept), so that a failed export leaves the old
// content whole; one with other names, or of another owner or group (an
// export run as root into a user's file), is written in place, so that the
// links see the new content and owner, group and mode stay.
std::expected<void, CommandError> write_export(const std::filesystem::path& chosen,
                                               std::string_view text) {
  auto failure = [&](const std::error_code& ec) -> CommandError {
    if (auto kind = not_regular_kind(ec)) {
      return ConfigError(
          config_error::ExportTargetNotRegular{chosen.string(), std::string(kind_word(*kind))});
    }
    return io_error(chosen, reason_text(ec));
  };
  auto target = resolve_write_target(chosen);
  if (!target) return std::unexpected(failure(target.error()));
  const bool in_place = target->existing && replacing_changes_identity(*target->existing);
  auto written = in_place ? overwrite_regular_file(target->path, text)
                          : write_file_atomically(target->path, text);
  if (!written) return std::unexpected(failure(written.error()));
  return {};
}

const FileFilter kJsonFilter{"JSON", {"json"}};
const FileFilter kLegacyFilter{"Legacy config", {"cfg"}};

}  // namespace

// Only composes the path and creates nothing. That is enough because config_store::save makes a
// missing directory and config_store::list treats one as empty.
std::expected<std::filesystem::path, CommandError> config_dir(const AppHandle& app) {
  auto base = app.app_config_dir();
  if (!base) return std::unexpected(command_error::ConfigDir{std::move(base.error())});
  return *base / "configs";
}

// Not purely a read: the listing also deletes stale temporary files in the directory.
std::expected<std::vector<ConfigEntry>, CommandError> list_configs(AppHandle& app) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::list(*dir));
}

std::expected<std::vector<UnreadableEntry>, CommandError> list_unreadable_configs(AppHandle& app) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::list_unreadable(*dir));
}

std::expected<StoredConfig, CommandError> load_config(AppHandle& app, std::string name) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::load(*dir, name));
}

std::expected<void, CommandError> save_config(AppHandle& app, std::string name,
                                              StoredConfig config) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::save(*dir, name, std::move(config)));
}

std::expected<void, CommandError> create_config(AppHandle& app, std::string name,
                                                StoredConfig config) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::create(*dir, name, std::move(config)));
}

// The store trims and checks the name first; deleting a configuration that does not exist is a
// NotFound error, not a silent success.
std::expected<void, CommandError> delete_config(AppHandle& app, std::string name) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::remove(*dir, name));
}

// The time goes down to the minute, so two backups of one model within a minute start from the
// same name: with "backup AR88S 2026-12-15 14-03" stored, the proposal ends in "14-03-2". Nothing
// is reserved by proposing.
std::expected<std::string, CommandError> propose_backup_name(AppHandle& app,
                                                             std::string_view model) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return lift(config_store::unused_name(*dir, config_store::backup_name(model, local)));
}

std::expected<std::string, CommandError> save_backup(AppHandle& app, std::string_view name,
                                                     StoredConfig config) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(config_store::create_unused(*dir, name, std::move(config)));
}

std::expected<std::vector<std::string>, CommandError> find_matching(AppHandle& app,
                                                                    Channels channels,
                                                                    Watchdog watchdog) {
  auto dir = config_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return lift(find_matching_configs(*dir, channels, watchdog));
}

Task<std::expected<std::optional<std::filesystem::path>, CommandError>> export_config(
    AppHandle& app, std::string name) {
  auto config = load_config(app, name);
  if (!config) co_return std::unexpected(config.error());
  // The record as loaded: version and module name kept, layout normalised.
  auto text = to_file_text(*config);
  if (!text) co_return std::unexpected(ConfigError(config_error::Serialise{text.error()}));

  auto path = co_await app.pick_file_to_save(kJsonFilter, name + ".json");
  if (!path) co_return std::optional<std::filesystem::path>{};
  if (auto written = write_export(*path, *text); !written)
    co_return std::unexpected(written.error());
  co_return std::optional(*path);
}

Task<std::expected<std::optional<std::filesystem::path>, CommandError>> export_text(
    AppHandle& app, std::string default_name, FileFilter filter, std::string text) {
  auto path = co_await app.pick_file_to_save(std::move(filter), std::move(default_name));
  if (!path) co_return std::optional<std::filesystem::path>{};
  if (auto written = write_export(*path, text); !written)
    co_return std::unexpected(written.error());
  co_return std::optional(*path);
}

const FileFilter* text_export_filter(std::string_view key) {
  static const FileFilter csv{"CSV", {std::string(text_export_extension("csv"))}};
  return text_export_extension(key) == "csv" ? &csv : nullptr;
}

Task<std::expected<std::optional<ImportedConfig>, CommandError>> import_config(AppHandle& app) {
  auto path = co_await app.pick_file_to_open(kJsonFilter);
  if (!path) co_return std::optional<ImportedConfig>{};
  // Without waiting at the open, only a regular file and only as much as a
  // configuration can hold: a named pipe or /dev/zero chosen in the dialog
  // would otherwise hold this runtime thread (and the exit), or fill memory.
  auto text = read_regular_file(*path, kConfigFileLimit);
  if (!text) co_return std::unexpected(file_read_error(*path, text.error(), kConfigFileLimit));
  auto config = parse_stored_config(*text);
  if (!config) {
    co_return std::unexpected(ConfigError(config_error::Parse{path->string(), config.error()}));
  }
  co_return std::optional(ImportedConfig{std::move(*config), path->stem().string()});
}

Task<std::expected<std::optional<ImportedConfig>, CommandError>> import_legacy_config(
    AppHandle& app) {
  auto path = co_await app.pick_file_to_open(kLegacyFilter);
  if (!path) co_return std::optional<ImportedConfig>{};
  auto bytes = read_regular_file(*path, kLegacyFileLimit);
  if (!bytes) co_return std::unexpected(file_read_error(*path, bytes.error(), kLegacyFileLimit));
  auto config = parse_legacy_cfg(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!config) co_return std::unexpected(legacy_file_error(*path, config.error()));
  co_return std::optional(ImportedConfig{std::move(*config), path->stem().string()});
}

json::Json to_json(const std::optional<ImportedConfig>& imported) {
  if (!imported) return json::Json(nullptr);
  // Calls the overload for the record itself; the extra key then sits beside the record's own
  // keys.
  json::Json out = to_json(imported->config);
  out["file_stem"] = imported->file_stem;
  return out;
}

}  // namespace orlan
