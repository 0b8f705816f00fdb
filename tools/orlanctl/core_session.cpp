/*
 * Runs named commands against the core and turns their callback replies into futures. The
 * constructor wires the application handle, serial state and cancel flag into one context, which
 * start passes along with every command. call is start followed by a blocking wait.
 */
#include "orlanctl/core_session.hpp"

#include <memory>

#include "core/protocol/module_events.hpp"

namespace orlan::cli {

CoreSession::CoreSession(Console& console, CoreOptions options)
    : app_(std::move(options.file_answer)),
      serial_(runtime_.executor(), dispatch),
      context_{app_, serial_, flash_cancel_, runtime_.executor(), std::move(options.delay), {}} {
  if (options.print_events) {
    // The listener keeps a reference to the console, which must therefore outlive the session.
    event_printer_ = app_.subscribe([&console](std::string_view event, const json::Json& payload) {
      console.err(event_line(event, payload));
    });
  }
}

CoreSession::~CoreSession() {
  // Tasks still running (a reader, a command given up on) may emit events or
  // touch the serial state: they must be stopped before those go.
  runtime_.stop();
}

std::optional<std::future<CommandReply>> CoreSession::start(std::string_view name,
                                                            json::Json args) {
  // Shared with the callback, so the promise survives this function when the reply comes later. It
  // can be fulfilled only once; a second set_value would throw.
  auto promise = std::make_shared<std::promise<CommandReply>>();
  auto reply = promise->get_future();
  auto deliver = [promise](CommandReply r) { promise->set_value(std::move(r)); };
  const bool known = invoke_command(context_, name, std::move(args), std::move(deliver));
  if (!known) return std::nullopt;
  return reply;
}

std::optional<CommandReply> CoreSession::call(std::string_view name, json::Json args) {
  auto reply = start(name, std::move(args));
  if (!reply) return std::nullopt;
  return reply->get();
}

std::string event_line(std::string_view event, const json::Json& payload) {
  json::Json line = json::Json::object();
  line["event"] = event;
  line["payload"] = payload;
  return json::to_text(line) + "\n";
}

}  // namespace orlan::cli
