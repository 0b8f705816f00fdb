/*
 * Finds the policy an HTML document states in its meta tag and decides whether it may be sent as
 * it stands. document_policy extracts the text with meta_policy, then is_app_policy splits it and
 * the built-in policy into directives and compares the two. Whatever cannot be found, split or
 * matched ends in the built-in policy.
 */
#include "shell/page_policy.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

namespace orlan::shell {
namespace {

// Works byte by byte and keeps the length, which meta_policy relies on. The unsigned char matters
// because tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The few character references an attribute value of the build's output
// can hold.
std::string decode_attribute(std::string_view value) {
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&#39;", '\''}, {"&#x27;", '\''}, {"&apos;", '\''}, {"&quot;", '"'}, {"&amp;", '&'}};
  std::string out;
  // One pass, so decoded text is not decoded again: "&amp;quot;" becomes "&quot;", not a quotation
  // mark.
  for (std::size_t i = 0; i < value.size();) {
    bool replaced = false;
    for (const auto& [reference, c] : kReferences) {
      if (value.substr(i).starts_with(reference)) {
        out += c;
        i += reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += value[i++];
  }
  return out;
}

using Directives = std::map<std::string, std::vector<std::string>>;

// Directive name (lower case) to its sources; nothing for a name given twice.
std::optional<Directives> directives(std::string_view policy) {
  Directives out;
  while (!policy.empty()) {
    const std::size_t end = policy.find(';');
    std::string_view part = policy.substr(0, end);
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
      std::size_t j = i;
      while (j < part.size() && !std::isspace(static_cast<unsigned char>(part[j]))) ++j;
      if (j > i) words.emplace_back(part.substr(i, j - i));
      i = j;
    }
    // Empty parts, such as the one after a final ";", are skipped.
    if (words.empty()) continue;
    const std::string name = lower(words.front());
    words.erase(words.begin());
    if (!out.emplace(name, std::move(words)).second) return std::nullopt;
  }
  return out;
}

bool is_hash_source(std::string_view source) {
  return source.size() > 2 && source.front() == '\'' && source.back() == '\'' &&
         (source.starts_with("'sha256-") || source.starts_with("'sha384-") ||
          source.starts_with("'sha512-"));
}

// Whether `policy` is the app's policy, with only script hashes added.
bool is_app_policy(std::string_view policy) {
  const auto wanted = directives(kContentSecurityPolicy);
  auto given = directives(policy);
  if (!wanted || !given || given->size() != wanted->size()) return false;
  // If script-src is absent, this adds an empty list, which still differs from the wanted 'self'.
  auto& scripts = (*given)["script-src"];
  std::erase_if(scripts, is_hash_source);
  // The map makes the order of directives irrelevant, but sources must come in the same order.
  return *given == *wanted;
}

}  // namespace

std::string meta_policy(std::string_view html) {
  // Searches run on the lowered copy, and the offsets found are then used on the original, because
  // hash sources are case-sensitive.
  const std::string text = lower(html);
  const std::size_t equiv = text.find("http-equiv=\"content-security-policy\"");
  if (equiv == std::string::npos) return {};
  const std::size_t open = text.rfind("<meta", equiv);
  const std::size_t close = text.find('>', equiv);
  if (open == std::string::npos || close == std::string::npos) return {};
  // Searching from the tag's start finds the attribute before or after http-equiv. The leading
  // space keeps "data-content" from matching.
  const std::size_t content = text.find(" content=\"", open);
  if (content == std::string::npos || content > close) return {};
  const std::size_t begin = content + std::string_view(" content=\"").size();
  const std::size_t end = text.find('"', begin);
  if (end == std::string::npos || end > close) return {};
  return decode_attribute(html.substr(begin, end - begin));
}

std::string document_policy(std::string_view html) {
  std::string policy = meta_policy(html);
  if (!policy.empty() && is_app_policy(policy)) return policy;
  return std::string(kContentSecurityPolicy);
}

}  // namespace orlan::shell
