#pragma once
// How big the main window opens, how small it may become, and what is kept
// of it between starts.
//
// The window wants 1280 × 800 and no less. On a screen whose work area is
// smaller (a 1366 × 768 laptop with its panel) that minimum would put the
// bottom of the window, with Disconnect and the language selector, out of
// reach; there the work area is the minimum and the size it opens at. The
// size and maximised state the user left it in come back at the next start,
// within those bounds.
#include <optional>
#include <string>

namespace orlan::shell {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr Size kPreferredSize{1280, 800};

// What was kept of the window when it last closed.
struct SavedWindow {
  Size size;
  bool maximized = false;
  friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

struct WindowPlan {
  Size size;     // the default size it opens at
  Size minimum;  // the least it may be made
  bool maximized = false;
  friend bool operator==(const WindowPlan&, const WindowPlan&) = default;
};

// `work_area` unknown (no monitor) counts as large enough.
WindowPlan plan_window(std::optional<Size> work_area, const std::optional<SavedWindow>& saved);

// {"width": N, "height": N, "maximized": bool}; nothing for anything else.
std::optional<SavedWindow> read_saved_window(const std::string& text);
std::string saved_window_text(const SavedWindow& saved);

}  // namespace orlan::shell
