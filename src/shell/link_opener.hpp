#pragma once
// Keeps the window on the app's own pages and hands outside links to the
// system's default handler (browser, mail program).
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orlan::shell {

// Only these schemes are ever handed to the system.
bool is_openable_link(std::string_view uri);

struct LinkClick {
  std::string_view uri;
  bool new_window = false;  // target "_blank" or window.open
  unsigned mouse_button = 0;
  bool ctrl = false, shift = false, alt = false, meta = false;
};

// A left click, with neither Alt nor Meta, on a link that opens a new window
// or is clicked with Ctrl or Shift, and that has an openable scheme.
bool opens_externally(const LinkClick& click);

// Watches navigation and new-window requests of `view`.
void install_navigation_policy(WebKitWebView* view, GtkWindow* window);

}  // namespace orlan::shell
