#pragma once
// Named events with JSON payloads, broadcast to the page. emit() may be
// called from any thread; events reach the page in the order they were
// emitted, batched per main-loop turn. Events emitted while no page is
// ready (before the page's bridge has announced itself, or during a reload)
// are dropped: a page reads what it needs when it starts.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "core/base/strict_json.hpp"

namespace orlan::shell {

class EventChannel {
 public:
  explicit EventChannel(WebKitWebView* view);
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void emit(std::string_view event, const json::Json& payload);

  // Main thread only.
  void set_page_ready(bool ready);

 private:
  void flush();

  WebKitWebView* view_;
  bool page_ready_ = false;  // main thread only
  std::mutex mutex_;
  std::vector<std::string> queued_;  // each one {"event":…,"payload":…}
  bool flush_posted_ = false;
};

}  // namespace orlan::shell
