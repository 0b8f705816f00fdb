/*
 * Compares two configurations value by value and turns each difference into a row whose two sides
 * are already text. config_changes walks the configuration and hands each channel to
 * channel_changes, while the small helpers render masks, times and function codes. Whether a row
 * appears is decided on the stored values, so the helpers only shape how it reads. change_text and
 * to_json work from finished rows alone and never look at the configurations again.
 */
#include "orlanctl/config_changes.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "orlanctl/text_output.hpp"

namespace orlan::cli {
namespace {

// The function names of the channel editor, indexed by the function's code.
constexpr std::array<std::string_view, 9> kFunctionNames = {
    "None", "Direct", "Turn-on delay", "Turn-off delay", "Blink (pulse / pause)",
    "Period (pulse / period)", "On-pulse", "Off-pulse", "Remote / cross"};

struct TimesUsed {
  bool t1 = false;
  bool t2 = false;
};

// Decides which labels time_label picks. Functions not listed here use neither time.
TimesUsed times_used(Func func) {
  switch (func) {
    case Func::Anzug:
    case Func::Abfall:
    case Func::Puls:
    case Func::Puls0: return {true, false};
    case Func::Blink:
    case Func::Period: return {true, true};
    default: return {};
  }
}

// at() throws std::out_of_range for a code past the table, so a new function code needs its name
// added at the matching index.
std::string function_text(Func func) { return std::string(kFunctionNames.at(code(func))); }

// "I0, ¬I3": the inputs that drive the channel, negated ones marked; "—" for none.
std::string inputs_text(const Channel& channel) {
  std::vector<std::string> items;
  for (std::size_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
    // Walks from bit 0 upward, so the inputs come out in ascending order. A negate bit without its
    // input bit is skipped here and left to stray_negation_text.
    if (((channel.inputs >> bit) & 1U) == 0) continue;
    items.push_back(fmt::format("{}I{}", ((channel.negate >> bit) & 1U) != 0 ? "¬" : "", bit));
  }
  return items.empty() ? "—" : fmt::format("{}", fmt::join(items, ", "));
}

// Negate bits of inputs that drive nothing change nothing the module does,
// but they are written all the same: " (¬1 without input)", or "".
std::string stray_negation_text(const Channel& channel) {
  // The operands are promoted to int, so the complement sets the high bits too; the cast brings
  // the result back to the mask's eight bits. With inputs 0b0001 and negate 0b0011 this leaves
  // 0b0010, shown as "¬1".
  const auto stray = static_cast<std::uint8_t>(channel.negate & ~channel.inputs);
  std::vector<std::string> items;
  for (std::size_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
    if (((stray >> bit) & 1U) != 0) items.push_back(fmt::format("¬{}", bit));
  }
  return items.empty() ? "" : fmt::format(" ({} without input)", fmt::join(items, ", "));
}

// "500 ms", "2 min": the value as typed in the editor, in its base's unit (in
// base ms one stored step is 100 ms).
std::string time_text(const Time& time) {
  // A stored 5 in base ms is shown as 500; in the other bases the stored number is shown
  // unchanged.
  const unsigned shown = time.base == TimeBase::Ms ? time.value * 100U : time.value;
  return fmt::format("{} {}", shown, json_name(time.base));
}

// The editor's label of a time under `func`; a time the function does not use
// has no field there and goes by its column in the printable report.
std::string time_label(Func func, bool second) {
  const TimesUsed used = times_used(func);
  // "Pulse (t1)" applies only when both times are in use; a function with a single time calls it
  // just "Time".
  if (!second) return used.t1 ? (used.t2 ? "Pulse (t1)" : "Time") : "Time t1";
  if (!used.t2) return "Time t2";
  // Only Blink and Period get this far, as they alone use t2.
  return func == Func::Blink ? "Pause (t2)" : "Period (t2)";
}

std::string timeout_text(std::uint8_t tenths) {
  if (tenths == 0) return "0 s — disabled";
  // The g format drops trailing zeros: 15 tenths give "1.5 s" and 50 give "5 s".
  return fmt::format("{:g} s", tenths / 10.0);
}

// Bit n stands for output n, so a mask of 0b0101 reads "O0, O2".
std::string outputs_text(std::uint8_t mask) {
  std::vector<std::string> items;
  for (std::size_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
    if (((mask >> bit) & 1U) != 0) items.push_back(fmt::format("O{}", bit));
  }
  return items.empty() ? "—" : fmt::format("{}", fmt::join(items, ", "));
}

std::string name_text(const std::string& name) { return name.empty() ? "—" : name; }

void channel_changes(std::size_t index, const Channel& from, const Channel& to,
                     std::vector<Change>& out) {
  auto add = [&](std::string field, std::string label, std::string before, std::string after) {
    out.push_back({index, std::move(field), std::move(label), std::move(before), std::move(after)});
  };
  if (from.func != to.func) {
    add("function", "Function", function_text(from.func), function_text(to.func));
  }
  if (from.inputs != to.inputs || from.negate != to.negate) {
    std::string before = inputs_text(from);
    std::string after = inputs_text(to);
    // Both sides read the same when only negate bits without an input differ, and the row would
    // seem to change nothing. With inputs 0b0001 and negate going from 0 to 0b0010, it becomes
    // "I0" → "I0 (¬1 without input)".
    if (before == after) {
      before += stray_negation_text(from);
      after += stray_negation_text(to);
    }
    add("inputs", "Inputs", std::move(before), std::move(after));
  }
  // The label follows the new function even when the function changes in the same write, so the
  // old time also stands under the new function's label.
  if (from.t1 != to.t1) add("t1", time_label(to.func, false), time_text(from.t1), time_text(to.t1));
  if (from.t2 != to.t2) add("t2", time_label(to.func, true), time_text(from.t2), time_text(to.t2));
}

}  // namespace

std::vector<Change> config_changes(const StoredConfig& from, const StoredConfig& to) {
  std::vector<Change> out;
  if (from.module_name != to.module_name) {
    out.push_back({std::nullopt, "name", "Name", name_text(from.module_name),
                   name_text(to.module_name)});
  }
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    channel_changes(i, from.channels[i], to.channels[i], out);
  }
  if (from.watchdog.timeout_tenths != to.watchdog.timeout_tenths) {
    out.push_back({std::nullopt, "timeout", "Timeout", timeout_text(from.watchdog.timeout_tenths),
                   timeout_text(to.watchdog.timeout_tenths)});
  }
  if (from.watchdog.outputs != to.watchdog.outputs) {
    out.push_back({std::nullopt, "outputs", "Activate outputs",
                   outputs_text(from.watchdog.outputs), outputs_text(to.watchdog.outputs)});
  }
  return out;
}

std::string change_text(const Change& change) {
  // Tests whether a channel is present, not its number, so channel 0 still gets its "Output 0"
  // prefix.
  const std::string where =
      change.channel ? fmt::format("Output {} · {}", *change.channel, change.label) : change.label;
  return fmt::format("{}: {} → {}", where, printable(change.from), printable(change.to));
}

// The values go in unescaped, unlike in change_text, which passes them through printable().
json::Json to_json(const Change& change) {
  json::Json out = json::Json::object();
  out["field"] = change.field;
  if (change.channel) out["channel"] = *change.channel;
  out["label"] = change.label;
  out["from"] = change.from;
  out["to"] = change.to;
  return out;
}

json::Json to_json(const std::vector<Change>& changes) {
  json::Json out = json::Json::array();
  for (const Change& change : changes) out.push_back(to_json(change));
  return out;
}

}  // namespace orlan::cli
