// Fuzzes the readers of stored configuration files: whatever the direct
// reader takes, the strict reader must read the same, and reading what the
// writer wrote must give the record back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/configs/stored_config.hpp"
#include "core/base/strict_json.hpp"

namespace {

using namespace orlan;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto plain = read_plain_stored_config(text);
  auto document = json::parse(text);
  if (plain) {
    check(document.has_value());
    auto strict = read_stored_config(*document);
    check(strict.has_value() && *strict == *plain);
  }
  if (document) {
    if (auto strict = read_stored_config(*document)) {
      if (auto written = to_file_text(*strict)) {
        // A name with quotes, backslashes or control characters is written
        // escaped, which only the strict reader reads.
        const auto plain_again = read_plain_stored_config(*written);
        check(!plain_again || *plain_again == *strict);
        check(parse_stored_config(*written) == *strict);
      }
    }
  }
  return 0;
}
