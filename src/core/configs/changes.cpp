/*
 * Turns channel settings and planned writes into facts and JSON. read_config_side parses one side
 * of a write, or config_side builds it from a stored configuration; plan_write then compares two
 * sides field by field and to_json renders the resulting rows. times_used and read_inputs supply
 * the meaning of a function's times and of the input masks, both to those rows and to
 * channel_readings. An empty optional runs through all of it: not known on the current side, not
 * written on the wanted side, null in the JSON. The functions share no state.
 */
#include "core/configs/changes.hpp"

#include <utility>

#include "core/base/overloaded.hpp"

namespace orlan {

// The switch has no default and names each function, so the return after it serves only a value
// outside the enumerators, which then counts as using neither time.
TimesUsed times_used(Func func) {
  switch (func) {
    case Func::Anzug:
    case Func::Abfall:
    case Func::Puls:
    case Func::Puls0: return {true, false};
    case Func::Blink:
    case Func::Period: return {true, true};
    case Func::Null:
    case Func::Direct:
    case Func::Cross: return {};
  }
  return {};
}

// Splits the two masks into three that never overlap. With inputs 0b0111 and negate 0b1010, plain
// is 0b0101, negated 0b0010 and no_effect 0b1000. The casts are needed because the bit operators
// promote to int, which braces refuse to narrow.
InputReading read_inputs(std::uint8_t inputs, std::uint8_t negate) {
  return {static_cast<std::uint8_t>(inputs & ~negate), static_cast<std::uint8_t>(inputs & negate),
          static_cast<std::uint8_t>(negate & ~inputs)};
}

json::Json to_json(const InputReading& reading) {
  json::Json out = json::Json::object();
  out["plain"] = reading.plain;
  out["negated"] = reading.negated;
  out["no_effect"] = reading.no_effect;
  return out;
}

json::Json to_json(const TimesUsed& used) {
  json::Json out = json::Json::object();
  out["t1"] = used.t1;
  out["t2"] = used.t2;
  return out;
}

json::Json channel_readings(const MaybeChannels& channels) {
  json::Json out = json::Json::array();
  for (const auto& channel : channels) {
    if (!channel) {
      // The null holds the place of an unknown channel, so an array position is still the
      // channel's index.
      out.push_back(nullptr);
      continue;
    }
    json::Json item = json::Json::object();
    item["inputs"] = to_json(read_inputs(*channel));
    item["times_used"] = to_json(times_used(channel->func));
    out.push_back(std::move(item));
  }
  return out;
}

std::string_view json_name(ChangeField field) {
  switch (field) {
    case ChangeField::Name: return "name";
    case ChangeField::Function: return "function";
    case ChangeField::Inputs: return "inputs";
    case ChangeField::T1: return "t1";
    case ChangeField::T2: return "t2";
    case ChangeField::Timeout: return "timeout";
    case ChangeField::Outputs: return "outputs";
  }
  return "";
}

// Fills every part, so plan_write treats nothing as unknown or left out. The version has no
// counterpart in a ConfigSide and is dropped.
ConfigSide config_side(const StoredConfig& config) {
  ConfigSide side;
  side.module_name = config.module_name;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) side.channels[i] = config.channels[i];
  side.watchdog = config.watchdog;
  return side;
}

namespace {

// Adds a row when the wanted value differs from the current one (or the
// current one is not known).
template <class T>
void compare(std::vector<Change>& out, ChangeField field, std::optional<std::size_t> channel,
             const std::optional<T>& current, const T& wanted, Func function = Func::Null,
             bool unused = false) {
  // An unknown current value never equals the wanted one, so a row appears even when the wanted
  // value is zero or empty.
  if (current && *current == wanted) return;
  // Positional initialisation: the order must follow the members of Change. `from` starts as
  // monostate and stays so when the current value is unknown.
  Change change{field, channel, std::monostate{}, ChangeValue(wanted), function, unused};
  if (current) change.from = ChangeValue(*current);
  out.push_back(std::move(change));
}

// Takes one field out of a channel that may be unknown, passing the absence on to compare. T is
// named by the caller, as it cannot be deduced from the getter.
template <class T, class Get>
std::optional<T> part(const std::optional<Channel>& channel, Get get) {
  if (!channel) return std::nullopt;
  return get(*channel);
}

void channel_changes(std::vector<Change>& out, std::size_t index,
                     const std::optional<Channel>& from, const Channel& to) {
  // Judged by the new function, not the old. Going from Blink to Puls with a different t2 gives a
  // Function row and a T2 row with unused set, because Puls uses t1 only.
  const TimesUsed used = times_used(to.func);
  compare(out, ChangeField::Function, index,
          part<Func>(from, [](const Channel& c) { return c.func; }), to.func, to.func);
  // The raw masks are compared as a pair, so a change in either or both gives one row, even for a
  // negate bit that has no effect.
  compare(out, ChangeField::Inputs, index,
          part<InputMasks>(from,
                           [](const Channel& c) {
                             return InputMasks{c.inputs, c.negate};
                           }),
          InputMasks{to.inputs, to.negate}, to.func);
  compare(out, ChangeField::T1, index, part<Time>(from, [](const Channel& c) { return c.t1; }),
          to.t1, to.func, !used.t1);
  compare(out, ChangeField::T2, index, part<Time>(from, [](const Channel& c) { return c.t2; }),
          to.t2, to.func, !used.t2);
}

// std::visit needs one return type from all the lambdas, hence the explicit Json around nullptr.
json::Json value_json(const ChangeValue& value) {
  return std::visit(overloaded{
                        [](std::monostate) { return json::Json(nullptr); },
                        [](const std::string& text) { return json::Json(text); },
                        [](Func func) { return to_json(func); },
                        [](const InputMasks& masks) {
                          json::Json out = json::Json::object();
                          out["inputs"] = masks.inputs;
                          out["negate"] = masks.negate;
                          out["reading"] = to_json(read_inputs(masks.inputs, masks.negate));
                          return out;
                        },
                        [](const Time& time) { return to_json(time); },
                        [](std::uint8_t byte) { return json::Json(byte); },
                    },
                    value);
}

// Null is a success holding an empty optional; only a failed `read` becomes an error, with its
// message unchanged.
template <class T, class Read>
std::expected<std::optional<T>, std::string> read_nullable(const json::Json& value, Read read) {
  if (value.is_null()) return std::optional<T>();
  auto read_value = read(value);
  if (!read_value) return std::unexpected(read_value.error());
  return std::optional<T>(std::move(*read_value));
}

}  // namespace

// The order of the compare calls is the order of the rows. Parts absent from `wanted` are skipped,
// even where `current` has a value.
std::vector<Change> plan_write(const ConfigSide& current, const ConfigSide& wanted) {
  std::vector<Change> out;
  if (wanted.module_name) {
    compare(out, ChangeField::Name, std::nullopt, current.module_name, *wanted.module_name);
  }
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (wanted.channels[i]) channel_changes(out, i, current.channels[i], *wanted.channels[i]);
  }
  if (wanted.watchdog) {
    const auto& from = current.watchdog;
    compare(out, ChangeField::Timeout, std::nullopt,
            from ? std::optional(from->timeout_tenths) : std::nullopt,
            wanted.watchdog->timeout_tenths);
    compare(out, ChangeField::Outputs, std::nullopt,
            from ? std::optional(from->outputs) : std::nullopt, wanted.watchdog->outputs);
  }
  return out;
}

json::Json to_json(const Change& change) {
  json::Json out = json::Json::object();
  out["field"] = json_name(change.field);
  if (change.channel) out["channel"] = *change.channel;
  out["from"] = value_json(change.from);
  out["to"] = value_json(change.to);
  // The function is set on all channel rows but written out only for the times, where `unused`
  // depends on it.
  if (change.field == ChangeField::T1 || change.field == ChangeField::T2) {
    out["function"] = to_json(change.function);
    out["unused"] = change.unused;
  }
  return out;
}

json::Json to_json(const std::vector<Change>& changes) {
  json::Json out = json::Json::array();
  for (const Change& change : changes) out.push_back(to_json(change));
  return out;
}

std::expected<MaybeChannels, std::string> read_maybe_channels(const json::Json& value) {
  return read_per_channel(
      value, [](const json::Json& item) { return read_nullable<Channel>(item, read_channel); });
}

std::expected<ConfigSide, std::string> read_config_side(const json::Json& value) {
  if (auto ok = json::expect_object(value, "struct ConfigSide"); !ok) {
    return std::unexpected(ok.error());
  }
  ConfigSide side;
  // Repeated keys are refused before any value is read, so this error comes ahead of one about a
  // malformed value. Other keys are not looked at.
  for (std::string_view key : {"module_name", "channels", "watchdog"}) {
    if (json::is_duplicated(value, key)) {
      return std::unexpected(std::string("duplicate field `") + std::string(key) + "`");
    }
  }
  // A missing key and an explicit null both leave the name empty, and the watchdog below works the
  // same way. A missing "channels" leaves every channel empty.
  if (value.contains("module_name")) {
    auto name = read_nullable<std::string>(value.at("module_name"), json::read_string);
    if (!name) return std::unexpected(name.error());
    side.module_name = std::move(*name);
  }
  if (value.contains("channels")) {
    auto channels = read_maybe_channels(value.at("channels"));
    if (!channels) return std::unexpected(channels.error());
    side.channels = *channels;
  }
  if (value.contains("watchdog")) {
    auto watchdog = read_nullable<Watchdog>(value.at("watchdog"), read_watchdog);
    if (!watchdog) return std::unexpected(watchdog.error());
    side.watchdog = *watchdog;
  }
  return side;
}

}  // namespace orlan
