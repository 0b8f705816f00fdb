/*
 * Cleans a name asked for by the page and gives it to one print. set_print_name leaves the result
 * in next_name; the handler connected by name_prints puts it in the print's settings and clears
 * it, so a later print without a name of its own gets GTK's.
 */
#include "shell/print_name.hpp"

#include "core/base/utf8.hpp"
#include "shell/glib_ptr.hpp"

namespace orlan::shell {
namespace {

constexpr std::size_t kLongest = 120;

std::string next_name;  // main thread only

}  // namespace

std::string print_file_name(std::string_view asked) {
  std::string out;
  for (std::size_t pos = 0; pos < asked.size();) {
    const std::size_t start = pos;
    const std::int32_t c = next_code_point(asked, pos);
    const bool unfit = c < 0 || c < 0x20 || c == 0x7f || c == '/' || c == '\\';
    const std::string_view piece = unfit ? std::string_view(" ") : asked.substr(start, pos - start);
    // Stops before a character that would pass the limit, never inside it: after 119 bytes a
    // two-byte "ü" is left out whole.
    if (out.size() + piece.size() > kLongest) break;
    // Spaces and unfit characters in a row become one space, and none comes first: " a//b" gives
    // "a b".
    if (piece == " " && (out.empty() || out.back() == ' ')) continue;
    out.append(piece);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out == "." || out == "..") out.clear();
  return out;
}

void set_print_name(std::string_view name) { next_name = print_file_name(name); }

void name_prints(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* print) {
                     if (next_name.empty()) return FALSE;
                     GtkPrintSettings* current = webkit_print_operation_get_print_settings(print);
                     // Works on a copy where the print has settings, so that its other choices
                     // stay.
                     GObjectPtr<GtkPrintSettings> settings(current != nullptr
                                                               ? gtk_print_settings_copy(current)
                                                               : gtk_print_settings_new());
                     gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME,
                                            next_name.c_str());
                     webkit_print_operation_set_print_settings(print, settings.get());
                     next_name.clear();
                     return FALSE;  // the web view's own dialog goes on
                   }),
                   nullptr);
}

}  // namespace orlan::shell
