#pragma once
// The emulated module: its settings, its line protocol and its restart and
// bootloader behaviour, with no I/O and no clock of its own.
//
// The caller feeds received bytes with `receive`, lets time pass with
// `advance`, asks `next_deadline` when `advance` is due next, and collects what
// the module sends (`take_output`) and the log lines of what it received
// (`take_log`). Every call takes the current time from the caller, so tests run
// on made-up time points.
//
// Line protocol, as the module speaks it: bytes up to a CR form one line; LF is
// dropped; XON/XOFF (0x11, 0x13) are flow control and never part of a line; the
// module sends them only when told to (`send_flow`). A partial line is forgotten
// after `line_idle` without a byte. Numbers travel in nibble-letter hex
// (nibble_hex.hpp).
//
// Flow control, as a module with a full input buffer does it: after its XOFF
// the input takes a few more bytes (what the peer had on its way), and what
// comes beyond that until its XON is lost (logged as "rx-lost"). A peer that
// holds its output on the XOFF loses nothing.
//
//   received           answer
//   "Q"                the report set: U V S N Z0..Z7 D I O, one line each
//   ">"                ">"
//   "I" / "O"          "I" + inputs / "O" + outputs
//   "n" + name         stores the name (raw bytes), reports "N" + name
//                      (with keep_name: stores nothing, reports the old name)
//   "d" + 2 bytes      stores the watchdog, reports the "D" line
//   "z" + digit + 8 bytes   stores that channel, reports its "Z" line
//   "X"                restart (below), unless told to ignore it
//   anything else      ignored
//
// Restart: the module goes silent, its bootloader listens for probes during
// `boot_window` (see bootloader.hpp), then the application starts and after
// `reboot` more announces itself with the report set. A probe in the window
// keeps the module in its bootloader until the bootloader's own "X". A module
// started in its bootloader (`start_in_bootloader`) is there from the start.
//
// Every `tick` the inputs step through a walking-bit pattern (until
// `set_inputs` fixes them), the outputs follow the channels, and the module
// sends "I" and "O" unasked.
//
// Not thread-safe: one owner calls everything.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bootloader.hpp"

namespace orlan::sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::milliseconds;

inline constexpr std::size_t kChannelCount = 8;

// Function codes of a channel.
namespace func {
inline constexpr std::uint8_t kNull = 0, kDirect = 1, kAnzug = 2, kAbfall = 3, kBlink = 4,
                              kPeriod = 5, kPuls = 6, kPuls0 = 7, kCross = 8;
}
// Time base codes: steps of 100 ms, 1 s, 1 min, 1 h.
namespace base {
inline constexpr std::uint8_t kMs = 0, kS = 1, kMin = 2, kH = 3;
}

struct Channel {
  std::uint8_t func = func::kNull;
  std::uint8_t inputs = 0;
  std::uint8_t t1_value = 0;
  std::uint8_t t1_base = base::kMs;
  std::uint8_t t2_value = 0;
  std::uint8_t t2_base = base::kMs;
  std::uint8_t negate = 0;

  // The 8-byte record: func, inputs, t1 value, t1 base, t2 value, t2 base, 0, negate.
  std::array<std::uint8_t, 8> record() const;
  // Nothing for a record of another length, a function above 8 or a base above 3.
  static std::optional<Channel> from_record(std::span<const std::uint8_t> bytes);

  bool operator==(const Channel&) const = default;
};

struct Watchdog {
  std::uint8_t timeout_tenths = 0;
  std::uint8_t outputs = 0;
  bool operator==(const Watchdog&) const = default;
};

std::array<Channel, kChannelCount> default_channels();

struct ModuleConfig {
  std::string model = "R8IO";  // at least two characters; the second is the connector
  char suffix = 'A';
  std::string firmware = "2.14";
  // Serial number in the order the tool shows it; the "S" record carries it reversed.
  std::array<std::uint8_t, 6> serial{0, 0, 1, 35, 69, 103};
  // Bytes 0 and 7 of the "S" record, which carry no serial digits.
  std::array<std::uint8_t, 2> serial_record_ends{0, 0};
  std::string name = "Bench module";
  std::array<Channel, kChannelCount> channels = default_channels();
  Watchdog watchdog{50, 1};
  bool watchdog_p = false;  // the "D" report ends with "P"
  // A new firmware starts with blank settings: every channel off, the
  // watchdog at 0 (the name stays).
  bool flash_clears_settings = false;
  // Powered up in its bootloader, as a module whose last update did not
  // finish (or that has no firmware yet): silent on the line protocol, it
  // answers probes and takes records until the bootloader's "X".
  bool start_in_bootloader = false;
  std::uint8_t inputs = 0;
  // A name write is answered with the name held before: the module does not
  // take it, as one with a damaged name store would.
  bool keep_name = false;

  Millis tick{1000};         // 0: no input pattern, no unasked reports
  Millis reboot{300};        // silence after the bootloader window, before announcing
  Millis boot_window{1500};  // how long the bootloader waits for a probe after "X"
  Millis line_idle{250};     // a partial line older than this is forgotten; 0: never
  BootFaults boot;

  bool operator==(const ModuleConfig&) const = default;
};

enum class Mode {
  Running,     // answers the line protocol
  BootWindow,  // restarting; the bootloader waits for a probe
  Bootloader,  // a probe was answered; records are taken until "X"
  Starting,    // restarting; the application is not up yet
};

class Module {
 public:
  Module(ModuleConfig config, TimePoint now);

  void receive(std::string_view bytes, TimePoint now);
  void advance(TimePoint now);
  std::optional<TimePoint> next_deadline() const;

  std::string take_output();
  // Log lines: "rx <line>", "rx-dropped <line>", "rx-partial <bytes>",
  // "rx-lost <bytes>" (received while holding, with no room left),
  // "boot-probe", "boot-rx <record>", "boot-exit", "reboot", "announce".
  std::vector<std::string> take_log();

  // Sends `text` + CR as it stands (minus XON/XOFF).
  void say(std::string_view text);
  // Sends XOFF (stop) or XON on its own, as a module whose input is full does:
  // a peer with software flow control holds its output until XON; what a
  // peer sends regardless is lost once the room after the XOFF is used up.
  void send_flow(bool stop);
  // Fixes the inputs (the walking pattern stops) and reports "I" and "O".
  void set_inputs(std::uint8_t mask);
  // Applies a write line ("n…", "d…", "z…") as if it had been received, but
  // silently: no log line, no report. What the module holds then changes
  // behind the peer's back; a malformed line changes nothing.
  void store(std::string_view line);
  // Forgets a partial line, as when the line is cut.
  void drop_partial_line();
  // A module that takes "X" as one more unknown line: it keeps running what it holds, sends
  // nothing and does not announce itself. Logged as "reset-ignored".
  void ignore_reset(bool ignore) { ignore_reset_ = ignore; }

  // Drops the bootloader's scripted faults from its next session on (a
  // session under way keeps them), as a correct file would be taken.
  void clear_boot_faults() { config_.boot = BootFaults{}; }

  Mode mode() const { return mode_; }
  const std::string& name() const { return name_; }
  const Channel& channel(std::size_t index) const { return channels_.at(index); }
  Watchdog watchdog() const { return watchdog_; }
  std::uint8_t inputs() const { return inputs_; }
  std::uint8_t outputs() const { return outputs_; }
  // Every record any bootloader session received, in order.
  const std::vector<std::string>& boot_records() const { return boot_records_; }

 private:
  void receive_byte(std::uint8_t byte, TimePoint now);
  void line_byte(std::uint8_t byte, TimePoint now);
  void boot_byte(std::uint8_t byte, TimePoint now);
  void handle_line(std::string_view line, TimePoint now);
  void handle_write(std::string_view line, bool answer = true);
  void restart(TimePoint now);
  void enter_starting(TimePoint from);
  void announce();
  void tick();
  void derive_outputs();

  void send_line(std::string_view text);
  void send_report_set();
  void send_identity();
  void send_serial();
  void send_name();
  void send_channel(std::size_t index);
  void send_watchdog();
  void send_inputs();
  void send_outputs();
  void log(std::string line);

  ModuleConfig config_;
  std::string name_;
  std::array<Channel, kChannelCount> channels_;
  Watchdog watchdog_;
  std::uint8_t inputs_ = 0;
  std::uint8_t outputs_ = 0;
  bool pattern_ = true;
  bool ignore_reset_ = false;
  std::uint64_t ticks_ = 0;

  Mode mode_ = Mode::Running;
  std::optional<TimePoint> mode_deadline_;
  std::optional<TimePoint> next_tick_;
  std::optional<Bootloader> boot_;
  std::vector<std::string> boot_records_;

  std::string line_;
  TimePoint last_byte_{};
  bool holding_ = false;  // between our XOFF and our XON
  std::size_t room_ = 0;  // what the input still takes while holding

  std::string output_;
  std::vector<std::string> log_;
};

}  // namespace orlan::sim
