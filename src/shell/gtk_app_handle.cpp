#include "shell/gtk_app_handle.hpp"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <memory>

#include "shell/dialog_language.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_thread.hpp"

namespace orlan::shell {
namespace {

using MaybePath = std::optional<std::filesystem::path>;

struct DialogRequest {
  GtkWindow* parent;
  GtkFileChooserAction action;
  FileFilter filter;
  std::string default_name;
};

// Shows the dialog on the main thread and calls `done` there with the
// chosen path, or nothing when the user cancels.
void show_dialog(const DialogRequest& request, std::function<void(MaybePath)> done) {
  const bool saving = request.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // The buttons' words are GTK's own, in the language the page told us.
  const DialogTexts texts = dialog_texts(current_dialog_language());
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      saving ? texts.save_title : texts.open_title, request.parent, request.action,
      g_dgettext("gtk30", saving ? "_Save" : "_Open"), g_dgettext("gtk30", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter.name.c_str());
  for (const auto& ext : request.filter.extensions) {
    gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating ref
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

  auto* callback = std::make_unique<std::function<void(MaybePath)>>(std::move(done)).release();
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(MaybePath)>> finish(
                         static_cast<std::function<void(MaybePath)>*>(data));
                     MaybePath chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
                       if (file) chosen = std::filesystem::path(file.get());
                     }
                     // The dialog holds the last reference to itself.
                     g_object_unref(d);
                     (*finish)(std::move(chosen));
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void GtkAppHandle::emit(std::string_view event, json::Json payload) {
  events_.emit(event, payload);
}

std::expected<std::filesystem::path, std::string> GtkAppHandle::app_config_dir() const {
  return default_app_config_dir();
}

Task<MaybePath> GtkAppHandle::pick_file_to_open(FileFilter filter) {
  // The empty name goes unused, as show_dialog sets one only when saving.
  return run_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, std::move(filter), {});
}

Task<MaybePath> GtkAppHandle::pick_file_to_save(FileFilter filter, std::string default_name) {
  return run_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, std::move(filter), std::move(default_name));
}

Task<MaybePath> GtkAppHandle::run_dialog(GtkFileChooserAction action, FileFilter filter,
                                         std::string default_name) {
  // Shared and built before the co_await: GCC 12 mishandles objects with
  // owned strings that are moved into a lambda inside a co_await expression.
  auto request = std::make_shared<const DialogRequest>(
      DialogRequest{parent_, action, std::move(filter), std::move(default_name)});
  auto [chosen] = co_await asio::async_initiate<decltype(use_task), void(MaybePath)>(
      [request](auto handler) {
        // The handler resumes the task; it goes back to the task's executor.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        post_to_main([request, shared] {
          show_dialog(*request, [shared](MaybePath result) {
            // The dialog's callback runs on the main thread; calling the handler there directly
            // could continue the task on it. Posting to the handler's own executor avoids that.
            auto executor = asio::get_associated_executor(*shared);
            asio::post(executor, [shared, result = std::move(result)]() mutable {
              (*shared)(std::move(result));
            });
          });
        });
      },
      use_task);
  co_return chosen;
}

}  // namespace orlan::shell
