/*
 * Checks how the page's language is kept in a file, chosen at the next start and used to pick the
 * start page. start_page_language gets the file's path and follow_page_language later writes there
 * without being given it, so the order of these calls matters. The language in use and the
 * LANGUAGE variable are shared by the whole process, which is why the test that changes the
 * variable puts it back.
 */
#include "shell/page_language.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/scheme.hpp"

namespace orlan::shell {
namespace {

TEST(PageLanguage, AKeptFileSaysTheLanguageElseTheEnvironmentDoes) {
  // One closing newline is optional, but a second one makes the text unreadable, as do an unknown
  // tag and a longer word that starts with "de". These give nullopt, which leaves the choice to
  // the environment.
  const std::pair<std::string_view, std::optional<DialogLanguage>> kept[] = {
      {"de\n", DialogLanguage::German},
      {"de", DialogLanguage::German},
      {"en\n", DialogLanguage::English},
      {"", std::nullopt},
      {"fr\n", std::nullopt},
      {"de\n\n", std::nullopt},
      {"deutsch", std::nullopt},
  };
  for (const auto& [text, language] : kept) EXPECT_EQ(kept_language(text), language) << text;
  for (const DialogLanguage language : {DialogLanguage::German, DialogLanguage::English}) {
    EXPECT_EQ(kept_language(kept_text(language)), language);
  }

  // A kept language beats the environment, even a German one.
  EXPECT_EQ(starting_language(DialogLanguage::English, "de_DE.UTF-8"), DialogLanguage::English);
  EXPECT_EQ(starting_language(std::nullopt, "de_AT.UTF-8"), DialogLanguage::German);
  EXPECT_EQ(starting_language(std::nullopt, "C"), DialogLanguage::English);
}

// What the page told last is where the next start begins, also across a
// folder that is not there yet.
TEST(PageLanguage, TheLanguageThePageToldIsWhereTheNextStartBegins) {
  const char* language_before = g_getenv("LANGUAGE");
  // Copied because the pointer from g_getenv may no longer be valid once the variable is changed.
  const std::string saved = language_before != nullptr ? language_before : "";
  // The process id keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orlan-language-" + std::to_string(::getpid()));
  const std::string file = (dir / "data" / "language").string();

  // With no file yet, the first start falls back to the environment, so it is fixed to English
  // here whatever the machine uses.
  g_setenv("LANGUAGE", "en", TRUE);
  start_page_language(file);
  EXPECT_EQ(current_dialog_language(), DialogLanguage::English);
  follow_page_language(DialogLanguage::German);
  // Read straight after the call, so the text must be written out by the time follow_page_language
  // returns.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "de\n");

  start_page_language(file);
  EXPECT_EQ(current_dialog_language(), DialogLanguage::German);
  follow_page_language(DialogLanguage::English);
  // The second choice must replace "de" in the file, not be added after it.
  start_page_language(file);
  EXPECT_EQ(current_dialog_language(), DialogLanguage::English);

  std::filesystem::remove_all(dir);
  // An unset variable is kept apart from an empty one. The checks above are EXPECTs, which don't
  // end the test, so this runs after a failed one too.
  if (language_before != nullptr) {
    g_setenv("LANGUAGE", saved.c_str(), TRUE);
  } else {
    g_unsetenv("LANGUAGE");
  }
}

TEST(PageLanguage, TheStartPageIsServedInTheLanguage) {
  const std::string ui(kUiPrefix);
  const std::set<std::string> bundle = {ui + "/index.html", ui + "/index.de.html",
                                        ui + "/channels.html", ui + "/404.html"};
  // Stands in for the lookup in the real bundle. It has no German channels page, so "/channels"
  // leads to channels.html in German as well.
  const auto in_bundle = [&](const std::string& path) { return bundle.contains(path); };
  struct Case {
    std::string_view path;
    DialogLanguage language;
    std::string served;
  };
  const Case cases[] = {
      {"/", DialogLanguage::German, ui + "/index.de.html"},
      {"/index.html", DialogLanguage::German, ui + "/index.de.html"},
      {"/", DialogLanguage::English, ui + "/index.html"},
      // Only the start page has a document per language.
      {"/channels", DialogLanguage::German, ui + "/channels.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_request_path(c.path, in_bundle, c.language).resource_path, c.served)
        << c.path;
  }
  // A bundle without the German document serves the English one.
  const auto english_only = [&](const std::string& path) {
    // Hides the German start page while the rest of the set stays visible.
    return path != ui + "/index.de.html" && bundle.contains(path);
  };
  EXPECT_EQ(resolve_request_path("/", english_only, DialogLanguage::German).resource_path,
            ui + "/index.html");
}

}  // namespace
}  // namespace orlan::shell
