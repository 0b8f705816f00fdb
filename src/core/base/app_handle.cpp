/*
 * Works out the per-user configuration directory from the environment, without creating it or
 * checking that it exists.
 */
#include "core/base/app_handle.hpp"

#include <cstdlib>

#include "core/base/app_info.hpp"

namespace orlan {

std::expected<std::filesystem::path, std::string> default_app_config_dir() {
  std::filesystem::path base;
  // A relative or empty value counts as unset: XDG_CONFIG_HOME=conf falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::unexpected("no home directory found (neither XDG_CONFIG_HOME nor HOME is set)");
  }
  return base / std::string(app_info::identifier);
}

}  // namespace orlan
