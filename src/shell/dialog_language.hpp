#pragma once
// The language of the native dialogs (the file choosers, the print dialog):
// the page's, which it tells the shell whenever it changes, so that a German
// interface never opens an English dialog. GTK's own labels come from its
// translations, chosen through LANGUAGE; the few texts the shell sets itself
// come from the table here.
#include <string_view>

namespace orlan::shell {

enum class DialogLanguage { English, German };

// "de" and "de-…" are German; everything else is English, the interface's
// fallback.
DialogLanguage dialog_language_of(std::string_view tag);

struct DialogTexts {
  const char* open_title;
  const char* save_title;
};
DialogTexts dialog_texts(DialogLanguage language);

// Main thread only. The dialogs opened from now on speak `language`.
void use_dialog_language(DialogLanguage language);
DialogLanguage current_dialog_language();

}  // namespace orlan::shell
