#include "shell/dialog_language.hpp"

#include <libintl.h>

#include <clocale>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

namespace orlan::shell {
namespace {

TEST(DialogLanguage, ThePagesTagPicksTheLanguage) {
  const std::pair<const char*, DialogLanguage> cases[] = {
      {"de", DialogLanguage::German},   {"de-AT", DialogLanguage::German},
      {"en", DialogLanguage::English},  {"", DialogLanguage::English},
      {"dex", DialogLanguage::English}, {"fr", DialogLanguage::English},
  };
  for (const auto& [tag, language] : cases) EXPECT_EQ(dialog_language_of(tag), language) << tag;
  EXPECT_STREQ(dialog_texts(DialogLanguage::German).open_title, "Datei öffnen");
  EXPECT_STREQ(dialog_texts(DialogLanguage::English).save_title, "Save File");
}

// GTK's own labels (the dialogs' buttons, the print dialog) come from its
// catalogue, installed with GTK; they follow the language from the next
// lookup on, also in the plain C locale the process may have started in.
TEST(DialogLanguage, GtksOwnLabelsFollowFromTheNextLookup) {
  const std::string locale_before = std::setlocale(LC_MESSAGES, nullptr);
  const char* language_before = g_getenv("LANGUAGE");
  const std::string saved = language_before != nullptr ? language_before : "";
  std::setlocale(LC_MESSAGES, "C");

  use_dialog_language(DialogLanguage::German);
  EXPECT_EQ(current_dialog_language(), DialogLanguage::German);
  EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Abbrechen");
  use_dialog_language(DialogLanguage::English);
  EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Cancel");

  std::setlocale(LC_MESSAGES, locale_before.c_str());
  if (language_before != nullptr) {
    g_setenv("LANGUAGE", saved.c_str(), TRUE);
  } else {
    g_unsetenv("LANGUAGE");
  }
}

}  // namespace
}  // namespace orlan::shell
