#pragma once
// The configuration store: one JSON file per named configuration in one
// directory. The store keeps nothing in memory; every operation goes to the
// file system, so operations on the same directory may run from any thread
// at the same time (two saves of one name race, the last rename wins).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/strict_json.hpp"
#include "core/types.hpp"
#include "core/wire_error.hpp"

namespace orlan {

// Everything that can be written to a module apart from its identity.
struct StoredConfig {
  std::uint8_t version = 1;  // files written by the store always carry 1
  std::string module_name;
  Channels channels{};
  Watchdog watchdog{};
  friend bool operator==(const StoredConfig&, const StoredConfig&) = default;
};

// One line of the directory listing.
struct ConfigEntry {
  std::string name;                        // file name without ".json"
  std::optional<std::uint64_t> saved_at_ms;  // modification time; none when unreadable
  friend bool operator==(const ConfigEntry&, const ConfigEntry&) = default;
};

// Keys in the order version, module_name, channels, watchdog.
json::Json to_json(const StoredConfig& config);
// {"name": ..., "saved_at_ms": number or null}
json::Json to_json(const ConfigEntry& entry);
json::Json to_json(const std::vector<ConfigEntry>& entries);

// Strict reading: all four keys required (duplicates refused, unknown keys
// skipped), exactly eight channels; `version` is kept as read.
std::expected<StoredConfig, std::string> read_stored_config(const json::Json& value);
// The same from a whole JSON text; the error carries the reader's reason.
std::expected<StoredConfig, std::string> parse_stored_config(std::string_view text);

// The file form: two-space indent, ": " after keys, no final newline.
// Fails (with the writer's reason) only on text that is not valid UTF-8.
std::expected<std::string, std::string> to_file_text(const StoredConfig& config);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// Decodes UTF-8, replacing each maximal ill-formed subpart by U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

namespace config_store {

// Trims Unicode white space and checks the characters. Gives the trimmed
// name, or the empty-name / unsafe-name error.
std::expected<std::string, ConfigError> validate_name(std::string_view name);

// The file of an already validated name.
std::filesystem::path file_path(const std::filesystem::path& dir, std::string_view valid_name);

// Every "*.json" entry, newest first; entries without a readable time last,
// ties in directory order. A missing directory lists as empty.
std::expected<std::vector<ConfigEntry>, ConfigError> list(const std::filesystem::path& dir);

std::expected<StoredConfig, ConfigError> load(const std::filesystem::path& dir,
                                              std::string_view name);

// Writes the record with version 1, creating the directory when needed. The
// file is replaced as a whole: readers see the old or the new content.
std::expected<void, ConfigError> save(const std::filesystem::path& dir, std::string_view name,
                                      StoredConfig config);

std::expected<void, ConfigError> remove(const std::filesystem::path& dir, std::string_view name);

}  // namespace config_store
}  // namespace orlan
