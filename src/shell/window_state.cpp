/*
 * Opens the window at its planned size and records how it was left. place_window reads the file,
 * applies the plan and attaches a Keeper to the window; signal handlers update the Keeper while
 * the window lives, and its "destroy" handler writes the file. Nothing is written before then.
 */
#include "shell/window_state.hpp"

#include <memory>
#include <optional>

#include "shell/glib_ptr.hpp"
#include "shell/window_size.hpp"

namespace orlan::shell {
namespace {

// Prefers the primary monitor and falls back to the first, as some displays, Wayland among them,
// name no primary one. Without a usable area it returns nothing, and plan_window then reckons with
// kPreferredSize.
std::optional<Size> work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return Size{area.width, area.height};
}

// A missing file and one with unusable text give the same result, nothing, so the window opens as
// on a first start.
std::optional<SavedWindow> read_kept(const std::string& file) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) return std::nullopt;
  GCharPtr owned(text);
  return read_saved_window(std::string(text, length));
}

// What the window was last left at: the size only while it is not
// maximised, so that un-maximising next time goes back to it.
struct Keeper {
  std::string file;
  SavedWindow last;
};

void keep(const Keeper& keeper) {
  GCharPtr folder(g_path_get_dirname(keeper.file.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string text = saved_window_text(keeper.last);
  // Replaced as a whole: a crash while writing leaves the old file.
  (void)g_file_set_contents(keeper.file.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                            nullptr);
}

}  // namespace

void place_window(GtkWindow* window, const std::string& file) {
  const std::optional<SavedWindow> kept = read_kept(file);
  const WindowPlan plan = plan_window(work_area(), kept);
  gtk_window_set_default_size(window, plan.size.width, plan.size.height);
  GdkGeometry hints{};
  hints.min_width = plan.minimum.width;
  hints.min_height = plan.minimum.height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (plan.maximized) gtk_window_maximize(window);

  // Starts from the plan, so that a window closed before any signal arrives still leaves sensible
  // values. The handlers below hold the bare pointer; release() later changes the owner, not the
  // address.
  auto keeper = std::make_unique<Keeper>(Keeper{file, {plan.size, plan.maximized}});
  g_signal_connect(window, "size-allocate",
                   G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer data) {
                     auto* k = static_cast<Keeper*>(data);
                     if (k->last.maximized) return;
                     // Asks for the window's size instead of using the allocation, which can
                     // include client-side decorations. Those would be added again at each start,
                     // as this value returns through gtk_window_set_default_size.
                     gtk_window_get_size(GTK_WINDOW(w), &k->last.size.width, &k->last.size.height);
                   }),
                   keeper.get());
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                     static_cast<Keeper*>(data)->last.maximized =
                         (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     // FALSE lets the event go on to the other handlers.
                     return FALSE;
                   }),
                   keeper.get());
  // "destroy" comes before the window is finalised, which is when its attached data is freed, so
  // the keeper still exists here.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     keep(*static_cast<Keeper*>(data));
                   }),
                   keeper.get());
  // The window owns the keeper from here on.
  g_object_set_data_full(
      G_OBJECT(window), "orlan-window-keeper", keeper.release(),
      +[](gpointer data) { std::unique_ptr<Keeper>(static_cast<Keeper*>(data)); });
}

}  // namespace orlan::shell
