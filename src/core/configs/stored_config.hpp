#pragma once
// A stored configuration and its JSON text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/strict_json.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

// Everything that can be written to a module apart from its identity.
struct StoredConfig {
  std::uint8_t version = 1;  // files written by the store always carry 1
  std::string module_name;
  Channels channels{};
  Watchdog watchdog{};
  friend bool operator==(const StoredConfig&, const StoredConfig&) = default;
};

// Keys in the order version, module_name, channels, watchdog.
json::Json to_json(const StoredConfig& config);

// Strict reading: all four keys required (duplicates refused, unknown keys
// skipped), exactly eight channels; `version` is kept as read.
std::expected<StoredConfig, std::string> read_stored_config(const json::Json& value);

// The same from a whole JSON text; the error carries the reader's reason.
std::expected<StoredConfig, std::string> parse_stored_config(std::string_view text);

// Reads the plain shape that this program writes directly from the text,
// without building a document: each record with exactly its keys, once each,
// strings without escapes, numbers as plain digits. Gives nothing for any
// other text, valid or not; whatever it does give, the strict reader reads
// the same.
std::optional<StoredConfig> read_plain_stored_config(std::string_view text);

// The file form: two-space indent, ": " after keys, no final newline.
// Fails (with the writer's reason) only on text that is not valid UTF-8.
std::expected<std::string, std::string> to_file_text(const StoredConfig& config);

}  // namespace orlan
