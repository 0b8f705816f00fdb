/*
 * Carries the page's language from one run to the next. start_page_language fills kept_file, reads
 * that file and sets the dialog language; follow_page_language later switches the language and
 * rewrites the file only on a change. The order matters: while kept_file is empty, nothing is
 * written.
 */
#include "shell/page_language.hpp"

#include <glib.h>

#include "shell/glib_ptr.hpp"

namespace orlan::shell {
namespace {

std::string kept_file;

}  // namespace

std::optional<DialogLanguage> kept_language(std::string_view text) {
  // At most one line end is dropped, so "de\n" is German while "de\r\n" and "de\n\n" are no
  // language.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text == "de") return DialogLanguage::German;
  if (text == "en") return DialogLanguage::English;
  return std::nullopt;
}

std::string_view kept_text(DialogLanguage language) {
  return language == DialogLanguage::German ? "de\n" : "en\n";
}

DialogLanguage starting_language(std::optional<DialogLanguage> kept,
                                 std::string_view environment_language) {
  return kept.value_or(dialog_language_of(environment_language));
}

void start_page_language(std::string file) {
  kept_file = std::move(file);
  std::optional<DialogLanguage> kept;
  gchar* text = nullptr;
  gsize length = 0;
  if (g_file_get_contents(kept_file.c_str(), &text, &length, nullptr)) {
    GCharPtr owned(text);
    kept = kept_language(std::string_view(text, length));
  }
  const gchar* const* names = g_get_language_names();
  use_dialog_language(starting_language(kept, names[0] != nullptr ? names[0] : ""));
}

void follow_page_language(DialogLanguage language) {
  // Compared before the switch below, after which the two would no longer differ and nothing would
  // be kept.
  const bool changed = language != current_dialog_language();
  use_dialog_language(language);
  if (!changed || kept_file.empty()) return;
  GCharPtr folder(g_path_get_dirname(kept_file.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string_view text = kept_text(language);
  // Replaced as a whole: a crash while writing leaves the old file.
  (void)g_file_set_contents(kept_file.c_str(), text.data(), static_cast<gssize>(text.size()),
                            nullptr);
}

}  // namespace orlan::shell
