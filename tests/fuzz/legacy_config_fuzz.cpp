// Fuzzes the conversion of the older tool generation's binary .cfg files:
// no crash, a refusal is one of its three messages, and a converted file
// is a record the configuration store can write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/configs/legacy_config.hpp"
#include "core/configs/stored_config.hpp"

namespace {

using namespace orlan;

void check(bool ok) {
  if (!ok) std::abort();
}

bool starts_with_any(const std::string& text) {
  return text.starts_with("expected 985 bytes, got ") ||
         text.starts_with("invalid func enum value ") ||
         text.starts_with("invalid time base enum value ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = parse_legacy_cfg(std::span(data, size));
  if (!config) {
    const std::string text = message(config.error());
    check(starts_with_any(text));
    check((size == LEGACY_CFG_SIZE) == !text.starts_with("expected 985 bytes"));
    return 0;
  }
  check(size == LEGACY_CFG_SIZE);
  check(config->version == 1 && config->watchdog == Watchdog{0, 0});
  if (auto written = to_file_text(*config)) {
    auto again = parse_stored_config(*written);
    check(again.has_value() && *again == *config);
  }
  return 0;
}
