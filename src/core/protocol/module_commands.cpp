/*
 * Sends commands to the module as text lines through SerialState::send_line, which appends the
 * carriage return. Where building a line can fail, the error ends the command before that line
 * goes out. write_channels strings several sends together with waits and progress events.
 */
#include "core/protocol/module_commands.hpp"

#include "core/protocol/module_events.hpp"
#include "core/protocol/protocol.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;
constexpr auto kAfterChannel = 500ms;
constexpr auto kAfterReboot = 2000ms;

Task<std::expected<void, CommandError>> send(SerialState& serial, std::string_view line) {
  auto sent = co_await serial.send_line(line);
  // Rewraps the link's error, so that callers return link and encoding failures as one type.
  if (!sent) co_return std::unexpected(sent.error());
  co_return std::expected<void, CommandError>{};
}

}  // namespace

Task<std::expected<void, SerialError>> send_request(SerialState& serial, std::string_view line) {
  co_return co_await serial.send_line(line);
}

Task<std::expected<void, CommandError>> write_name(SerialState& serial, std::string name) {
  auto line = cmd_write_name(name);
  if (!line) co_return std::unexpected(line.error());
  co_return co_await send(serial, *line);
}

Task<std::expected<void, CommandError>> write_watchdog(SerialState& serial, Watchdog watchdog) {
  co_return co_await send(serial, cmd_write_watchdog(watchdog));
}

// The three references are used across suspensions and must outlive the task; channels and dirty
// are its own copies.
Task<std::expected<void, CommandError>> write_channels(AppHandle& app, SerialState& serial,
                                                       const Delay& delay, Channels channels,
                                                       DirtyFlags dirty) {
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (!dirty[i]) continue;
    app.emit("module://write-progress", to_json(WriteProgress{write_progress::Writing{i}}));
    auto line = cmd_write_channel(i, channels[i]);
    // Lines are built one at a time, so a failure here can come after earlier channels were sent,
    // and no reboot line follows.
    if (!line) co_return std::unexpected(line.error());
    if (auto sent = co_await send(serial, *line); !sent) co_return sent;
    co_await delay(kAfterChannel);
  }
  app.emit("module://write-progress", to_json(WriteProgress{write_progress::Rebooting{}}));
  // Also reached with nothing flagged. With two channels flagged, the waits add up to 2 x 500 ms +
  // 2000 ms = 3 s.
  if (auto sent = co_await send(serial, "X"); !sent) co_return sent;
  co_await delay(kAfterReboot);
  app.emit("module://write-progress", to_json(WriteProgress{write_progress::Done{}}));
  co_return std::expected<void, CommandError>{};
}

}  // namespace orlan
