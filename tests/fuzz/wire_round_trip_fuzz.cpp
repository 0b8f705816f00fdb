// Fuzzes the write commands against the simulated module, whose reader
// shares no code with the core: a fuzzer-chosen channel, watchdog and name,
// encoded by the core and received by the module, must be stored as they
// were meant, and the module's report of a channel or watchdog must parse
// back to the same value.
//
// Input: byte 0 the channel index, bytes 1..7 the channel, 8..9 the
// watchdog, the rest the name (UTF-8).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/utf8.hpp"
#include "core/protocol/protocol.hpp"
#include "sim/module.hpp"

namespace {

using namespace orlan;

void check(bool ok) {
  if (!ok) std::abort();
}

const sim::TimePoint kNow{};

// The longest line the module takes (without its CR).
constexpr std::size_t kModuleLineLimit = 1024;

sim::Module quiet_module() {
  sim::ModuleConfig config;
  config.tick = sim::Millis::zero();
  config.line_idle = sim::Millis::zero();
  return sim::Module(config, kNow);
}

// The one line the module answered, without its CR.
std::string only_line(sim::Module& module) {
  std::string out = module.take_output();
  check(!out.empty() && out.back() == '\r');
  out.pop_back();
  check(out.find('\r') == std::string::npos);
  return out;
}

// The code points of valid UTF-8 text, each as one byte, or nothing when
// one is above U+00FF.
std::optional<std::string> latin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      i += 1;
    } else if (lead < 0xE0) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      const unsigned code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
      if (code > 0xFF) return std::nullopt;
      out += static_cast<char>(code);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void channel_round_trip(std::size_t index, const std::uint8_t* b) {
  Channel channel;
  channel.func = static_cast<Func>(b[0] % 9);
  channel.inputs = b[1];
  channel.t1 = {b[2], static_cast<TimeBase>(b[3] % 4)};
  channel.t2 = {b[4], static_cast<TimeBase>(b[5] % 4)};
  channel.negate = b[6];
  auto line = cmd_write_channel(index, channel);
  check(line.has_value() && line->size() == 18);

  auto module = quiet_module();
  module.receive(*line + "\r", kNow);
  const sim::Channel& stored = module.channel(index);
  check(stored.func == static_cast<std::uint8_t>(channel.func));
  check(stored.inputs == channel.inputs);
  check(stored.t1_value == channel.t1.value);
  check(stored.t1_base == static_cast<std::uint8_t>(channel.t1.base));
  check(stored.t2_value == channel.t2.value);
  check(stored.t2_base == static_cast<std::uint8_t>(channel.t2.base));
  check(stored.negate == channel.negate);

  auto report = parse(only_line(module));
  check(report.has_value());
  const auto* setting = std::get_if<response::ChannelSetting>(&*report);
  check(setting != nullptr && setting->index == index && setting->channel == channel);
}

void watchdog_round_trip(const std::uint8_t* b) {
  const Watchdog watchdog{b[0], b[1]};
  auto module = quiet_module();
  module.receive(cmd_write_watchdog(watchdog) + "\r", kNow);
  check(module.watchdog().timeout_tenths == watchdog.timeout_tenths);
  check(module.watchdog().outputs == watchdog.outputs);

  auto report = parse(only_line(module));
  check(report.has_value());
  const auto* setting = std::get_if<response::WatchdogSetting>(&*report);
  check(setting != nullptr && setting->watchdog == watchdog);
}

void name_round_trip(std::string_view name) {
  if (!is_valid_utf8(name)) return;  // names arrive as JSON strings
  auto line = cmd_write_name(name);
  const auto bytes = latin1(name);
  // Refused exactly when a character has no byte, is a control character,
  // or the name is longer than the module keeps.
  const bool storable =
      bytes && bytes->size() <= MODULE_NAME_LIMIT && std::ranges::none_of(*bytes, [](char b) {
        const auto u = static_cast<unsigned char>(b);
        return u < 0x20 || (u >= 0x7F && u < 0xA0);
      });
  check(line.has_value() == storable);
  if (!line) return;
  check(*line == "n" + *bytes);
  // LF, XON and XOFF never reach the module's lines: the link carries them
  // as framing and flow control. A line longer than the module takes is cut
  // by the module, whatever it holds.
  if (bytes->find_first_of("\n\x11\x13") != std::string::npos) return;
  if (line->size() > kModuleLineLimit) return;
  auto module = quiet_module();
  module.receive(*line + "\r", kNow);
  check(module.name() == *bytes);
  check(only_line(module) == "N" + *bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  channel_round_trip(data[0] % CHANNEL_COUNT, data + 1);
  watchdog_round_trip(data + 8);
  name_round_trip(std::string_view(reinterpret_cast<const char*>(data) + 10, size - 10));
  return 0;
}
