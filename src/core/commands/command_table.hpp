#pragma once
// Running commands: each command declared in command_args.hpp, paired with
// its body, and the conversion of the body's outcome into the call's reply.
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/base/app_handle.hpp"
#include "core/base/async.hpp"
#include "core/link/serial_link.hpp"
#include "core/link/port_watch.hpp"
#include "core/link/serial_ports.hpp"
#include "core/base/strict_json.hpp"
#include "core/commands/command_args.hpp"
#include "core/commands/journal_recorder.hpp"
#include "core/firmware/flash_cancel.hpp"

namespace orlan {

// The firmware file a confirming caller has chosen, kept by the core until
// the call that flashes it (defined with the command bodies).
struct FlashHandOver;
std::shared_ptr<FlashHandOver> make_flash_hand_over();

// What command bodies get injected. Lives as long as the process.
struct CommandContext {
  AppHandle& app;
  SerialState& serial;
  FlashCancel& flash_cancel;
  asio::any_io_executor executor;  // where task commands run
  Delay delay = real_delay;
  // Devices listed after the enumerated ports (pseudo-terminals, the demo).
  std::vector<PortInfo> extra_ports;
  std::shared_ptr<FlashHandOver> flash_hand_over = make_flash_hand_over();
  // The window records what its commands do to the module here; orlanctl
  // records its verbs itself and leaves it out, and its journal commands
  // then answer journal_unavailable.
  JournalRecorder* journal = nullptr;
};

// The result, or the value the call is rejected with: a WireError object
// for a command's own error, a plain string for an argument error.
using CommandReply = std::expected<json::Json, json::Json>;
using ReplyFn = std::function<void(CommandReply)>;

// Runs the command `name` with `args` (a JSON object). Returns false, doing
// nothing, when no command has that name. An inline command has replied
// when this returns; a task command replies later from a runtime thread.
// Either replies exactly once, also when its body throws.
bool invoke_command(CommandContext& ctx, std::string_view name, json::Json args, ReplyFn reply);

// Watches the ports and sends "serial://ports" with what list_ports answers
// each time a port comes or goes. Watching ends with the returned object.
std::expected<std::unique_ptr<PortWatch>, std::string> watch_ports(CommandContext& ctx);

}  // namespace orlan
