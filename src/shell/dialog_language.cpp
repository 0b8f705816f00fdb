#include "shell/dialog_language.hpp"

#include <clocale>
#include <cstring>

#include <glib.h>

// glibc's counter of loaded message catalogues: raising it makes gettext
// look up its translations again instead of answering from its cache.
extern "C" int _nl_msg_cat_cntr;  // NOLINT(bugprone-reserved-identifier)

namespace orlan::shell {
namespace {

DialogLanguage current = DialogLanguage::English;

}  // namespace

DialogLanguage dialog_language_of(std::string_view tag) {
  return tag == "de" || tag.starts_with("de-") || tag.starts_with("de_") ? DialogLanguage::German
                                                                         : DialogLanguage::English;
}

DialogTexts dialog_texts(DialogLanguage language) {
  if (language == DialogLanguage::German) return {"Datei öffnen", "Datei speichern"};
  return {"Open File", "Save File"};
}

void use_dialog_language(DialogLanguage language) {
  current = language;
  // gettext takes LANGUAGE over the locale, except in the plain C locale,
  // where it translates nothing; C.UTF-8 is there on every glibc system and
  // changes nothing else about messages. Only the main thread reads the
  // environment's language, and only it sets it, here.
  g_setenv("LANGUAGE", language == DialogLanguage::German ? "de" : "en", TRUE);
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages != nullptr &&
      (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)) {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  ++_nl_msg_cat_cntr;
}

DialogLanguage current_dialog_language() { return current; }

}  // namespace orlan::shell
