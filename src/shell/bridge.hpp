#pragma once
// The command bridge: the page posts {kind:"invoke", cmd, args} as JSON
// text to the script message handler "orlan" and gets back the envelope
// {"ok": result} or {"err": value}, which the page's wrapper turns into a
// resolved or rejected promise. {kind:"ready"} tells the event channel the
// page listens; {kind:"close-guard", on} and {kind:"close"} go to the
// window's CloseGuard. Only the app's own page can reach the bridge.
//
// All methods run on the GTK main thread; replies from task commands are
// hopped back to it.
#include <webkit2/webkit2.h>

#include "core/commands/command_table.hpp"
#include "shell/close_guard.hpp"
#include "shell/event_channel.hpp"

namespace orlan::shell {

class Bridge {
 public:
  Bridge(WebKitWebView* view, CommandContext& commands, EventChannel& events,
         CloseGuard& close_guard);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the page script on `manager`.
  void install(WebKitUserContentManager* manager);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* js);

  WebKitWebView* view_;
  CommandContext& commands_;
  EventChannel& events_;
  CloseGuard& close_guard_;
};

}  // namespace orlan::shell
