/*
 * Turns report lines into named events with JSON payloads. dispatch has parse classify the line
 * and then visits the result, where one handler per response type picks the event name and the
 * payload. The to_json overloads here build the payload objects for channel reports and for the
 * progress events that write_channels emits.
 */
#include "core/protocol/module_events.hpp"

#include <type_traits>

#include "core/base/overloaded.hpp"
#include "core/protocol/protocol.hpp"
#include "core/link/serial_link.hpp"

namespace orlan {
namespace {

// Ties dispatch to the hook type of the serial link, so a change to either signature is caught
// while compiling this module.
static_assert(std::is_same_v<decltype(&dispatch), LineHook>);

}  // namespace

json::Json to_json(const ChannelEvent& event) {
  json::Json out = json::Json::object();
  out["index"] = event.index;
  out["channel"] = to_json(event.channel);
  return out;
}

json::Json to_json(const WriteProgress& progress) {
  json::Json out = json::Json::object();
  std::visit(overloaded{
                 [&](const write_progress::Writing& w) {
                   out["kind"] = "writing";
                   out["index"] = w.index;
                 },
                 [&](const write_progress::Rebooting&) { out["kind"] = "rebooting"; },
                 [&](const write_progress::Done&) { out["kind"] = "done"; },
             },
             progress);
  return out;
}

void dispatch(AppHandle& app, const std::string& line) {
  auto parsed = parse(line);
  if (!parsed) {
    app.emit("module://parse-error", json::Json(message(parsed.error())));
    return;
  }
  // There is no catch-all handler, so a new Response alternative does not compile until it gets a
  // handler here.
  std::visit(
      overloaded{
          [&](const response::Identity& r) { app.emit("module://identity", to_json(r.info)); },
          [&](const response::Version& r) { app.emit("module://version", json::Json(r.text)); },
          [&](const response::Serial& r) { app.emit("module://serial", json::Json(r.bytes)); },
          [&](const response::Name& r) { app.emit("module://name", json::Json(r.text)); },
          [&](const response::ChannelSetting& r) {
            app.emit("module://channel", to_json(ChannelEvent{r.index, r.channel}));
          },
          [&](const response::WatchdogSetting& r) {
            app.emit("module://watchdog", to_json(r.watchdog));
          },
          [&](const response::Inputs& r) { app.emit("module://inputs", json::Json(r.mask)); },
          [&](const response::Outputs& r) { app.emit("module://outputs", json::Json(r.mask)); },
          [&](const response::Alive&) { app.emit("module://alive", json::Json(nullptr)); },
          [](const response::Unhandled&) {},
      },
      *parsed);
}

}  // namespace orlan
