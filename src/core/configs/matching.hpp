#pragma once
// Which known configurations a module is set to: the presets and stored
// configurations whose eight channels and watchdog equal the given ones
// exactly (every field, used by the function or not; names and versions
// are not compared). Reads the presets and the store, keeps nothing.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/protocol/types.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

// Labels of matching presets (in preset order), then names of matching
// stored configurations (in listing order). Stored files that fail to load
// are left out; only a failing listing of `dir` is an error.
std::expected<std::vector<std::string>, ConfigError> find_matching_configs(
    const std::filesystem::path& dir, const Channels& channels, const Watchdog& watchdog);

}  // namespace orlan
