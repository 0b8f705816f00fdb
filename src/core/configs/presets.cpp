/*
 * Holds the built-in configurations as JSON text and serves them as parsed records. The first call
 * of presets() parses the whole table once; listing, loading and matching then all read that one
 * set, in table order. In "all-direct" each channel's input mask is a single bit, 1 for the first
 * channel up to 128 for the eighth. In "timed-demo" t1 falls from 8 s to 1 s over the channels
 * while t2 stays at 10 s.
 */
#include "core/configs/presets.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace orlan {
namespace {

// The views point at string literals, which live as long as the program. `name` is the key
// load_preset looks up, `label` is what listings and matches show, and the module name inside
// `json` is separate from both: "timed-demo" is labelled "8 Down Demo" and holds "Test - _8down".
struct PresetText {
  std::string_view name;
  std::string_view label;
  std::string_view json;
};

// In the stored file form, so that each one could be saved as it is.
constexpr std::array<PresetText, 3> kPresetTexts = {{
    {"default", "Default", R"json({
  "version": 1,
  "module_name": "Default",
  "channels": [
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "null",
      "inputs": 0,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    }
  ],
  "watchdog": {
    "timeout_tenths": 0,
    "outputs": 0
  }
})json"},
    {"all-direct", "All Direct", R"json({
  "version": 1,
  "module_name": "All Direct",
  "channels": [
    {
      "func": "direct",
      "inputs": 1,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 2,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 4,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 8,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 16,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 32,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 64,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    },
    {
      "func": "direct",
      "inputs": 128,
      "t1": {"value": 0, "base": "s"},
      "t2": {"value": 0, "base": "s"},
      "negate": 0
    }
  ],
  "watchdog": {
    "timeout_tenths": 0,
    "outputs": 0
  }
})json"},
    {"timed-demo", "8 Down Demo", R"json({
  "version": 1,
  "module_name": "Test - _8down",
  "channels": [
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 8, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 7, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 6, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 5, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 4, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 3, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 2, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    },
    {
      "func": "period",
      "inputs": 0,
      "t1": {"value": 1, "base": "s"},
      "t2": {"value": 10, "base": "s"},
      "negate": 0
    }
  ],
  "watchdog": {
    "timeout_tenths": 0,
    "outputs": 0
  }
})json"},
}};

// Parses each text with the parser that also reads stored files, so a change to the stored format
// must keep these texts readable.
std::vector<Preset> build_presets() {
  std::vector<Preset> out;
  for (const auto& text : kPresetTexts) {
    auto config = parse_stored_config(text.json);
    // The texts are compiled in, so a parse failure is a programming error that no caller could
    // handle. It stops the program at the first use of the presets, not at start-up, so a broken
    // text shows only once something asks for them.
    if (!config) {
      std::fputs("preset JSON must be valid\n", stderr);
      std::abort();
    }
    out.push_back({std::string(text.name), std::string(text.label), std::move(*config)});
  }
  return out;
}

}  // namespace

// Leaves out the configuration itself; a reader gets that by passing the name to load_preset.
json::Json to_json(const PresetEntry& entry) {
  json::Json out = json::Json::object();
  out["name"] = entry.name;
  out["label"] = entry.label;
  return out;
}

// The local static is built on the first call, and the language makes that safe when several
// threads arrive at once. Later calls only return a view of the same vector, which is const and
// never changes, so the span stays valid until the program ends.
std::span<const Preset> presets() {
  static const std::vector<Preset> set = build_presets();
  return set;
}

// Copies the names and labels, so the result does not depend on the shared set. The order is that
// of the table, the same in which find_matching_configs reports presets.
std::vector<PresetEntry> list_presets() {
  std::vector<PresetEntry> out;
  for (const auto& preset : presets()) out.push_back({preset.name, preset.label});
  return out;
}

// Gives a copy, so a caller may edit the record without touching the shared set.
std::expected<StoredConfig, PresetError> load_preset(std::string_view name) {
  for (const auto& preset : presets()) {
    // The comparison is exact, with no trimming or case folding: "default" is found, but its label
    // "Default" is not.
    if (preset.name == name) return preset.config;
  }
  // The error owns a copy of the requested name, since the view may not outlive the caller's
  // string.
  return std::unexpected(PresetError{std::string(name)});
}

}  // namespace orlan
