/*
 * Deleters that let unique_ptr release GLib objects with the matching call. Each handle takes over
 * one reference or allocation and adds none, so wrapping a borrowed pointer needs a ref first.
 */
#pragma once
// Owning handles for GLib/GObject C objects.
#include <glib-object.h>

#include <memory>
#include <string>

namespace orlan::shell {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// For memory from GLib's allocator, such as strings a call hands over to its caller.
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Accepts null, so callers need not check whether the error was set.
inline std::string error_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace orlan::shell
