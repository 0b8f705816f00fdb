// Fuzzes the check of a firmware HEX file and its line split: no crash, and
// what passes the check is exactly the file's lines, each a record that
// starts with ":", the last one the end-of-file record and no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/errors/wire_error.hpp"
#include "core/firmware/hex_file.hpp"

namespace {

using namespace orlan;

void check(bool ok) {
  if (!ok) std::abort();
}

// The record type: the fourth byte after the colon.
std::string_view type_digits(std::string_view record) { return record.substr(7, 2); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The lines are views into the text, in order, without line ends, and
  // each LF of the text ends exactly one of them.
  const auto lines = split_lines(text);
  std::size_t newlines = 0;
  for (char c : text) newlines += c == '\n' ? 1 : 0;
  check(lines.size() == newlines + (text.empty() || text.ends_with('\n') ? 0 : 1));
  const char* previous_end = text.data();
  for (std::string_view line : lines) {
    check(line.find('\n') == std::string_view::npos);
    check(line.empty() || line.data() >= previous_end);
    check(line.empty() || line.data() + line.size() <= text.data() + text.size());
    if (!line.empty()) previous_end = line.data() + line.size();
  }

  auto records = hex_records(text);
  if (!records) {
    const WireError wired = wire(records.error());
    check(!wired.code.empty() && !wired.message.empty());
    check(message(records.error()) == wired.message);
    return 0;
  }
  check(!records->empty() && records->size() == lines.size());
  for (std::size_t i = 0; i < records->size(); ++i) {
    const std::string_view record = (*records)[i];
    check(record == lines[i]);  // sent exactly as it stands
    check(record.size() >= 11 && record.front() == ':' && record.size() % 2 == 1);
    check((type_digits(record) == "01") == (i + 1 == records->size()));
  }
  return 0;
}
