#pragma once
// Turns each line the module sends into at most one "module://" event, and
// the payload records of those events.
//
// dispatch keeps nothing between lines; the serial link calls it from the
// connection's read loop, one line at a time.
#include <cstddef>
#include <string>
#include <variant>

#include "core/base/app_handle.hpp"
#include "core/base/strict_json.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

// Payload of "module://channel": {"index": i, "channel": {...}}.
struct ChannelEvent {
  std::size_t index = 0;
  Channel channel;
  friend bool operator==(const ChannelEvent&, const ChannelEvent&) = default;
};

json::Json to_json(const ChannelEvent& event);

// Payload of "module://write-progress", tagged by its "kind" key:
// {"kind": "writing", "index": i}, {"kind": "rebooting"}, {"kind": "done"}.
namespace write_progress {
struct Writing {
  std::size_t index = 0;  // the channel about to be sent
  friend bool operator==(const Writing&, const Writing&) = default;
};
struct Rebooting {
  friend bool operator==(const Rebooting&, const Rebooting&) = default;
};
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
}  // namespace write_progress

using WriteProgress =
    std::variant<write_progress::Writing, write_progress::Rebooting, write_progress::Done>;

json::Json to_json(const WriteProgress& progress);

// Parses `line` and emits the matching event: "module://identity", "version",
// "serial", "name", "channel", "watchdog", "inputs", "outputs", "alive"
// (payload null), or "module://parse-error" with the error text as a JSON
// string. A report the tool does not use emits nothing. Never fails; an
// event the shell refuses is dropped. Has the serial link's LineHook type.
void dispatch(AppHandle& app, const std::string& line);

}  // namespace orlan
