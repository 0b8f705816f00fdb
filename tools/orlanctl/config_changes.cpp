#include "orlanctl/config_changes.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/base/overloaded.hpp"
#include "core/configs/changes.hpp"
#include "orlanctl/text_output.hpp"

namespace orlan::cli {
namespace {

// The function names of the channel editor, indexed by the function's code.
constexpr std::array<std::string_view, 9> kFunctionNames = {"None",
                                                            "Direct",
                                                            "Turn-on delay",
                                                            "Turn-off delay",
                                                            "Blink (pulse / pause)",
                                                            "Period (pulse / period)",
                                                            "On-pulse",
                                                            "Off-pulse",
                                                            "Remote / cross"};

// at() throws std::out_of_range for a code past the table, so a new function code needs its name
// added at the matching index.
std::string function_text(Func func) { return std::string(kFunctionNames.at(code(func))); }

// "I0, ¬I3": the inputs as the module applies them, negated ones marked, then
// the negate bits without their input, which change nothing the module does
// but are written all the same: "I0 (¬I1 without effect)"; "—" for none.
std::string inputs_text(const InputMasks& masks) {
  const InputReading reading = read_inputs(masks.inputs, masks.negate);
  std::vector<std::string> used;
  std::vector<std::string> no_effect;
  for (std::size_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
    if (((reading.plain >> bit) & 1U) != 0) used.push_back(fmt::format("I{}", bit));
    if (((reading.negated >> bit) & 1U) != 0) used.push_back(fmt::format("¬I{}", bit));
    if (((reading.no_effect >> bit) & 1U) != 0) no_effect.push_back(fmt::format("¬I{}", bit));
  }
  std::string text = used.empty() ? "—" : fmt::format("{}", fmt::join(used, ", "));
  if (!no_effect.empty()) text += fmt::format(" ({} without effect)", fmt::join(no_effect, ", "));
  return text;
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

// A value in the editors' words; "—" where the module has not reported it.
std::string value_text(const ChangeValue& value) {
  return std::visit(overloaded{
                        [](std::monostate) { return std::string("—"); },
                        [](const std::string& name) { return name_text(name); },
                        [](Func func) { return function_text(func); },
                        [](const InputMasks& masks) { return inputs_text(masks); },
                        [](const Time& time) { return time_text(time); },
                        [](std::uint8_t) { return std::string(); },  // by field, below
                    },
                    value);
}

std::string byte_text(ChangeField field, const ChangeValue& value) {
  if (!std::holds_alternative<std::uint8_t>(value)) return "—";
  const auto byte = std::get<std::uint8_t>(value);
  return field == ChangeField::Timeout ? timeout_text(byte) : outputs_text(byte);
}

std::string label(ChangeField field, Func wanted_func) {
  switch (field) {
    case ChangeField::Name: return "Name";
    case ChangeField::Function: return "Function";
    case ChangeField::Inputs: return "Inputs";
    case ChangeField::T1: return time_label(wanted_func, false);
    case ChangeField::T2: return time_label(wanted_func, true);
    case ChangeField::Timeout: return "Timeout";
    case ChangeField::Outputs: return "Activate outputs";
  }
  return "";
}

Change phrase(const orlan::Change& change, Func wanted_func) {
  const bool watchdog =
      change.field == ChangeField::Timeout || change.field == ChangeField::Outputs;
  return {change.channel, std::string(json_name(change.field)), label(change.field, wanted_func),
          watchdog ? byte_text(change.field, change.from) : value_text(change.from),
          watchdog ? byte_text(change.field, change.to) : value_text(change.to)};
}

}  // namespace

std::vector<Change> config_changes(const StoredConfig& from, const StoredConfig& to) {
  std::vector<Change> out;
  for (const orlan::Change& change : plan_write(from, to)) {
    const Func func = change.channel ? to.channels[*change.channel].func : Func::Null;
    out.push_back(phrase(change, func));
  }
  return out;
}

std::string change_text(const Change& change) {
  const std::string where =
      change.channel ? fmt::format("Output O{} · {}", *change.channel, change.label) : change.label;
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
