#pragma once
// Closing the window while the page holds work that closing would lose.
//
// The page says whether closing needs its question first (unwritten edits, a
// write or a flash running). While it does, a close request from the window
// manager does not close the window: the page gets "window://close-requested"
// and asks in its own dialog; when the user agrees it tells the shell to
// close. Otherwise the window closes at once, as it always did. A page that
// reloads or whose process dies has nothing to ask any more.
//
// Closing through the web view itself (an automation session ending) is not
// a request from the user and never asks.
//
// Main thread only; lives until the main loop has ended.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/event_channel.hpp"

namespace orlan::shell {

class CloseGuard {
 public:
  CloseGuard(GtkWindow* window, EventChannel& events) : window_(window), events_(events) {}
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

  // Takes over the window's close requests and follows the page's life.
  void install(WebKitWebView* view);

  // From the page: whether closing has to ask it first.
  void set_guarded(bool guarded) { guarded_ = guarded; }
  // From the page, after the user agreed: closes the window.
  void close();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

  GtkWindow* window_;  // null once destroyed
  EventChannel& events_;
  bool guarded_ = false;
};

}  // namespace orlan::shell
