#include "shell/close_guard.hpp"

#include "shell/main_thread.hpp"

namespace orlan::shell {

void CloseGuard::install(WebKitWebView* view) {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<CloseGuard*>(self)->window_ = nullptr;
                   }),
                   this);
  // A new page starts with nothing to lose; it says so again once it has.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_STARTED) {
                       static_cast<CloseGuard*>(self)->guarded_ = false;
                     }
                   }),
                   this);
  // A page that is gone can't answer: never keep the window open for it.
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        static_cast<CloseGuard*>(self)->guarded_ = false;
      }),
      this);
}

void CloseGuard::close() {
  // Not from inside the page's message: the web view goes with the window.
  post_to_main([this] {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  });
}

gboolean CloseGuard::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* guard = static_cast<CloseGuard*>(self);
  if (!guard->guarded_) return FALSE;  // close as usual
  // Each request asks again; the page shows one question at a time.
  guard->events_.emit("window://close-requested", json::Json(nullptr));
  return TRUE;
}

}  // namespace orlan::shell
