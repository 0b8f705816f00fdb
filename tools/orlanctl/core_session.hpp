#pragma once
// The core as the command-line tool runs it: a runtime, the serial state, the
// flash cancel flag and a headless application handle, reached only through
// the command table, exactly as the window reaches it.
//
// Commands may be started from any thread; their replies arrive on the
// runtime's threads (task commands) or before `start` returns (inline ones).
// The destructor stops the runtime before anything it could still call goes.
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string_view>

#include "core/commands/command_table.hpp"
#include "core/base/runtime.hpp"
#include "core/link/port_watch.hpp"
#include "core/link/serial_link.hpp"
#include "orlanctl/console.hpp"
#include "orlanctl/headless_app.hpp"

namespace orlan::cli {

struct CoreOptions {
  bool print_events = false;                         // every event as a JSON line on stderr
  std::optional<std::filesystem::path> file_answer;  // what the file dialogs answer
  Delay delay = real_delay;                          // the fixed waits of the commands
};

class CoreSession {
 public:
  CoreSession(Console& console, CoreOptions options);
  ~CoreSession();
  CoreSession(const CoreSession&) = delete;
  CoreSession& operator=(const CoreSession&) = delete;

  HeadlessApp& app() { return app_; }

  // Starts the command; nothing when no command has that name.
  std::optional<std::future<CommandReply>> start(std::string_view name,
                                                 json::Json args = json::Json::object());
  // Runs the command to its end.
  std::optional<CommandReply> call(std::string_view name, json::Json args = json::Json::object());

  // Sends "serial://ports" with the port list each time a port comes or
  // goes, until the returned watch goes (which must be before the session).
  std::expected<std::unique_ptr<PortWatch>, std::string> watch_ports() {
    return orlan::watch_ports(context_);
  }

 private:
  Runtime runtime_{2};
  HeadlessApp app_;
  SerialState serial_;
  FlashCancel flash_cancel_;
  CommandContext context_;
  HeadlessApp::Subscription event_printer_;
};

// {"event": NAME, "payload": PAYLOAD} on one line, as --events prints it.
std::string event_line(std::string_view event, const json::Json& payload);

}  // namespace orlan::cli
