#pragma once
// The configuration store: one JSON file per named configuration in one
// directory. The store keeps nothing in memory; every operation goes to the
// file system, so operations on the same directory may run from any thread
// at the same time (two saves of one name race, the last rename wins).
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/configs/stored_config.hpp"
#include "core/base/strict_json.hpp"
#include "core/protocol/types.hpp"
#include "core/base/utf8.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

// One line of the directory listing.
struct ConfigEntry {
  std::string name;                          // file name without ".json"
  std::optional<std::uint64_t> saved_at_ms;  // modification time; none when unreadable
  // The configuration's module name as the module would refuse it (the
  // error record of write_name: a control character, a character it cannot
  // keep, too long); none when the module can store it. Such a
  // configuration is stored and listed all the same, and writing it refuses
  // the name before anything is sent.
  std::optional<json::Json> name_refused{};
  friend bool operator==(const ConfigEntry&, const ConfigEntry&) = default;
};

// {"name": ..., "saved_at_ms": number or null, "name_refused": error record or null}
json::Json to_json(const ConfigEntry& entry);

// Why a "*.json" entry of the folder is no configuration that can be used.
enum class Unreadable {
  Empty,              // a file of no bytes
  NotUtf8,            // bytes that are no UTF-8 text
  NotJson,            // text that is no JSON (a cut-off file too)
  NotAConfiguration,  // JSON of another shape
  NotARegularFile,    // a directory, a named pipe, a socket, a device
  Symlink,            // never followed: it may point out of the folder
  CannotRead,         // the system refused to open or read it
};

// The reason's code as the commands give it: "empty", "not_utf8",
// "not_json", "not_a_configuration", "not_a_regular_file", "symlink",
// "cannot_read".
std::string_view reason_code(Unreadable reason);

// An entry of the folder named like a configuration that is none. Its
// content is never part of it.
struct UnreadableEntry {
  std::string name;  // file name without ".json"
  Unreadable reason;
  bool deletable;  // whether delete_config can remove it
  friend bool operator==(const UnreadableEntry&, const UnreadableEntry&) = default;
};

// {"name": ..., "file": NAME.json, "reason": code, "deletable": bool}
json::Json to_json(const UnreadableEntry& entry);

namespace config_store {

// Trims Unicode white space and checks the characters. Gives the trimmed
// name, or the empty-name / unsafe-name error.
std::expected<std::string, ConfigError> validate_name(std::string_view name);

// The file of an already validated name.
std::filesystem::path file_path(const std::filesystem::path& dir, std::string_view valid_name);

// Every "*.json" entry, newest first; entries without a readable time last,
// ties in directory order. A missing directory lists as empty. Temporary
// files that crashed saves left (".NAME.json.tmp-XXXXXX", see
// write_file_atomically) are removed on the way, as by save: at once when
// no save is under way, else once they are a minute old.
// Each entry is read (never through a symbolic link, never waiting on a
// pipe): one that is no configuration is left out, see list_unreadable.
std::expected<std::vector<ConfigEntry>, ConfigError> list(const std::filesystem::path& dir);

// The entries a listing leaves out because they are no configuration, by
// name; invalid UTF-8 names and hidden files are no entries at all.
std::expected<std::vector<UnreadableEntry>, ConfigError> list_unreadable(
    const std::filesystem::path& dir);

// Reads a configuration; a name whose entry is not a regular file (a named
// pipe, a directory) fails with the I/O error, without waiting on it. A
// symbolic link is not followed, and a file that is empty, no UTF-8 or no
// JSON fails with the unreadable error and its reason, quoting nothing of
// it; JSON of the wrong shape gives the parser's reason.
std::expected<StoredConfig, ConfigError> load(const std::filesystem::path& dir,
                                              std::string_view name);

// The entries of the listed configurations that load and that `keep`
// accepts, in listing order; files that fail to load are left out. Each file
// is opened once and only the kept ones have their time read, so this costs
// little more than reading the files.
std::expected<std::vector<ConfigEntry>, ConfigError> find(
    const std::filesystem::path& dir, const std::function<bool(const StoredConfig&)>& keep);

// Writes the record with version 1, creating the directory when needed. The
// file is replaced as a whole: readers see the old or the new content, and
// a crash at any moment leaves no temporary file that the next save or
// listing does not remove.
std::expected<void, ConfigError> save(const std::filesystem::path& dir, std::string_view name,
                                      StoredConfig config);

// Like save, but only under a name no entry of the folder has yet: the
// check and the creation are one step of the file system, so of two
// creators of one name one gets the exists error and nothing is lost.
std::expected<void, ConfigError> create(const std::filesystem::path& dir, std::string_view name,
                                        StoredConfig config);

// Creates the record under `name`, or under the first of name + "-2",
// "-3", … still free at the moment of its creation; gives the name used.
// Concurrent creators of one base name each get a name of their own.
std::expected<std::string, ConfigError> create_unused(const std::filesystem::path& dir,
                                                      std::string_view name, StoredConfig config);

std::expected<void, ConfigError> remove(const std::filesystem::path& dir, std::string_view name);

// The name a copy of a module's settings is kept under before its firmware
// is replaced: what and when, to the minute, in local time, e.g.
// "backup AR88S 2026-12-15 14-03". Characters of the model that a name may
// not hold become "-"; without a model it is "backup 2026-12-15 14-03".
// Always a valid name.
std::string backup_name(std::string_view model, const std::tm& local_time);

// `name` (valid) when no configuration in `dir` has it, otherwise the first
// of name + "-2", "-3", … that is free.
std::expected<std::string, ConfigError> unused_name(const std::filesystem::path& dir,
                                                    std::string_view name);

}  // namespace config_store
}  // namespace orlan
