/*
 * Converts the module's value types between wire codes, enums and JSON. The two name tables serve
 * as range check, as output text and as the accepted input, so their order must match the enum
 * codes. The writers build objects and nest through the to_json overloads; the readers mirror
 * them, return a value only once its parts have been read, and otherwise pass on the first error
 * text. Arrays with one entry per channel go through a shared type and length check.
 */
#include "core/protocol/types.hpp"

#include <fmt/format.h>

namespace orlan {

std::optional<Func> func_from_code(std::uint8_t c) {
  // The table size is the limit, so a new enumerator also needs its name there: 8 gives Cross, 9
  // gives nothing.
  if (c < kFuncNames.size()) return static_cast<Func>(c);
  return std::nullopt;
}

std::optional<TimeBase> time_base_from_code(std::uint8_t c) {
  if (c < kTimeBaseNames.size()) return static_cast<TimeBase>(c);
  return std::nullopt;
}

// Indexes without a range check, so f must be one of the enumerators, as func_from_code ensures
// for wire bytes.
std::string_view json_name(Func f) { return kFuncNames[code(f)]; }
std::string_view json_name(TimeBase b) { return kTimeBaseNames[code(b)]; }

json::Json to_json(Func f) { return json_name(f); }
json::Json to_json(TimeBase b) { return json_name(b); }

json::Json to_json(const Time& t) {
  json::Json out = json::Json::object();
  out["value"] = t.value;
  out["base"] = json_name(t.base);
  return out;
}

json::Json to_json(const Channel& c) {
  json::Json out = json::Json::object();
  // Func::Null is written as the string "null", not as a JSON null.
  out["func"] = json_name(c.func);
  out["inputs"] = c.inputs;
  out["t1"] = to_json(c.t1);
  out["t2"] = to_json(c.t2);
  out["negate"] = c.negate;
  return out;
}

json::Json to_json(const Channels& channels) {
  json::Json out = json::Json::array();
  for (const auto& c : channels) out.push_back(to_json(c));
  return out;
}

json::Json to_json(const Watchdog& w) {
  json::Json out = json::Json::object();
  out["timeout_tenths"] = w.timeout_tenths;
  out["outputs"] = w.outputs;
  return out;
}

json::Json to_json(const ModuleInfo& m) {
  json::Json out = json::Json::object();
  out["model"] = m.model;
  out["suffix"] = m.suffix;
  out["connector"] = m.connector;
  out["firmware"] = m.firmware;
  out["serial"] = m.serial;
  out["name"] = m.name;
  return out;
}

std::expected<Func, std::string> read_func(const json::Json& value) {
  auto index = json::read_variant(value, kFuncNames);
  if (!index) return std::unexpected(index.error());
  // The position in the name table is also the wire code: "blink" stands at 4, the code of Blink.
  return static_cast<Func>(*index);
}

std::expected<TimeBase, std::string> read_time_base(const json::Json& value) {
  auto index = json::read_variant(value, kTimeBaseNames);
  if (!index) return std::unexpected(index.error());
  return static_cast<TimeBase>(*index);
}

std::expected<Time, std::string> read_time(const json::Json& value) {
  if (auto ok = json::expect_object(value, "struct Time"); !ok) return std::unexpected(ok.error());
  Time t;
  // value is read before base, so when both are bad the error is about value.
  auto v = json::read_field(value, "value", json::read_u8);
  if (!v) return std::unexpected(v.error());
  auto b = json::read_field(value, "base", read_time_base);
  if (!b) return std::unexpected(b.error());
  t.value = *v;
  t.base = *b;
  return t;
}

std::expected<Channel, std::string> read_channel(const json::Json& value) {
  if (auto ok = json::expect_object(value, "struct Channel"); !ok) {
    return std::unexpected(ok.error());
  }
  auto func = json::read_field(value, "func", read_func);
  if (!func) return std::unexpected(func.error());
  auto inputs = json::read_field(value, "inputs", json::read_u8);
  if (!inputs) return std::unexpected(inputs.error());
  auto t1 = json::read_field(value, "t1", read_time);
  if (!t1) return std::unexpected(t1.error());
  auto t2 = json::read_field(value, "t2", read_time);
  if (!t2) return std::unexpected(t2.error());
  auto negate = json::read_field(value, "negate", json::read_u8);
  if (!negate) return std::unexpected(negate.error());
  // Positional, so the order here must follow the members of Channel; t1 and t2 have the same
  // type, and swapping them would still compile.
  return Channel{*func, *inputs, *t1, *t2, *negate};
}

std::expected<void, std::string> expect_per_channel_array(const json::Json& value) {
  if (!value.is_array()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected an array of length 8", json::describe(value)));
  }
  // read_per_channel indexes 0 to CHANNEL_COUNT - 1 after this check, so a shorter array must stop
  // here; a longer one is refused, not cut.
  if (value.size() != CHANNEL_COUNT) {
    return std::unexpected(
        fmt::format("invalid length {}, expected an array of length 8", value.size()));
  }
  return {};
}

std::expected<Channels, std::string> read_channels(const json::Json& value) {
  // One bad channel fails the whole list; no partly filled array is returned.
  return read_per_channel(value, read_channel);
}

std::expected<Watchdog, std::string> read_watchdog(const json::Json& value) {
  if (auto ok = json::expect_object(value, "struct Watchdog"); !ok) {
    return std::unexpected(ok.error());
  }
  auto timeout = json::read_field(value, "timeout_tenths", json::read_u8);
  if (!timeout) return std::unexpected(timeout.error());
  auto outputs = json::read_field(value, "outputs", json::read_u8);
  if (!outputs) return std::unexpected(outputs.error());
  return Watchdog{*timeout, *outputs};
}

std::expected<DirtyFlags, std::string> read_dirty_flags(const json::Json& value) {
  return read_per_channel(value, json::read_bool);
}

}  // namespace orlan
