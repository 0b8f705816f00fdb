#pragma once
// The configurations built into the program: starting points the user can
// load like a stored configuration but can't change or delete. The set is
// built once, on first use (thread-safe), and is read-only afterwards.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/configs/config.hpp"
#include "core/base/strict_json.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

struct Preset {
  std::string name;   // the key the interface sends back
  std::string label;  // for display
  StoredConfig config;
};

// One line of the preset list.
struct PresetEntry {
  std::string name;
  std::string label;
  friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

json::Json to_json(const PresetEntry& entry);  // {"name": ..., "label": ...}

// All presets in their fixed order: "default", "all-direct", "timed-demo".
std::span<const Preset> presets();

std::vector<PresetEntry> list_presets();

// Exact, case-sensitive match on the name (never the label), untrimmed.
std::expected<StoredConfig, PresetError> load_preset(std::string_view name);

}  // namespace orlan
