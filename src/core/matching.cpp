/*
 * Lists the names of the configurations whose channels and watchdog both equal the given ones,
 * presets first, then those stored in `dir`.
 */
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

  // A failed load discards the preset matches too: the caller gets the complete list or the error.
  auto stored = config_store::load_all(dir);
  if (!stored) return std::unexpected(stored.error());
  for (const auto& [entry, config] : *stored) {
    if (matches(config)) names.push_back(entry.name);
  }
  return names;
}

}  // namespace orlan
