/*
 * Keeps the latest usable value of each kind of module event and builds views from them: take()
 * fills the optional members, and the other methods only read them. A payload of the wrong shape
 * is dropped and leaves the earlier value standing. An empty optional means not reported, which
 * missing() and has_settings() test; settings() and document() put defaults in such gaps, so a
 * caller has to check first.
 */
#include "core/journal/module_report.hpp"

#include <fmt/format.h>

namespace orlan {

void ModuleReport::take(std::string_view event, const json::Json& payload) {
  if (event == "module://identity") {
    if (payload.is_object()) identity_ = payload;
  } else if (event == "module://version") {
    if (auto text = json::read_string(payload)) version_ = *text;
  } else if (event == "module://serial") {
    // Only the array shape is checked here; serial_text() deals with elements that are not bytes.
    if (payload.is_array()) serial_ = payload;
  } else if (event == "module://name") {
    if (auto text = json::read_string(payload)) name_ = *text;
  } else if (event == "module://channel") {
    if (!payload.is_object() || !payload.contains("index") || !payload.contains("channel")) return;
    auto index = json::read_u8(payload.at("index"));
    auto channel = read_channel(payload.at("channel"));
    // The bound keeps the array access in range: with channels 0 to 7, an index of 8 is dropped.
    if (index && channel && *index < CHANNEL_COUNT) channels_[*index] = *channel;
  } else if (event == "module://watchdog") {
    if (auto watchdog = read_watchdog(payload)) watchdog_ = *watchdog;
  } else if (event == "module://inputs") {
    if (auto mask = json::read_u8(payload)) inputs_ = *mask;
  } else if (event == "module://outputs") {
    if (auto mask = json::read_u8(payload)) outputs_ = *mask;
  }
}

std::vector<std::string> ModuleReport::missing() const {
  std::vector<std::string> out;
  if (!identity_) out.emplace_back("identity");
  if (!version_) out.emplace_back("version");
  if (!serial_) out.emplace_back("serial");
  if (!name_) out.emplace_back("name");
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (!channels_[i]) out.push_back(fmt::format("channel {}", i));
  }
  if (!watchdog_) out.emplace_back("watchdog");
  if (!inputs_) out.emplace_back("inputs");
  if (!outputs_) out.emplace_back("outputs");
  return out;
}

bool ModuleReport::has_settings() const {
  if (!name_ || !watchdog_) return false;
  for (const auto& c : channels_) {
    if (!c) return false;
  }
  return true;
}

StoredConfig ModuleReport::settings() const {
  StoredConfig config;
  config.version = 1;
  config.module_name = name_.value_or("");
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    // A channel that never arrived looks the same here as one reported with default values;
    // known_settings() keeps the two apart.
    config.channels[i] = channels_[i].value_or(Channel{});
  }
  config.watchdog = watchdog_.value_or(Watchdog{});
  return config;
}

ConfigSide ModuleReport::known_settings() const { return {name_, channels_, watchdog_}; }

json::Json ModuleReport::document() const {
  json::Json doc = to_json(settings());
  json::Json module = json::Json::object();
  const json::Json identity = identity_.value_or(json::Json::object());
  for (const char* key : {"model", "suffix", "connector"}) {
    module[key] = identity.contains(key) ? identity.at(key) : json::Json("");
  }
  module["firmware"] = version_.value_or("");
  module["serial"] = serial_.value_or(json::Json::array());
  doc["module"] = std::move(module);
  // A missing mask becomes 0, just like a reported 0.
  doc["inputs"] = inputs_.value_or(0);
  doc["outputs"] = outputs_.value_or(0);
  return doc;
}

std::string ModuleReport::model() const {
  if (!identity_) return "";
  std::string model;
  // Model "AR88" and suffix "S" give "AR88S"; a key that is absent or not a string adds nothing.
  for (const char* key : {"model", "suffix"}) {
    if (!identity_->contains(key)) continue;
    if (auto text = json::read_string(identity_->at(key))) model += *text;
  }
  return model;
}

std::string ModuleReport::serial_text() const {
  if (!serial_) return "";
  std::vector<std::string> bytes;
  for (const auto& b : *serial_) {
    auto value = json::read_u8(b);
    // The bytes 0, 0, 1, 35, 69, 103 give "00:00:01:23:45:67"; an element that does not read as a
    // byte shows as "?", so the others keep their places.
    bytes.push_back(value ? fmt::format("{:02X}", *value) : "?");
  }
  return fmt::format("{}", fmt::join(bytes, ":"));
}

ModuleIdentity ModuleReport::identity() const {
  // Filled by position: all four fields are strings, so a swapped pair would still compile.
  return {model(), serial_text(), version_.value_or(""), name_.value_or("")};
}

}  // namespace orlan
