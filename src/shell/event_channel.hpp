#pragma once
// Named events with JSON payloads, broadcast to the page. emit() may be
// called from any thread; events reach the page in the order they were
// emitted, batched per main-loop turn. One batch is on its way at a time:
// what comes while the page still handles the last one waits and goes as the
// next batch, so a page slower than the module gets fewer, larger batches
// instead of an ever longer queue of calls. Events emitted while no page is
// ready (before the page's bridge has announced itself, or during a reload)
// are dropped: a page reads what it needs when it starts. So are events
// that come after the window has destroyed the view (the runtime's tasks
// outlive the window until the process ends), and events the page has no
// listener for: those are not even written out.
//
// Each event carries the time it was emitted (milliseconds since the epoch,
// with the microseconds as a fraction), so that a page taking several
// reports in one batch still knows when each of them came.
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "core/base/strict_json.hpp"
#include "shell/glib_ptr.hpp"

namespace orlan::shell {

class EventChannel {
 public:
  // Takes a reference of its own on `view`.
  explicit EventChannel(WebKitWebView* view);
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void emit(std::string_view event, const json::Json& payload);

  // Main thread only. A new page listens to nothing until it says so.
  void set_page_ready(bool ready);

  // The events the page has listeners for; the others are dropped.
  void set_listened(std::vector<std::string> events);

  // Main thread only. Sends what is queued at once, even while a batch is on
  // its way: a command's answer must not overtake the events emitted before it.
  void send_queued_now();

 private:
  void flush(bool even_in_flight = false);
  static void on_view_destroyed(GtkWidget* view, gpointer self);
  static void on_batch_handled(GObject* view, GAsyncResult* result, gpointer delivery);

  // Kept alive by our reference, but not used once destroyed.
  GObjectPtr<WebKitWebView> view_;
  gulong destroy_handler_ = 0;
  bool page_ready_ = false;  // main thread only
  bool view_gone_ = false;   // main thread only
  bool in_flight_ = false;   // main thread only: a batch the page hasn't finished yet
  // Cancelled when the channel goes, so a late answer about a batch finds no channel.
  GObjectPtr<GCancellable> gone_;
  std::mutex mutex_;
  std::vector<std::string> queued_;  // each one {"event":…,"payload":…,"time":…}
  std::set<std::string, std::less<>> listened_;
  bool flush_posted_ = false;
};

}  // namespace orlan::shell
