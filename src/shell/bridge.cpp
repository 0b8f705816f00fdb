/*
 * Receives text messages from the page's script and gives each one a reply. on_message() lets
 * through only strings from the application's own page; handle() parses them and either changes
 * the event channel, close guard, print name or language at once, or passes a command to
 * invoke_command(). A command may finish later on a runtime thread, so its reply is kept in a
 * shared PendingReply and sent from the main thread.
 */
#include "shell/bridge.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <variant>

#include "shell/bridge_message.hpp"
#include "shell/page_language.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/print_name.hpp"
#include "shell/scheme.hpp"

namespace orlan::shell {
namespace {

using Json = json::Json;

// Keeps the reply object and its script context alive until answered.
class PendingReply {
 public:
  // Takes a reference to each object, because WebKit's own hold on them may end when the signal
  // handler returns.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(static_cast<JSCContext*>(g_object_ref(js))) {}
  // A copy would release the same two references a second time.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }

  // Sends a JSON string with one key: a command without a result gives {"ok":null}, an unreadable
  // message {"err":"malformed bridge message"}. Both resolve the page's promise, so the page has
  // to look at the key to tell failure from success.
  void answer(const CommandReply& outcome) {
    Json envelope = Json::object();
    if (outcome) {
      envelope["ok"] = *outcome;
    } else {
      envelope["err"] = outcome.error();
    }
    const std::string text = json::to_text(envelope);
    GObjectPtr<JSCValue> value(jsc_value_new_string(js_, text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

std::string page_script() {
  GBytesPtr bytes(g_resources_lookup_data("/net/orlan/config/shell/bridge.js",
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  // A missing resource gives an empty script, not an error.
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // Copied by size, since resource data need not end in a zero byte, and the bytes are released on
  // return.
  return std::string(data, size);
}

// The slash after the origin matters: without it, a longer origin that merely begins with the same
// text would match. The address is null before the first load, which counts as no.
bool from_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
}

}  // namespace

// Holds references only; run() owns these objects and declares them ahead of the bridge.
Bridge::Bridge(WebKitWebView* view, CommandContext& commands, EventChannel& events,
               CloseGuard& close_guard)
    : view_(view), commands_(commands), events_(events), close_guard_(close_guard) {}

void Bridge::install(WebKitUserContentManager* manager) {
  // Connected before the handler is registered, so no message can arrive unheard. The name after
  // the colons must equal the registered one. The bridge is passed by address and so must not
  // move.
  g_signal_connect(manager, "script-message-with-reply-received::orlan", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "orlan", nullptr);
  const std::string source = page_script();
  const std::string allowed = std::string(kAppOrigin) + "/*";
  // Null-terminated, as WebKit expects. The script goes only into top frames of the application's
  // pages, before their own scripts run.
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  // A refusal rejects the page's promise, unlike the errors from handle(), which arrive in the
  // envelope.
  if (!from_app_page(bridge->view_) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  bridge->handle(text.get(), reply, jsc_value_get_context(value));
  return TRUE;
}

void Bridge::handle(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* js) {
  // Shared because both the command's callback and the last line of this function may need to
  // answer.
  auto pending = std::make_shared<PendingReply>(reply, js);
  namespace msg = bridge_message;
  auto message = read_bridge_message(text);
  if (std::holds_alternative<msg::Malformed>(message)) {
    pending->answer(std::unexpected(Json("malformed bridge message")));
    return;
  }
  if (std::holds_alternative<msg::Ready>(message)) {
    events_.set_page_ready(true);
    pending->answer(Json(nullptr));
    return;
  }
  if (auto* listen = std::get_if<msg::Listen>(&message)) {
    events_.set_listened(std::move(listen->events));
    pending->answer(Json(nullptr));
    return;
  }
  if (const auto* guard = std::get_if<msg::CloseGuard>(&message)) {
    close_guard_.set_guarded(guard->on);
    pending->answer(Json(nullptr));
    return;
  }
  if (const auto* print = std::get_if<msg::PrintName>(&message)) {
    set_print_name(print->name);
    pending->answer(Json(nullptr));
    return;
  }
  if (const auto* language = std::get_if<msg::Language>(&message)) {
    follow_page_language(dialog_language_of(language->tag));
    pending->answer(Json(nullptr));
    return;
  }
  if (std::holds_alternative<msg::Close>(message)) {
    // Answered first, as closing may take away the page that waits for the reply.
    pending->answer(Json(nullptr));
    close_guard_.close();
    return;
  }
  // Invoke is the one kind left here. A new kind without its own branch above would make std::get
  // throw.
  auto& call = std::get<msg::Invoke>(message);
  const std::string name = call.cmd;
  Json args = std::move(call.args);
  EventChannel* events = &events_;
  const bool taken =
      invoke_command(commands_, name, std::move(args), [pending, events](CommandReply r) {
        // Inline commands answer at once on the main thread; task replies come
        // from a runtime thread and are handed over to it. Either way the events
        // the command emitted before its answer reach the page first.
        if (g_main_context_is_owner(g_main_context_default())) {
          events->send_queued_now();
          pending->answer(r);
        } else {
          // The result moves into the closure, because r is gone by the time the main loop runs
          // it.
          post_to_main([pending, events, r = std::move(r)] {
            events->send_queued_now();
            pending->answer(r);
          });
        }
      });
  // A command that was not taken is answered here: for a name "x" the page gets {"err":"command x
  // not found"}.
  if (!taken) pending->answer(std::unexpected(Json("command " + name + " not found")));
}

}  // namespace orlan::shell
