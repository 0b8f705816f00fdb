#pragma once
// The GTK implementation of what the core needs of the shell: events to the
// page, the configuration directory, and native file dialogs shown on the
// main thread while the asking task waits.
#include <gtk/gtk.h>

#include "core/base/app_handle.hpp"
#include "shell/event_channel.hpp"

namespace orlan::shell {

class GtkAppHandle final : public AppHandle {
 public:
  GtkAppHandle(GtkWindow* parent, EventChannel& events) : parent_(parent), events_(events) {}

  void emit(std::string_view event, json::Json payload) override;
  std::expected<std::filesystem::path, std::string> app_config_dir() const override;
  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter filter) override;
  Task<std::optional<std::filesystem::path>> pick_file_to_save(FileFilter filter,
                                                               std::string default_name) override;

 private:
  Task<std::optional<std::filesystem::path>> run_dialog(GtkFileChooserAction action,
                                                        FileFilter filter,
                                                        std::string default_name);
  GtkWindow* parent_;
  EventChannel& events_;
};

}  // namespace orlan::shell
