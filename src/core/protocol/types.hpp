#pragma once
// The value types of one module: its channels, watchdog and identity, with
// their wire codes and JSON forms. Readers are strict: every field required,
// duplicates refused, unknown keys skipped, numbers whole and 0 to 255.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/strict_json.hpp"

namespace orlan {

inline constexpr std::size_t CHANNEL_COUNT = 8;

enum class Func : std::uint8_t {
  Null = 0,
  Direct = 1,
  Anzug = 2,
  Abfall = 3,
  Blink = 4,
  Period = 5,
  Puls = 6,
  Puls0 = 7,
  Cross = 8,
};

enum class TimeBase : std::uint8_t { Ms = 0, S = 1, Min = 2, H = 3 };

// The JSON texts of the functions and time bases, indexed by their codes.
inline constexpr std::array<std::string_view, 9> kFuncNames = {
    "null", "direct", "anzug", "abfall", "blink", "period", "puls", "puls0", "cross"};
inline constexpr std::array<std::string_view, 4> kTimeBaseNames = {"ms", "s", "min", "h"};

struct Time {
  std::uint8_t value = 0;
  TimeBase base = TimeBase::Ms;
  friend bool operator==(const Time&, const Time&) = default;
};

struct Channel {
  Func func = Func::Null;
  std::uint8_t inputs = 0;
  Time t1;
  Time t2;
  std::uint8_t negate = 0;
  friend bool operator==(const Channel&, const Channel&) = default;
};

using Channels = std::array<Channel, CHANNEL_COUNT>;

struct Watchdog {
  std::uint8_t timeout_tenths = 0;
  std::uint8_t outputs = 0;
  friend bool operator==(const Watchdog&, const Watchdog&) = default;
};

struct ModuleInfo {
  std::string model;
  std::string suffix;     // one character
  std::string connector;  // one character: the second of the model
  std::string firmware;
  std::array<std::uint8_t, 6> serial{};
  std::string name;
  friend bool operator==(const ModuleInfo&, const ModuleInfo&) = default;
};

// Wire codes.
std::optional<Func> func_from_code(std::uint8_t code);
std::optional<TimeBase> time_base_from_code(std::uint8_t code);
constexpr std::uint8_t code(Func f) { return static_cast<std::uint8_t>(f); }
constexpr std::uint8_t code(TimeBase b) { return static_cast<std::uint8_t>(b); }

// JSON texts.
std::string_view json_name(Func f);
std::string_view json_name(TimeBase b);

json::Json to_json(Func f);
json::Json to_json(TimeBase b);
json::Json to_json(const Time& t);
json::Json to_json(const Channel& c);
json::Json to_json(const Channels& channels);
json::Json to_json(const Watchdog& w);
json::Json to_json(const ModuleInfo& m);

std::expected<Func, std::string> read_func(const json::Json& value);
std::expected<TimeBase, std::string> read_time_base(const json::Json& value);
std::expected<Time, std::string> read_time(const json::Json& value);
std::expected<Channel, std::string> read_channel(const json::Json& value);
std::expected<Channels, std::string> read_channels(const json::Json& value);

// Checks that `value` is an array of exactly one value per channel.
std::expected<void, std::string> expect_per_channel_array(const json::Json& value);

// Reads an array of one value per channel, each with `read`.
template <class Read>
auto read_per_channel(const json::Json& value, Read read)
    -> std::expected<std::array<typename decltype(read(value))::value_type, CHANNEL_COUNT>,
                     std::string> {
  if (auto ok = expect_per_channel_array(value); !ok) return std::unexpected(ok.error());
  std::array<typename decltype(read(value))::value_type, CHANNEL_COUNT> out{};
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    auto item = read(value[i]);
    if (!item) return std::unexpected(item.error());
    out[i] = std::move(*item);
  }
  return out;
}
std::expected<Watchdog, std::string> read_watchdog(const json::Json& value);

// Which channels a write sends: one flag per channel.
using DirtyFlags = std::array<bool, CHANNEL_COUNT>;
std::expected<DirtyFlags, std::string> read_dirty_flags(const json::Json& value);

}  // namespace orlan
