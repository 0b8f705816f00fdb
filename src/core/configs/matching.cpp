/*
 * Tests presets and stored configurations with one shared predicate, so both follow the same rule
 * of equality.
 */
#include "core/configs/matching.hpp"

#include "core/configs/config.hpp"
#include "core/configs/presets.hpp"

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

  auto stored = config_store::find(dir, matches);
  // A failed listing also discards the preset matches already collected.
  if (!stored) return std::unexpected(stored.error());
  for (auto& entry : *stored) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace orlan
