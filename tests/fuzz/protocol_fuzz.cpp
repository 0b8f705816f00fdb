// Fuzzes the byte-facing readers of the module link: the report parser (fed
// both the raw input and the lines the framer cuts from it), the hex decoder,
// the name encoder and the strict JSON readers of the module types. Besides
// crashes, it checks the round trips that must hold for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/protocol/hex_encoding.hpp"
#include "core/link/line_framer.hpp"
#include "core/protocol/protocol.hpp"
#include "core/base/quoting.hpp"
#include "core/base/strict_json.hpp"
#include "core/protocol/types.hpp"

namespace {

using namespace orlan;

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzz_line(std::string_view line) {
  auto parsed = parse(line);
  if (!parsed) {
    (void)json::to_text(json::Json(message(parsed.error())));
    return;
  }
  // A channel the module reports is written back as the same channel.
  if (const auto* setting = std::get_if<response::ChannelSetting>(&*parsed)) {
    auto command = cmd_write_channel(setting->index, setting->channel);
    check(command.has_value());
    auto again = parse("Z" + command->substr(1));
    check(again.has_value() && *again == *parsed);
  }
  if (const auto* identity = std::get_if<response::Identity>(&*parsed)) {
    (void)json::to_text(to_json(identity->info));
  }
}

void fuzz_hex(std::string_view text) {
  auto bytes = hex_encoding::decode(text);
  if (!bytes) {
    (void)message(bytes.error());
    return;
  }
  check(hex_encoding::encode(*bytes) == text);
}

void fuzz_name(std::string_view text) {
  auto line = cmd_write_name(text);
  if (!line) {
    (void)message(line.error());
    return;
  }
  check(!line->empty() && (*line)[0] == 'n' && line->find('\r') == std::string::npos);
  (void)quote_text(text);
}

template <class Read>
void fuzz_json_record(const json::Json& value, Read read) {
  auto record = read(value);
  if (!record) return;
  // What was read is written and read back unchanged.
  auto reparsed = json::parse(json::to_text(to_json(*record)));
  check(reparsed.has_value());
  auto again = read(*reparsed);
  check(again.has_value() && *again == *record);
}

void fuzz_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return;
  (void)json::to_text(*value);
  fuzz_json_record(*value, read_channel);
  fuzz_json_record(*value, read_channels);
  fuzz_json_record(*value, read_watchdog);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz_line(text);
  fuzz_hex(text);
  fuzz_name(text);
  fuzz_json(text);

  LineFramer framer;
  framer.feed(std::span(data, size), [](const std::string& line) { fuzz_line(line); });
  return 0;
}
