#include "core/matching.hpp"

#include "core/config.hpp"
#include "core/presets.hpp"

namespace orlan {

std::expected<std::vector<std::string>, ConfigError> find_matching_configs(
    const std::filesystem::path& dir, const Channels& channels, const Watchdog& watchdog) {
  auto matches = [&](const StoredConfig& config) {
    return config.channels == channels && config.watchdog == watchdog;
  };

  std::vector<std::string> names;
  for (const auto& preset : presets()) {
    if (matches(preset.config)) names.push_back(preset.label);
  }

  auto entries = config_store::list(dir);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    auto config = config_store::load(dir, entry.name);
    if (config && matches(*config)) names.push_back(entry.name);
  }
  return names;
}

}  // namespace orlan
