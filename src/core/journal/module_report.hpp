#pragma once
// Assembles what a module reports after it was asked ("Q", "I", "O") from
// the module events, and tells what is still missing. Shared by the front
// ends, so that a module is named (its serial number's text, its model with
// the suffix) alike wherever it is journalled. Pure: the caller feeds
// the events in the order they arrived. Not thread-safe; one owner.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/configs/changes.hpp"
#include "core/configs/config.hpp"
#include "core/base/strict_json.hpp"
#include "core/journal/journal.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

class ModuleReport {
 public:
  // Takes one event; events other than the module's reports are ignored, and
  // a later report replaces an earlier one of the same kind.
  void take(std::string_view event, const json::Json& payload);

  bool complete() const { return missing().empty(); }
  // In report order: "identity", "version", "serial", "name", "channel 0" ..
  // "channel 7", "watchdog", "inputs", "outputs".
  std::vector<std::string> missing() const;
  // Whether name, channels and watchdog have all arrived.
  bool has_settings() const;
  // Identity, firmware version and serial number: what names the module.
  bool has_identity() const { return identity_ && version_ && serial_; }

  // Only when has_settings(): the module's own values as a stored
  // configuration (version 1).
  StoredConfig settings() const;
  // The settings reported so far; what has not arrived is empty.
  ConfigSide known_settings() const;
  // Only when complete(): the stored-configuration keys first, then
  // "module" {model, suffix, connector, firmware, serial}, "inputs", "outputs".
  json::Json document() const;

  // The model with its suffix ("AR88S"); empty before the identity report.
  std::string model() const;
  // "00:00:01:23:45:67"; empty before the serial report.
  std::string serial_text() const;
  // What the journal keeps of the module; what has not arrived is empty.
  ModuleIdentity identity() const;

 private:
  std::optional<json::Json> identity_;  // the ModuleInfo object as reported
  std::optional<std::string> version_;
  std::optional<json::Json> serial_;
  std::optional<std::string> name_;
  std::array<std::optional<Channel>, CHANNEL_COUNT> channels_;
  std::optional<Watchdog> watchdog_;
  std::optional<std::uint8_t> inputs_;
  std::optional<std::uint8_t> outputs_;
};

}  // namespace orlan
