/*
 * Answers the web view's requests for the app's scheme from the resources built into the program.
 * register_app_scheme makes serve the handler; serve checks the origin, has resolve_request_path
 * choose a resource, and sends its bytes with a status, a content type and a policy. Each path
 * through serve finishes the request exactly once, with a response or with an error.
 */
#include "shell/scheme.hpp"

#include <libsoup/soup.h>

#include <array>
#include <string>
#include <utility>

#include "shell/glib_ptr.hpp"
#include "shell/page_policy.hpp"

namespace orlan::shell {
namespace {

// Handed to resolve_request_path as its test for candidates. A path that ends in a slash counts as
// missing, whatever the lookup says.
bool resource_exists(const std::string& path) {
  gsize size = 0;
  guint32 flags = 0;
  return g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr) &&
         !path.ends_with("/");
}

// Each refusal carries the same code, G_IO_ERROR_NOT_FOUND; only the text tells them apart.
void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* host_uri = webkit_uri_scheme_request_get_uri(request);
  if (host_uri == nullptr || !std::string_view(host_uri).starts_with(kAppOrigin)) {
    finish_with_error(request, "unknown host");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  ResolvedFile file = resolve_request_path(raw_path != nullptr ? raw_path : "/", resource_exists,
                                           current_dialog_language());

  GError* raw_error = nullptr;
  GBytesPtr bytes(g_resources_lookup_data(file.resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                          &raw_error));
  GErrorPtr error(raw_error);
  // An unknown path does not end here: it has already become 404.html with status 404 and is
  // served like any other file. This is for a resolved resource that cannot be loaded, such as
  // 404.html itself when the bundle lacks it.
  if (!bytes) {
    finish_with_error(request, "not found");
    return;
  }
  const gsize size = g_bytes_get_size(bytes.get());
  // The stream holds its own reference to the bytes, so it can still be read after serve returns
  // and `bytes` lets go.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));

  // Taken from the resolved file, not from the request: "/channels" has no suffix, but answered by
  // "channels.html" it is sent as HTML.
  const std::string type(content_type_for(file.resource_path));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(file.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The headers object is taken over by the response.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // An entry document is served with its own meta policy, which names its
  // inline start-up script by hash; every other file with the same policy
  // without hashes.
  const std::string_view content(static_cast<const char*>(g_bytes_get_data(bytes.get(), nullptr)),
                                 size);
  const std::string policy = type.starts_with("text/html") ? document_policy(content)
                                                           : std::string(kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // The size must match the number of entries: a spare slot would hold an empty suffix, which
  // every path ends with, and would return an empty type instead of the fallback.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".map", "application/json"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (path.ends_with(ext)) return type;
  }
  // Suffixes match by exact case, so "A.PNG" ends up here too. As serve sends "nosniff", a script
  // or style sheet with this type would be refused; a new kind of file needs its entry above.
  return "application/octet-stream";
}

void register_app_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orlan::shell
