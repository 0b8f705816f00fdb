#pragma once
// The file name a print offers ("Protocol Pump hall 3 2026-12-16.pdf" rather
// than GTK's "output.pdf"): the page names its next print, and the web
// view's print is given that name when it starts.
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace orlan::shell {

// What the page asked for, made fit to be a file's name: no folder
// separators, no control characters, at most 120 bytes, never "." or "..";
// empty when nothing of it is left.
std::string print_file_name(std::string_view asked);

// Main thread only. The next print of `view` offers `name` (or GTK's own
// name when it is empty).
void set_print_name(std::string_view name);
void name_prints(WebKitWebView* view);

}  // namespace orlan::shell
