#include "shell/event_channel.hpp"

#include <iterator>
#include <memory>

#include "shell/main_thread.hpp"

namespace orlan::shell {
namespace {

// What the answer about one batch needs: the channel, unless it has gone.
struct Delivery {
  EventChannel* channel;
  GObjectPtr<GCancellable> gone;
};

}  // namespace

EventChannel::EventChannel(WebKitWebView* view)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      destroy_handler_(g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this)),
      gone_(g_cancellable_new()) {}

EventChannel::~EventChannel() {
  g_cancellable_cancel(gone_.get());
  g_signal_handler_disconnect(view_.get(), destroy_handler_);
}

void EventChannel::on_view_destroyed(GtkWidget*, gpointer self) {
  auto* channel = static_cast<EventChannel*>(self);
  channel->view_gone_ = true;
  channel->page_ready_ = false;
}

void EventChannel::emit(std::string_view event, const json::Json& payload) {
  const double time = static_cast<double>(g_get_real_time()) / 1000.0;
  std::lock_guard lock(mutex_);
  if (!listened_.contains(event)) return;
  json::Json entry = json::Json::object();
  entry["event"] = event;
  entry["payload"] = payload;
  entry["time"] = time;
  queued_.push_back(json::to_text(entry));
  if (!flush_posted_) {
    flush_posted_ = true;
    post_to_main([this] { flush(); });
  }
}

void EventChannel::set_page_ready(bool ready) {
  page_ready_ = ready && !view_gone_;
  // A new page owes no answer for a batch sent to the one before.
  in_flight_ = false;
  std::lock_guard lock(mutex_);
  listened_.clear();
}

void EventChannel::set_listened(std::vector<std::string> events) {
  std::lock_guard lock(mutex_);
  listened_ = std::set<std::string, std::less<>>(std::make_move_iterator(events.begin()),
                                                 std::make_move_iterator(events.end()));
}

void EventChannel::send_queued_now() { flush(true); }

void EventChannel::flush(bool even_in_flight) {
  std::vector<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    if (!even_in_flight) flush_posted_ = false;
    // The page still handles the last batch: these go when it has.
    if (in_flight_ && !even_in_flight && page_ready_ && !view_gone_) return;
    batch.swap(queued_);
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
  // Ours to free: WebKit only reads the arguments, and left floating they were never freed
  // (a batch's worth of memory lost with every call).
  GVariantPtr argument_dict(g_variant_ref_sink(g_variant_dict_end(&arguments)));
  auto delivery = std::make_unique<Delivery>(
      Delivery{this, GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(gone_.get())))});
  in_flight_ = true;
  webkit_web_view_call_async_javascript_function(view_.get(), "window.__ORLAN__.receive(batch);",
                                                 -1, argument_dict.get(), nullptr, nullptr, nullptr,
                                                 on_batch_handled, delivery.release());
}

void EventChannel::on_batch_handled(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  if (g_cancellable_is_cancelled(delivery->gone.get())) return;
  // Handled or failed, the page is free for the next batch.
  delivery->channel->in_flight_ = false;
  delivery->channel->flush();
}

}  // namespace orlan::shell
