/*
 * Decides whether a navigation or new-window request of the view proceeds, goes to the system's
 * handler or is dropped. The policy handler gathers the request into a LinkClick and tests the
 * external route first, then drops what would leave the app's origin or open another window. An
 * address reaches the system only after is_openable_link accepts it.
 */
#include "shell/link_opener.hpp"

#include <array>
#include <string>

#include "shell/glib_ptr.hpp"
#include "shell/scheme.hpp"

namespace orlan::shell {
namespace {

// The slash keeps out a longer host that merely begins with the same characters, such as
// kAppOrigin followed by ".example".
bool is_app_uri(std::string_view uri) {
  return uri == kAppOrigin || uri.starts_with(std::string(kAppOrigin) + "/");
}

void open_with_system(GtkWindow* window, const char* uri) {
  GError* raw = nullptr;
  if (!gtk_show_uri_on_window(window, uri, GDK_CURRENT_TIME, &raw)) {
    GErrorPtr error(raw);
    g_warning("could not open %s: %s", uri, error_text(error.get()).c_str());
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer window) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* raw_uri = webkit_uri_request_get_uri(request);
  // A null address becomes empty, which has no openable scheme, so raw_uri is never null where it
  // is handed to the system.
  const std::string_view uri = raw_uri != nullptr ? raw_uri : "";
  const guint modifiers = webkit_navigation_action_get_modifiers(action);

  LinkClick click{uri,
                  type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                  webkit_navigation_action_get_mouse_button(action),
                  (modifiers & GDK_CONTROL_MASK) != 0,
                  (modifiers & GDK_SHIFT_MASK) != 0,
                  (modifiers & GDK_MOD1_MASK) != 0,
                  (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0};
  // A window opened by script without a click reports button 0, which opens_externally refuses, so
  // it needs this test of its own.
  const bool by_script =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER;
  if (opens_externally(click) ||
      (click.new_window && by_script && click.mouse_button == 0 && is_openable_link(uri))) {
    // A click as described, or the page asking to open a link in a new window.
    open_with_system(GTK_WINDOW(window), raw_uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A plain left click on an https link in the same window ends here: without Ctrl or Shift it is
  // not external, and it is not the app's, so nothing opens.
  if (click.new_window || !is_app_uri(uri)) {
    webkit_policy_decision_ignore(decision);  // the window never leaves the app
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool is_openable_link(std::string_view uri) {
  static constexpr std::array<std::string_view, 4> kSchemes = {
      "http:", "https:", "mailto:", "tel:"};
  for (auto scheme : kSchemes) {
    // The length check comes first because the view need not be null-terminated. Case is ignored,
    // so "HTTPS:" matches too.
    if (uri.size() >= scheme.size() &&
        g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool opens_externally(const LinkClick& click) {
  return click.mouse_button == 1 && !click.alt && !click.meta &&
         (click.new_window || click.ctrl || click.shift) && is_openable_link(click.uri);
}

// The handler gets window as a bare pointer without a reference, so it must stay valid while the
// view can still ask.
void install_navigation_policy(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window);
}

}  // namespace orlan::shell
