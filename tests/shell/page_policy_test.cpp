/*
 * Checks two functions against small HTML pages: meta_policy, which reads the content security
 * policy out of a page's meta tag, and document_policy, which picks the policy the page is served
 * with. Two helpers build a page around a chosen tag, so the cases in the table differ only in
 * their policy. The last test runs both functions over the interface's built pages and is skipped
 * when there is no build.
 */
#include "shell/page_policy.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace orlan::shell {
namespace {

const std::string kHashed =
    "default-src 'none'; script-src 'self' 'sha256-Z2lmdGhvcnNlCg=='; style-src 'self'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'; object-src 'none'";

// The charset meta comes first, so meta_policy has to pass over a meta tag that holds no policy.
// An empty argument gives a page without one.
std::string document_with(std::string_view meta) {
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n" +
         std::string(meta) + "\n<link href=\"/_app/app.css\" rel=\"stylesheet\">\n</head>\n" +
         "<body><script>start()</script></body>\n</html>\n";
}

// The policy goes into a double-quoted attribute unescaped, so it must not contain a double quote;
// the single quotes around 'self' do no harm.
std::string meta_tag(std::string_view policy) {
  return "<meta http-equiv=\"content-security-policy\" content=\"" + std::string(policy) + "\">";
}

TEST(PagePolicy, TheMetaPolicyIsReadFromTheDocument) {
  EXPECT_EQ(meta_policy(document_with(meta_tag(kHashed))), kHashed);
  // As HTML writes it: other case, other attribute order, quotes as references.
  EXPECT_EQ(
      meta_policy(document_with(
          "<META content=\"script-src &#39;self&#39;\" HTTP-EQUIV=\"Content-Security-Policy\">")),
      "script-src 'self'");
  // A missing tag and a tag without content both read as the empty string, so a caller cannot tell
  // them apart.
  EXPECT_EQ(meta_policy(document_with("")), "");
  EXPECT_EQ(meta_policy("<meta http-equiv=\"content-security-policy\">"), "");
}

TEST(PagePolicy, ADocumentIsServedWithItsOwnPolicyOnlyWhenItIsTheAppsPolicy) {
  struct Case {
    std::string meta;
    std::string served;
  };
  const std::string fixed(kContentSecurityPolicy);
  // A hash is accepted in script-src but not in style-src. A policy with directives left out is
  // replaced too, even though nothing was added to it.
  const std::vector<Case> cases = {
      {meta_tag(kHashed), kHashed},
      {meta_tag(fixed), fixed},
      {"", fixed},  // no meta policy: no inline script runs
      // Anything looser, or anything else, is not repeated by the shell.
      {meta_tag("default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self'; "
                "img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; "
                "form-action 'none'; object-src 'none'"),
       fixed},
      {meta_tag("default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                "img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; "
                "form-action 'none'; object-src 'none'"),
       fixed},
      {meta_tag("default-src 'none'; script-src 'self'; style-src 'self' 'sha256-AAAA'; "
                "img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; "
                "form-action 'none'; object-src 'none'"),
       fixed},
      {meta_tag(fixed + "; connect-src https:"), fixed},
      {meta_tag(fixed + "; frame-src https:"), fixed},
      {meta_tag("default-src 'none'; script-src 'self'"), fixed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_policy(document_with(c.meta)), c.served) << c.meta;
  }
}

// The interface's build writes the meta policy; the shell must say the same.
TEST(PagePolicy, TheBuiltEntryDocumentsAreServedWithTheirMetaPolicy) {
  const std::filesystem::path build = ORLAN_UI_BUILD_DIR;
  // Only index.html decides whether to skip: once it exists, another page missing from the list
  // below is a failure.
  if (!std::filesystem::exists(build / "index.html")) GTEST_SKIP() << "the interface is not built";
  for (const char* name : {"index.html", "index.de.html", "404.html", "channels.html"}) {
    std::ifstream in(build / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    const std::string meta = meta_policy(text.str());
    ASSERT_NE(meta, "") << name;
    EXPECT_NE(meta.find("'sha256-"), std::string::npos) << name << ": " << meta;
    // A fall back to the fixed policy would show here, because that one has no hash for the page's
    // inline script.
    EXPECT_EQ(document_policy(text.str()), meta) << name;
  }
}

}  // namespace
}  // namespace orlan::shell
