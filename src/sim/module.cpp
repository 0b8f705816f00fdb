/*
 * Emulates the module as a state machine driven by received bytes and by the time the caller
 * passes in. Each byte goes through the flow-control gate in receive and then, by mode_, to the
 * line protocol or to a bootloader session; both append to output_ and log_, which the caller
 * empties. A restart runs from BootWindow through Starting back to Running, and advance makes
 * these moves when mode_deadline_ falls due. outputs_ is a stored result that derive_outputs works
 * out afresh from channels_, inputs_ and ticks_.
 */
#include "sim/module.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "sim/nibble_hex.hpp"
#include "sim/text_escape.hpp"

namespace orlan::sim {

namespace {

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
// A line that grows past this is not a command; it is dropped.
constexpr std::size_t kMaxLine = 1024;
// How many bytes the input still takes after the module's XOFF (it says XOFF
// before it is full, leaving room for what the peer had on its way).
constexpr std::size_t kRoomAfterXoff = 8;

std::string hex(std::span<const std::uint8_t> bytes) { return nibble_hex::encode(bytes); }
std::string hex(std::uint8_t byte) { return nibble_hex::encode(std::span(&byte, 1)); }

// The XOR flips the negated inputs before the mask picks the channel's own. With inputs 0x40 and
// negate 0x40 the channel is active while bit 6 is off; negate bits outside ch.inputs have no
// effect.
bool is_active(const Channel& ch, std::uint8_t inputs) {
  return ((inputs ^ ch.negate) & ch.inputs) != 0;
}

}  // namespace

std::array<std::uint8_t, 8> Channel::record() const {
  return {func, inputs, t1_value, t1_base, t2_value, t2_base, 0, negate};
}

std::optional<Channel> Channel::from_record(std::span<const std::uint8_t> bytes) {
  // The length test must come first, since the others index into the bytes. Byte 6 is neither
  // checked nor kept; record() always writes it as 0.
  if (bytes.size() != 8 || bytes[0] > func::kCross || bytes[3] > base::kH || bytes[5] > base::kH) {
    return std::nullopt;
  }
  return Channel{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[7]};
}

std::array<Channel, kChannelCount> default_channels() {
  return {{
      {func::kDirect, 0x01, 0, base::kMs, 0, base::kMs, 0},
      {func::kAnzug, 0x02, 3, base::kS, 0, base::kMs, 0},
      {func::kBlink, 0x03, 5, base::kMs, 2, base::kS, 0},
      {func::kAbfall, 0x08, 10, base::kS, 0, base::kMs, 0},
      {func::kPeriod, 0x10, 5, base::kMs, 1, base::kS, 0},
      {func::kPuls, 0x20, 2, base::kS, 0, base::kMs, 0},
      {func::kPuls0, 0x40, 1, base::kMin, 0, base::kMs, 0x40},
      {func::kNull, 0x00, 0, base::kMs, 0, base::kMs, 0},
  }};
}

Module::Module(ModuleConfig config, TimePoint now)
    : config_(std::move(config)),
      name_(config_.name),
      channels_(config_.channels),
      watchdog_(config_.watchdog),
      inputs_(config_.inputs) {
  if (config_.tick > Millis::zero()) next_tick_ = now + config_.tick;
  derive_outputs();
  // boot_ and Mode::Bootloader go together, because boot_byte dereferences boot_ unchecked. No
  // deadline is set, so time alone never ends this mode.
  if (config_.start_in_bootloader) {
    boot_.emplace(config_.boot);
    mode_ = Mode::Bootloader;
  }
}

// ---- input ----------------------------------------------------------------

void Module::receive(std::string_view bytes, TimePoint now) {
  std::string lost;
  for (char c : bytes) {
    // While holding, every byte uses up room, even LF or XON. Of 10 bytes after an XOFF the first
    // 8 are processed and the last 2 end up in one "rx-lost" entry.
    if (holding_) {
      if (room_ == 0) {
        lost.push_back(c);  // a full input has no place for it
        continue;
      }
      --room_;
    }
    receive_byte(static_cast<std::uint8_t>(c), now);
  }
  if (!lost.empty()) log("rx-lost " + escape_for_log(lost));
}

void Module::receive_byte(std::uint8_t byte, TimePoint now) {
  switch (mode_) {
    case Mode::Bootloader: boot_byte(byte, now); return;
    case Mode::BootWindow:
      if (byte == kBootProbe) {
        // The window's deadline stays in force here, so with unanswered probes the application
        // still starts on time.
        if (config_.boot.never_answer) {
          log("boot-probe");
          return;
        }
        boot_.emplace(config_.boot);
        mode_ = Mode::Bootloader;
        // Without this reset, advance would see the window's old deadline fall due and announce
        // the application in the middle of the session. The probe is then fed to the new session,
        // which gives the answer.
        mode_deadline_.reset();
        line_.clear();
        boot_byte(byte, now);
        return;
      }
      line_byte(byte, now);
      return;
    case Mode::Running:
    case Mode::Starting: line_byte(byte, now); return;
  }
}

void Module::line_byte(std::uint8_t byte, TimePoint now) {
  // Returning before last_byte_ is set means that these bytes do not keep a partial line alive.
  if (byte == '\n' || byte == kXon || byte == kXoff) return;
  last_byte_ = now;
  if (byte != '\r') {
    // The byte that finds the line full starts a new one. Of 1030 characters and a CR, 1024 are
    // logged as partial and the last 6 are handled as a line.
    if (line_.size() >= kMaxLine) drop_partial_line();
    line_.push_back(static_cast<char>(byte));
    return;
  }
  if (line_.empty()) return;
  // The line is moved out first because handling it may restart the module, which clears line_
  // while the text is still in use.
  std::string line = std::move(line_);
  line_.clear();
  if (mode_ == Mode::Running) {
    handle_line(line, now);
  } else {
    log("rx-dropped " + escape_for_log(line));
  }
}

void Module::boot_byte(std::uint8_t byte, TimePoint now) {
  BootStep step = boot_->feed(byte);
  if (step.probe) log("boot-probe");
  if (step.record) {
    log("boot-rx " + escape_for_log(*step.record));
    boot_records_.push_back(std::move(*step.record));
  }
  if (step.reply) output_.push_back(static_cast<char>(*step.reply));
  if (step.restart) {
    log("boot-exit");
    boot_.reset();
    // Done before the restart, so that the coming announcement already reports the blank channels
    // and watchdog.
    if (config_.flash_clears_settings) {
      channels_.fill(Channel{});
      watchdog_ = Watchdog{};
    }
    restart(now);
  }
}

void Module::drop_partial_line() {
  if (line_.empty()) return;
  log("rx-partial " + escape_for_log(line_));
  line_.clear();
}

// ---- the line protocol ----------------------------------------------------

void Module::handle_line(std::string_view line, TimePoint now) {
  log("rx " + escape_for_log(line));
  if (line == "Q") {
    send_report_set();
  } else if (line == ">") {
    send_line(">");
  } else if (line == "I") {
    send_inputs();
  } else if (line == "O") {
    send_outputs();
  } else if (line == "X") {
    if (ignore_reset_) {
      log("reset-ignored");
    } else {
      restart(now);
    }
  } else {
    handle_write(line);
  }
}

// The three write commands; a malformed one changes nothing and is not answered.
void Module::handle_write(std::string_view line, bool answer) {
  if (line.empty()) return;
  const char opcode = line.front();
  const std::string_view payload = line.substr(1);
  if (opcode == 'n') {
    if (!config_.keep_name) name_ = payload;
    if (answer) send_name();
  } else if (opcode == 'd') {
    // Two bytes are four letters: 50 (0x32) and 1 arrive as "dCB@A".
    auto bytes = nibble_hex::decode(payload);
    if (!bytes || bytes->size() != 2) return;
    watchdog_ = Watchdog{(*bytes)[0], (*bytes)[1]};
    if (answer) send_watchdog();
  } else if (opcode == 'z') {
    if (payload.empty() || payload[0] < '0' || payload[0] > '7') return;
    const auto index = static_cast<std::size_t>(payload[0] - '0');
    auto bytes = nibble_hex::decode(payload.substr(1));
    auto channel = bytes ? Channel::from_record(*bytes) : std::nullopt;
    if (!channel) return;
    channels_[index] = *channel;
    // The outputs change at once, but no "O" line is sent for it; the answer is the "Z" line
    // alone.
    derive_outputs();
    if (answer) send_channel(index);
  }
}

// ---- restart --------------------------------------------------------------

void Module::restart(TimePoint now) {
  log("reboot");
  line_.clear();
  boot_.reset();
  if (config_.boot_window > Millis::zero()) {
    mode_ = Mode::BootWindow;
    mode_deadline_ = now + config_.boot_window;
  } else {
    enter_starting(now);
  }
}

void Module::enter_starting(TimePoint from) {
  mode_ = Mode::Starting;
  mode_deadline_ = from + config_.reboot;
}

void Module::announce() {
  mode_ = Mode::Running;
  // Ends the loop in advance, which would otherwise find the same deadline due again and again.
  mode_deadline_.reset();
  log("announce");
  send_report_set();
}

// ---- time -----------------------------------------------------------------

void Module::advance(TimePoint now) {
  if (!line_.empty() && config_.line_idle > Millis::zero() &&
      now - last_byte_ >= config_.line_idle) {
    drop_partial_line();
  }
  while (mode_deadline_ && *mode_deadline_ <= now) {
    // The next phase counts from the due time, not from now, so a late call adds no delay. After
    // an "X" at 0 with the default times, a first call at 2000 ms passes both 1500 and 1800 and
    // announces.
    const TimePoint due = *mode_deadline_;
    if (mode_ == Mode::BootWindow) {
      enter_starting(due);
    } else {
      announce();
    }
  }
  if (next_tick_ && *next_tick_ <= now) {
    // At most one tick per call, and outside Running the schedule moves on without one. With a
    // 1000 ms tick due at 1000, a call at 1300 sets the next to 2000; a call at 3500 sets it to
    // 4500.
    if (mode_ == Mode::Running && pattern_) tick();
    *next_tick_ += config_.tick;
    if (*next_tick_ <= now) next_tick_ = now + config_.tick;  // fell behind: skip the missed ones
  }
}

std::optional<TimePoint> Module::next_deadline() const {
  std::optional<TimePoint> next;
  const auto consider = [&](std::optional<TimePoint> t) {
    if (t && (!next || *t < *next)) next = t;
  };
  if (!line_.empty() && config_.line_idle > Millis::zero()) {
    consider(last_byte_ + config_.line_idle);
  }
  consider(mode_deadline_);
  // Once set_inputs has stopped the pattern, a tick does nothing, so the caller need not wake up
  // for it.
  if (pattern_) consider(next_tick_);
  return next;
}

void Module::tick() {
  ++ticks_;
  // ticks_ is already raised here, so tick 1 gives 0x01, tick 8 gives 0x80 and tick 9 starts over
  // at 0x01.
  inputs_ = static_cast<std::uint8_t>(1u << ((ticks_ - 1) % 8));
  derive_outputs();
  send_inputs();
  send_outputs();
}

// A bench approximation of the channel functions, enough to see outputs move:
// a channel is active when one of its inputs (after negation) is on; blink and
// period outputs toggle with every tick while active; the times are not used;
// "none" and "remote" stay off.
void Module::derive_outputs() {
  std::uint8_t out = 0;
  for (std::size_t i = 0; i < kChannelCount; ++i) {
    const Channel& ch = channels_[i];
    bool on = false;
    switch (ch.func) {
      case func::kNull:
      case func::kCross: break;
      case func::kBlink:
      // Odd ticks are the on phase. ticks_ stands still after set_inputs, so these outputs then
      // keep the phase they were in.
      case func::kPeriod: on = is_active(ch, inputs_) && ticks_ % 2 == 1; break;
      default: on = is_active(ch, inputs_); break;
    }
    if (on) out = static_cast<std::uint8_t>(out | (1u << i));
  }
  outputs_ = out;
}

// ---- control --------------------------------------------------------------

void Module::say(std::string_view text) { send_line(text); }

void Module::store(std::string_view line) { handle_write(line, false); }

void Module::send_flow(bool stop) {
  output_.push_back(static_cast<char>(stop ? kXoff : kXon));
  // Only the first XOFF grants room; repeating it while holding does not refill it.
  if (stop && !holding_) room_ = kRoomAfterXoff;
  holding_ = stop;
}

void Module::set_inputs(std::uint8_t mask) {
  pattern_ = false;
  inputs_ = mask;
  derive_outputs();
  send_inputs();
  send_outputs();
}

// ---- output ---------------------------------------------------------------

void Module::send_line(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b != kXon && b != kXoff) output_.push_back(c);
  }
  output_.push_back('\r');
}

void Module::send_report_set() {
  send_identity();
  send_line("V" + config_.firmware);
  send_serial();
  send_name();
  for (std::size_t i = 0; i < kChannelCount; ++i) send_channel(i);
  send_watchdog();
  send_inputs();
  send_outputs();
}

// The std::string is needed: adding a char to a bare literal would move the pointer instead of
// joining text.
void Module::send_identity() { send_line(std::string("U") + config_.suffix + config_.model); }

void Module::send_serial() {
  // Bytes 1 to 6 take the serial backwards: 0,0,1,35,69,103 with zero ends becomes
  // 0,103,69,35,1,0,0,0.
  std::array<std::uint8_t, 8> record{};
  record[0] = config_.serial_record_ends[0];
  std::reverse_copy(config_.serial.begin(), config_.serial.end(), record.begin() + 1);
  record[7] = config_.serial_record_ends[1];
  send_line("S" + hex(record));
}

void Module::send_name() { send_line("N" + name_); }

void Module::send_channel(std::size_t index) {
  send_line(fmt::format("Z{}{}", index, hex(channels_[index].record())));
}

void Module::send_watchdog() {
  const std::array<std::uint8_t, 2> record{watchdog_.timeout_tenths, watchdog_.outputs};
  // "P" lies just past "O", the highest hex letter, so it cannot be read as a digit.
  send_line("D" + hex(record) + (config_.watchdog_p ? "P" : ""));
}

void Module::send_inputs() { send_line("I" + hex(inputs_)); }
void Module::send_outputs() { send_line("O" + hex(outputs_)); }

void Module::log(std::string line) { log_.push_back(std::move(line)); }

std::string Module::take_output() { return std::exchange(output_, {}); }
std::vector<std::string> Module::take_log() { return std::exchange(log_, {}); }

}  // namespace orlan::sim
