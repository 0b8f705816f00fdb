/*
 * Converts the JSON arguments of commands into typed values and builds the table of commands at
 * compile time. Small readers check one value each and return a plain reason; the convert
 * functions name the key and the command when they call them. The table is made from the type list
 * commands::Commands and pairs each command's name with a type-erased check of its arguments, so a
 * caller holding just a name can get there through find_command.
 */
#include "core/commands/command_args.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "core/configs/text_export.hpp"

namespace orlan {
namespace commands {

std::expected<std::string, std::string> read_text_filter(const json::Json& value) {
  auto key = json::read_string(value);
  if (!key) return key;
  // An empty extension is the sign of an unknown filter, so the list of filters is kept in one
  // place.
  if (text_export_extension(*key).empty()) return std::unexpected("unknown filter `" + *key + "`");
  return key;
}

std::expected<std::string, std::string> read_proposed_file_name(const json::Json& value) {
  auto name = json::read_string(value);
  if (!name) return name;
  if (name->empty() || *name == "." || *name == "..") return std::unexpected("not a file name");
  // Counts bytes, not characters: 128 characters of two bytes each make 256 and are refused.
  if (name->size() > 255) return std::unexpected("longer than 255 bytes");
  // The length 2 keeps the NUL in the search set; without it the literal would end there and only
  // the slash would be found. A name with a NUL inside would be cut short by C file calls.
  if (name->find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return std::unexpected("not a single file name");
  }
  return name;
}

std::expected<std::optional<ConfigSide>, std::string> read_reported_side(const json::Json& value) {
  // Null is a valid answer and gives an empty optional, which callers must keep apart from the
  // error case.
  if (value.is_null()) return std::optional<ConfigSide>();
  auto side = read_config_side(value);
  if (!side) return std::unexpected(side.error());
  return std::optional<ConfigSide>(std::move(*side));
}

}  // namespace commands

namespace {

using Json = json::Json;

// Both keys must be present, but `backup` may be null: {"model":"x","backup":null} is accepted
// with confirm.backup left at its default, while {"model":"x"} fails with a missing key. Errors
// from the nested readers get the key in front.
std::expected<commands::FlashConfirm, std::string> read_flash_confirm(const Json& value) {
  if (!value.is_object()) return std::unexpected("expected an object");
  commands::FlashConfirm confirm;
  if (!value.contains("model")) return std::unexpected("missing key `model`");
  auto model = json::read_string(value.at("model"));
  if (!model) return std::unexpected("model: " + model.error());
  confirm.model = std::move(*model);
  if (!value.contains("backup")) return std::unexpected("missing key `backup`");
  if (!value.at("backup").is_null()) {
    auto backup = read_stored_config(value.at("backup"));
    if (!backup) return std::unexpected("backup: " + backup.error());
    confirm.backup = std::move(*backup);
  }
  return confirm;
}

// Runs the conversion for its error alone and drops the value. That gives commands with different
// Args types one common function signature, which the table needs.
template <class C>
std::expected<void, Json> convert_only(const Json& args) {
  auto converted = commands::convert<C>(args);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return {};
}

template <class C>
constexpr auto kKeyNames = commands::key_names<C>();

// Whether each of the command's keys may be left out.
template <class C>
constexpr bool kKeysOptional = requires { C::optional_keys; };

// kKeysOptional asks only whether C has a member optional_keys, not what it holds, so a member set
// to false would count as well.
template <class C>
constexpr CommandInfo info_of() {
  return {C::name, C::mode, kKeyNames<C>, kKeysOptional<C>, convert_only<C>};
}

// The argument serves only to deduce the list C..., so the table follows the order of that list.
template <class... C>
constexpr std::array<CommandInfo, sizeof...(C)> infos(commands::CommandSet<C...>) {
  return {info_of<C>()...};
}

constexpr auto kCommands = infos(commands::Commands{});

// Compares each pair once, at compile time. find_command returns the first match, so a second
// command of the same name could never be reached.
constexpr bool names_are_distinct() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  return true;
}
static_assert(names_are_distinct(), "two commands have the same name");

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// `confirm` wins: when it is present, `confirmed` is not looked at, even if it is malformed. With
// neither key the default Args come back without an error, so acting on a lack of confirmation is
// left to the caller.
std::expected<commands::FlashFirmware::Args, Json> commands::FlashFirmware::convert(
    const Json& args) {
  Args out;
  if (args.is_object() && args.contains("confirm")) {
    auto confirm = take_arg(args, name, "confirm", read_flash_confirm);
    if (!confirm) return std::unexpected(confirm.error());
    out.confirm = std::move(*confirm);
  } else if (args.is_object() && args.contains("confirmed")) {
    auto confirmed = take_arg(args, name, "confirmed", json::read_bool);
    if (!confirmed) return std::unexpected(confirmed.error());
    out.confirmed = *confirmed;
  }
  return out;
}

std::expected<commands::CancelFlash::Args, Json> commands::CancelFlash::convert(const Json& args) {
  Args out;
  if (!args.is_object() || !args.contains("reason")) return out;
  auto reason = take_arg(args, name, "reason", json::read_string);
  if (!reason) return std::unexpected(reason.error());
  if (*reason == "no_bootloader") {
    out.reason = CancelReason::NoBootloader;
  } else if (*reason != "user") {
    return std::unexpected(
        Json(invalid_args("reason", name, R"(expected "user" or "no_bootloader")")));
  }
  return out;
}

namespace {

// A whole number from 0 up to `max`.
std::expected<std::uint64_t, std::string> read_count(const Json& value, std::uint64_t max) {
  // True for signed and unsigned numbers alike; a float such as 3.0 is refused here.
  if (!value.is_number_integer()) return std::unexpected("expected a whole number");
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= max) return n;
  } else if (value.get<std::int64_t>() >= 0) {
    const auto n = static_cast<std::uint64_t>(value.get<std::int64_t>());
    if (n <= max) return n;
  }
  return std::unexpected(fmt::format("expected a whole number from 0 to {}", max));
}

std::expected<std::int64_t, std::string> read_time_ms(const Json& value) {
  // The upper bound makes the cast back to a signed number lossless.
  auto n = read_count(value, static_cast<std::uint64_t>(INT64_MAX));
  if (!n) return std::unexpected(n.error());
  return static_cast<std::int64_t>(*n);
}

std::expected<std::size_t, std::string> read_limit(const Json& value) {
  // Both ends count: 0 and 1000000 pass, 1000001 is refused.
  auto n = read_count(value, 1'000'000);
  if (!n) return std::unexpected(n.error());
  return static_cast<std::size_t>(*n);
}

}  // namespace

std::expected<commands::JournalEntries::Args, Json> commands::JournalEntries::convert(
    const Json& args) {
  Args out;
  // Arguments that are not an object count as none given. The keys are independent and read in a
  // fixed order, so with a bad `serial` and a bad `limit` only the first is reported.
  if (!args.is_object()) return out;
  if (args.contains("serial")) {
    auto serial = take_arg(args, name, "serial", json::read_string);
    if (!serial) return std::unexpected(serial.error());
    out.serial = std::move(*serial);
  }
  if (args.contains("since")) {
    auto since = take_arg(args, name, "since", read_time_ms);
    if (!since) return std::unexpected(since.error());
    out.since = *since;
  }
  if (args.contains("limit")) {
    auto limit = take_arg(args, name, "limit", read_limit);
    if (!limit) return std::unexpected(limit.error());
    out.limit = *limit;
  }
  return out;
}

std::expected<commands::ExportJournal::Args, Json> commands::ExportJournal::convert(
    const Json& args) {
  Args out;
  // Without the key, out.serial keeps its default and the conversion succeeds.
  if (!args.is_object() || !args.contains("serial")) return out;
  auto serial = take_arg(args, name, "serial", json::read_string);
  if (!serial) return std::unexpected(serial.error());
  out.serial = std::move(*serial);
  return out;
}

std::span<const CommandInfo> command_list() { return kCommands; }

// Exact, case-sensitive search; nullptr means an unknown name. The result points into the constant
// table, so it stays valid for the whole run and is not the caller's to free.
const CommandInfo* find_command(std::string_view name) {
  const auto found = std::ranges::find(kCommands, name, &CommandInfo::name);
  return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace orlan
