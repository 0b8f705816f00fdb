#pragma once
// orlan-sim's input and output: the module (module.hpp) on a pseudo-terminal
// (pty.hpp), with the control FIFO, the logs and the scripted unplug, all
// driven by one poll() loop with timers.
//
// Single thread: `run` does all the work on the caller's thread, and no call
// may run concurrently with another. The only way in from elsewhere is the
// descriptor given to `run`: it ends the loop when it becomes readable (a
// signalfd in the program, an eventfd in a test).
//
// Log (--log), one line per event, flushed at once:
//   rx <line> | rx-dropped <line> | rx-partial <bytes>     line protocol
//   rx-lost <bytes>                                        received past our XOFF, no room
//   boot-probe | boot-rx <record> | boot-exit              bootloader
//   reboot | announce                                      restart
//   open | close                                           the port was opened / closed
//   unplug | replug <device> | control <command>           adapter and control FIFO
// Received bytes are written as valid UTF-8 stays; other bytes as \xHH, "\" as \\.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sim/control_fifo.hpp"
#include "sim/module.hpp"
#include "sim/options.hpp"
#include "sim/pty.hpp"
#include "sim/unique_fd.hpp"

namespace orlan::sim {

class Simulator {
 public:
  // Told the device path at start and after each replug.
  using DeviceListener = std::function<void(const std::string& device)>;

  static std::expected<Simulator, std::string> create(Options options, DeviceListener on_device);

  // Runs until `stop_fd` is readable; an error only for a failure the loop
  // cannot go on from.
  std::expected<void, std::string> run(int stop_fd);

  // The slave device, or empty while unplugged.
  std::string device() const { return pty_ ? pty_->device() : std::string(); }

 private:
  Simulator(Options options, DeviceListener on_device);

  std::expected<void, std::string> plug_in();
  void unplug();
  void handle_port_events();
  void read_master();
  void write_pending();
  // Stamps every line whose end is in `written`, the bytes that just reached the device,
  // with `written_at_ns`, the wall clock taken just before they were written.
  void stamp_sent(std::string_view written, long long written_at_ns);
  void handle_control(std::string_view command);
  void pump();
  void log(std::string_view line);

  Options options_;
  DeviceListener on_device_;
  Module module_;
  std::optional<Pty> pty_;
  std::optional<DeviceLink> link_;
  std::optional<ControlFifo> control_;
  UniqueFd log_;
  UniqueFd records_;
  UniqueFd stamps_;
  std::string stamp_line_;  // the part of a sent line that has no stamp yet
  std::size_t records_written_ = 0;
  std::string pending_;  // sent by the module, not yet taken by the pty
  std::optional<TimePoint> unplug_at_;
};

}  // namespace orlan::sim
