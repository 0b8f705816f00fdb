#include "shell/event_channel.hpp"

#include "shell/main_thread.hpp"

namespace orlan::shell {

EventChannel::EventChannel(WebKitWebView* view)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      destroy_handler_(g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this)) {}

EventChannel::~EventChannel() { g_signal_handler_disconnect(view_.get(), destroy_handler_); }

void EventChannel::on_view_destroyed(GtkWidget*, gpointer self) {
  auto* channel = static_cast<EventChannel*>(self);
  channel->view_gone_ = true;
  channel->page_ready_ = false;
}

void EventChannel::emit(std::string_view event, const json::Json& payload) {
  json::Json entry = json::Json::object();
  entry["event"] = event;
  entry["payload"] = payload;
  std::string text = json::to_text(entry);
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(text));
  if (!flush_posted_) {
    flush_posted_ = true;
    post_to_main([this] { flush(); });
  }
}

void EventChannel::set_page_ready(bool ready) { page_ready_ = ready && !view_gone_; }

void EventChannel::flush() {
  std::vector<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queued_);
    flush_posted_ = false;
  }
  if (!page_ready_ || view_gone_ || batch.empty()) return;
  std::string text = "[";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i != 0) text += ',';
    text += batch[i];
  }
  text += ']';
  // The batch travels as a string argument, never spliced into script text.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "batch", "s", text.c_str());
  webkit_web_view_call_async_javascript_function(
      view_.get(), "window.__ORLAN__.receive(batch);", -1, g_variant_dict_end(&arguments), nullptr,
      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace orlan::shell
