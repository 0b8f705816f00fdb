#pragma once
// The language the page showed last, kept in a small file beside the
// window's size for the next start. The next start begins in it: the start
// page is served as its document rendered in that language, so that its
// first screen is drawn in it before any script runs, and the native dialogs
// speak it until the page tells its language. Main thread only.
#include <optional>
#include <string>
#include <string_view>

#include "shell/dialog_language.hpp"

namespace orlan::shell {

// What a kept file says: "de" or "en", with or without a line end; any
// other text is no language.
std::optional<DialogLanguage> kept_language(std::string_view text);
std::string_view kept_text(DialogLanguage language);

// The language to start in: the kept one, else that of the environment's
// first language name ("de_AT.UTF-8"), the one the web view prefers too.
DialogLanguage starting_language(std::optional<DialogLanguage> kept,
                                 std::string_view environment_language);

// Starts in the language `file` keeps (or the environment's) and keeps every
// language the page tells from then on in `file`. A file that cannot be read
// or written only means the next start guesses from the environment.
void start_page_language(std::string file);

// The page told its language: the dialogs speak it, and the file keeps it
// when it changed.
void follow_page_language(DialogLanguage language);

}  // namespace orlan::shell
