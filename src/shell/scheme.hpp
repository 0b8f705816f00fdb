#pragma once
// Serves the interface files embedded in the executable through the custom
// URI scheme "orlan://app/". Every route path maps to its entry document;
// unknown paths get the fallback document. The start page's document is
// rendered once per language, and served in the page's current one.
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/dialog_language.hpp"

namespace orlan::shell {

inline constexpr std::string_view kScheme = "orlan";
inline constexpr std::string_view kAppOrigin = "orlan://app";
inline constexpr std::string_view kStartUri = "orlan://app/";

// Resource path prefix of the interface files inside the bundle.
inline constexpr std::string_view kUiPrefix = "/net/orlan/config/ui";

struct ResolvedFile {
  std::string resource_path;
  int status = 200;
};

// Maps a request path ("/channels", "/_app/x.js") to the bundle entry that
// answers it; `exists` tells whether a bundle path exists. The start page
// ("/", "/index.html") is its German document (index.de.html) for German,
// where the bundle has one.
template <class Exists>
ResolvedFile resolve_request_path(std::string_view path, Exists&& exists,
                                  DialogLanguage language = DialogLanguage::English);

std::string_view content_type_for(std::string_view resource_path);

void register_app_scheme(WebKitWebContext* context);

// --- implementation of the template ---------------------------------------

template <class Exists>
ResolvedFile resolve_request_path(std::string_view path, Exists&& exists, DialogLanguage language) {
  std::string clean(path.empty() ? "/" : path);
  if (clean.front() != '/') clean.insert(clean.begin(), '/');
  // No way out of the bundle directory.
  if (clean.find("/../") != std::string::npos || clean.ends_with("/..")) {
    return {std::string(kUiPrefix) + "/404.html", 404};
  }
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  if ((clean == "/" || clean == "/index.html") && language == DialogLanguage::German) {
    const std::string german = std::string(kUiPrefix) + "/index.de.html";
    if (exists(german)) return {german, 200};
  }
  const std::string base = std::string(kUiPrefix) + (clean == "/" ? "" : clean);
  for (const std::string& candidate :
       {clean == "/" ? base + "/index.html" : base, base + ".html", base + "/index.html"}) {
    if (exists(candidate)) return {candidate, 200};
  }
  return {std::string(kUiPrefix) + "/404.html", 404};
}

}  // namespace orlan::shell
