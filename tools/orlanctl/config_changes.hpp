#pragma once
// What changes on a module when a configuration is written to it: one row per
// field that differs, in the words and units of the window's editors
// (English), so that the command line and the window describe a write alike.
// Pure.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/base/strict_json.hpp"
#include "core/configs/stored_config.hpp"

namespace orlan::cli {

struct Change {
  // The channel (output number) the field belongs to; none for the name and
  // the watchdog.
  std::optional<std::size_t> channel;
  // Which field: "name", "function", "inputs", "t1", "t2", "timeout", "outputs".
  std::string field;
  // The field's label in the editor: "Function", "Pulse (t1)", "Timeout".
  std::string label;
  // Both values as the editor shows them: "Blink (pulse / pause)", "I0, ¬I3",
  // "500 ms", "1.5 s".
  std::string from;
  std::string to;
  friend bool operator==(const Change&, const Change&) = default;
};

// The fields of `to` that differ from `from`: the name, then each channel in
// order (function, inputs, t1, t2), then the watchdog (timeout, outputs). A
// time differs when its value or its base does, whether or not the function
// uses it: the channel is written either way.
std::vector<Change> config_changes(const StoredConfig& from, const StoredConfig& to);

// "Output O2 · Function: Blink (pulse / pause) → Direct", "Timeout: 5 s → 1.5 s".
// Control characters of a name are escaped for the terminal.
std::string change_text(const Change& change);

// {"field", "channel" (only for a channel's field), "label", "from", "to"}.
json::Json to_json(const Change& change);
json::Json to_json(const std::vector<Change>& changes);

}  // namespace orlan::cli
