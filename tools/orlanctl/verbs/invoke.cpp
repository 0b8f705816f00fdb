// invoke: one command of the table, its JSON reply on stdout.
#include <fmt/format.h>

#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

int list_commands(Env& env) {
  std::string text;
  for (const auto& c : command_list()) {
    text += fmt::format("{:<22}{}\n", c.name, c.mode == CommandMode::Inline ? "inline" : "task");
  }
  env.console.out(text);
  return kExitOk;
}

}  // namespace

int run_invoke(const InvokeRequest& r, Env& env) {
  if (r.list) return list_commands(env);
  CoreSession core(env.console, {r.events, r.file, env.delay});
  if (r.port) {
    auto connected = call(core, "connect", {{"port", *r.port}});
    if (!connected) {
      env.console.err(json::to_text(connected.error()) + "\n");
      return kExitFailed;
    }
  }
  // A name outside the command table gives no future at all and is a usage error; a command that
  // starts and then fails comes back as an error reply further down.
  auto pending = core.start(r.command, r.args);
  if (!pending) {
    env.console.err(usage_error_text(
        {fmt::format("unknown command '{}'; 'orlanctl invoke --list' lists the commands",
                     r.command),
         "invoke"}));
    return kExitUsage;
  }
  // Only flash_firmware reacts to the interrupt flag here: cancel_flash is sent again after each
  // 50 ms wait until the flash ends, and its reply is still collected. For another command the
  // flag changes nothing and the loop runs until the reply is there.
  while (pending->wait_for(kInterruptPoll) != std::future_status::ready) {
    if (r.command == "flash_firmware" && interrupted(env)) (void)call(core, "cancel_flash");
  }
  const CommandReply reply = pending->get();
  if (r.port) disconnect(core);
  if (!reply) {
    env.console.err(json::to_text(reply.error()) + "\n");
    return kExitFailed;
  }
  env.console.out(json::to_text(*reply) + "\n");
  return kExitOk;
}

}  // namespace orlan::cli::verb
