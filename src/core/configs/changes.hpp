#pragma once
// What a channel's settings mean to the module, and what a write changes on
// it: the facts every front end phrases in its own words (the review before a
// write, the comparison with a stored configuration, the report of a check
// after a write, the printed report and `orlanctl write`). Pure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/strict_json.hpp"
#include "core/configs/stored_config.hpp"
#include "core/protocol/types.hpp"

namespace orlan {

// Which of its two times a function uses. The other times are written to the
// module all the same, but change nothing it does.
struct TimesUsed {
  bool t1 = false;
  bool t2 = false;
  friend bool operator==(const TimesUsed&, const TimesUsed&) = default;
};
TimesUsed times_used(Func func);

// A channel's two input masks as the module applies them: an input drives the
// channel when its `inputs` bit is set, inverted when its `negate` bit is set
// as well. A `negate` bit whose input is not used has no effect.
struct InputReading {
  std::uint8_t plain = 0;      // used as it is
  std::uint8_t negated = 0;    // used inverted
  std::uint8_t no_effect = 0;  // negate bits without their input
  friend bool operator==(const InputReading&, const InputReading&) = default;
};
InputReading read_inputs(std::uint8_t inputs, std::uint8_t negate);
inline InputReading read_inputs(const Channel& channel) {
  return read_inputs(channel.inputs, channel.negate);
}

// {"plain", "negated", "no_effect"} (masks), {"t1", "t2"} (booleans).
json::Json to_json(const InputReading& reading);
json::Json to_json(const TimesUsed& used);

// One channel or none (not known) per channel.
using MaybeChannels = std::array<std::optional<Channel>, CHANNEL_COUNT>;
std::expected<MaybeChannels, std::string> read_maybe_channels(const json::Json& value);

// The reading of each channel, as the printed report and the editors show it:
// [{"inputs": InputReading, "times_used": TimesUsed} or null] per channel.
json::Json channel_readings(const MaybeChannels& channels);

// ---- what a write changes -------------------------------------------------

enum class ChangeField { Name, Function, Inputs, T1, T2, Timeout, Outputs };
std::string_view json_name(ChangeField field);

// Both masks of a channel's inputs: a difference in either is a change.
struct InputMasks {
  std::uint8_t inputs = 0;
  std::uint8_t negate = 0;
  friend bool operator==(const InputMasks&, const InputMasks&) = default;
};

// One field's value: the name (text), a function, a channel's input masks, a
// time, or a watchdog byte (the timeout in tenths, the outputs mask); none
// when the module has not reported it.
using ChangeValue = std::variant<std::monostate, std::string, Func, InputMasks, Time, std::uint8_t>;

struct Change {
  ChangeField field = ChangeField::Name;
  std::optional<std::size_t> channel;  // the channel fields only
  ChangeValue from;
  ChangeValue to;
  // Channel fields: the channel's new function, which names its times.
  Func function = Func::Null;
  // A time that the channel's new function does not use (written, no effect).
  bool unused = false;
  friend bool operator==(const Change&, const Change&) = default;
};

// One side of a write: what the module holds, or what is to be written. A
// part that is absent is not known (current) or not written (wanted).
struct ConfigSide {
  std::optional<std::string> module_name;
  MaybeChannels channels{};
  std::optional<Watchdog> watchdog;
};
ConfigSide config_side(const StoredConfig& config);

// Every field of `wanted` that differs from `current`, in the order the
// module is written: the name, each channel in order (function, inputs, t1,
// t2), then the watchdog (timeout, outputs). A channel is listed exactly when
// it differs in one of its seven values (function, both masks, both times'
// value and base), so an empty list means the write would change nothing.
// A part of `wanted` that `current` does not know is listed field by field
// with no `from`.
std::vector<Change> plan_write(const ConfigSide& current, const ConfigSide& wanted);
inline std::vector<Change> plan_write(const StoredConfig& current, const StoredConfig& wanted) {
  return plan_write(config_side(current), config_side(wanted));
}

// {"field", "channel" (channel fields only), "from" (null when not known),
// "to", and for the times "function" (the new one) and "unused"}. Values: the name as text, the
// function's JSON name, {"inputs", "negate", "reading"} for the inputs, a `Time`, the timeout in
// tenths, the outputs mask.
json::Json to_json(const Change& change);
json::Json to_json(const std::vector<Change>& changes);

// Reads one side of a write: {"module_name"?: text, "channels"?: [Channel or
// null, × 8], "watchdog"?: Watchdog or null}; every key may be left out.
std::expected<ConfigSide, std::string> read_config_side(const json::Json& value);

}  // namespace orlan
