#pragma once
// What the core needs of the application shell: sending events to the page,
// the per-user configuration directory, and the native file dialogs. The GTK
// shell implements it; tests and the command-line tool have their own.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/async.hpp"
#include "core/base/strict_json.hpp"

namespace orlan {

struct FileFilter {
  std::string name;                     // shown to the user, e.g. "JSON"
  std::vector<std::string> extensions;  // without the dot, e.g. {"json"}
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Broadcasts an event. Callable from any thread; events sent from one
  // thread arrive in the order they were sent. Failures are dropped.
  virtual void emit(std::string_view event, json::Json payload) = 0;

  // The per-user application configuration directory (not created here).
  virtual std::expected<std::filesystem::path, std::string> app_config_dir() const = 0;

  // Native dialogs; awaited from a task, answered when the user closes them.
  // Nothing means the user cancelled.
  virtual Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter filter) = 0;
  virtual Task<std::optional<std::filesystem::path>> pick_file_to_save(
      FileFilter filter, std::string default_name) = 0;
};

// The per-user configuration directory below XDG_CONFIG_HOME (or ~/.config)
// for the application identifier; shared by every front end.
std::expected<std::filesystem::path, std::string> default_app_config_dir();

}  // namespace orlan
