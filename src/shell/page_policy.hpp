#pragma once
// The Content-Security-Policy the app's scheme sends. It says what each
// entry document's own <meta http-equiv="content-security-policy"> says
// (written by the interface's build, ui/svelte.config.js): scripts and styles
// only from the bundle, no inline code except the document's one start-up
// script, named by its hash, nothing from the network. Pure, so that it is
// tested without a window.
#include <string>
#include <string_view>

namespace orlan::shell {

// The policy without any script hash: what every file that is not an entry
// document is served with, and what a document is served with whose meta
// policy is missing or says anything else.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "object-src 'none'";

// The content of the document's meta policy, or "" when it has none.
std::string meta_policy(std::string_view html);

// The policy to send with `html`: its meta policy when that is
// kContentSecurityPolicy plus script hashes ('sha256-…' sources of
// script-src) and nothing else, otherwise kContentSecurityPolicy.
std::string document_policy(std::string_view html);

}  // namespace orlan::shell
