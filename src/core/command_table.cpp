// The command table: names, argument keys, inline/task split, and the
// conversion of each body's outcome into the call's reply.
#include <exception>
#include <vector>

#include <fmt/format.h>

#include "core/command_args.hpp"
#include "core/commands.hpp"
#include "core/serial_ports.hpp"
#include "core/wire_error.hpp"

namespace orlan {
namespace {

using Json = json::Json;
using InlineBody = CommandReply (*)(CommandContext&, const Json&);
using TaskBody = Task<CommandReply> (*)(CommandContext&, Json);

// `info.mode` decides which of the two pointers is called, so an Inline entry must set run_inline
// and a Task entry run_task; the other stays null.
struct Entry {
  CommandInfo info;
  InlineBody run_inline = nullptr;
  TaskBody run_task = nullptr;
};

// ---- outcome conversion ----------------------------------------------------

template <class E>
Json rejection(const E& error) {
  return to_json(wire(error));
}

// Success without a value is answered with JSON null. This overload is the more specialised one,
// so an expected<void, E> lands here and not below.
template <class E>
CommandReply done(const std::expected<void, E>& outcome) {
  if (!outcome) return std::unexpected(rejection(outcome.error()));
  return Json(nullptr);
}

template <class T, class E>
CommandReply done(const std::expected<T, E>& outcome) {
  if (!outcome) return std::unexpected(rejection(outcome.error()));
  return to_json(*outcome);
}

// ---- serial link -----------------------------------------------------------

CommandReply list_ports_cmd(CommandContext& ctx, const Json&) {
  auto ports = list_ports();
  // The extra ports follow the ones found, and are left out when listing failed.
  if (ports) ports->insert(ports->end(), ctx.extra_ports.begin(), ctx.extra_ports.end());
  return done(ports);
}

Task<CommandReply> connect_cmd(CommandContext& ctx, Json args) {
  auto port = take_arg(args, "connect", "port", json::read_string);
  if (!port) co_return std::unexpected(port.error());
  // The line below needs an open port, so a failed connect is the reply and nothing is sent.
  if (auto opened = co_await ctx.serial.connect(ctx.app, *port); !opened) co_return done(opened);
  co_return done(co_await ctx.serial.send_line("Q"));
}

Task<CommandReply> disconnect_cmd(CommandContext& ctx, Json) {
  co_return done(co_await ctx.serial.disconnect());
}

Task<CommandReply> connected_port_cmd(CommandContext& ctx, Json) {
  auto port = co_await ctx.serial.connected_port();
  co_return port ? Json(*port) : Json(nullptr);
}

// ---- firmware --------------------------------------------------------------

CommandReply cancel_flash_cmd(CommandContext& ctx, const Json&) {
  // Only raises a flag; the reply does not wait for a running flash to notice it.
  ctx.flash_cancel.requested.store(true);
  return Json(nullptr);
}

// Built on first use and kept until the program ends, so pointers and spans into it stay valid.
const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {{"list_ports", CommandMode::Inline}, list_ports_cmd},
      {{"connect", CommandMode::Task}, nullptr, connect_cmd},
      {{"disconnect", CommandMode::Task}, nullptr, disconnect_cmd},
      {{"connected_port", CommandMode::Task}, nullptr, connected_port_cmd},
      {{"cancel_flash", CommandMode::Inline}, cancel_flash_cmd},
  };
  return entries;
}

std::vector<CommandInfo> infos() {
  std::vector<CommandInfo> out;
  for (const auto& e : table()) out.push_back(e.info);
  return out;
}

}  // namespace

std::span<const CommandInfo> command_list() {
  static const std::vector<CommandInfo> list = infos();
  return list;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Returns false for an unknown name, and `reply` is then not called. An Inline command has replied
// before this returns; a Task command replies later from the executor, and `ctx` must outlive it
// because the coroutine holds a reference.
bool invoke_command(CommandContext& ctx, std::string_view name, json::Json args, ReplyFn reply) {
  const Entry* entry = nullptr;
  for (const auto& e : table()) {
    if (e.info.name == name) entry = &e;
  }
  if (entry == nullptr) return false;

  if (entry->info.mode == CommandMode::Inline) {
    reply(entry->run_inline(ctx, args));
    return true;
  }
  // The arguments are moved into the coroutine, which may run on after this call has returned.
  asio::co_spawn(ctx.executor, entry->run_task(ctx, std::move(args)),
                 [reply = std::move(reply)](std::exception_ptr failure, CommandReply outcome) {
                   // An exception that escaped the body becomes a fixed rejection, so the caller
                   // still gets an answer, without the exception's text.
                   if (failure) {
                     outcome = std::unexpected(Json("internal error: the command failed"));
                   }
                   reply(std::move(outcome));
                 });
  return true;
}

}  // namespace orlan
