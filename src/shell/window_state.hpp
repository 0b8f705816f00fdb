#pragma once
// The main window's size on screen: opened as planned (see window_size.hpp)
// and kept in a small file when it closes, for the next start.
#include <string>

#include <gtk/gtk.h>

namespace orlan::shell {

// Sizes `window` before it is shown, from the monitor's work area and what
// `file` kept, and writes its size and maximised state to `file` when the
// window goes. A file that cannot be read or written only means the window
// opens at its usual size next time.
void place_window(GtkWindow* window, const std::string& file);

}  // namespace orlan::shell
