/*
 * Turns journal entries into one text table in two passes. The first builds every row as escaped
 * text, the second measures the columns and pads them. Escaping comes before measuring, because an
 * escape such as "\n" takes more columns than the character it replaces.
 */
#include "orlanctl/journal_output.hpp"

#include <time.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "orlanctl/text_output.hpp"

namespace orlan::cli {
namespace {

// Characters, not bytes, so that names beyond ASCII keep the columns.
std::size_t width_of(std::string_view text) {
  // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so "é" (C3 A9) counts as 1.
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string result_text(const Entry& entry) {
  if (entry.operation == journal_op::replace && entry.details.is_object()) {
    const std::string said =
        fmt::format("module {} replaced {}", entry.details.value("new_serial", "?"),
                    entry.details.value("old_serial", "?"));
    // A replacement that failed keeps both serials and adds the error: "failed (module B replaced
    // A; could_not_open)".
    if (entry.details.contains("error") && entry.details.at("error").is_string()) {
      return fmt::format("{} ({}; {})", entry.result, said,
                         entry.details.at("error").get<std::string>());
    }
    return fmt::format("{} ({})", entry.result, said);
  }
  if (entry.details.is_object() && entry.details.contains("error") &&
      entry.details.at("error").is_string()) {
    return fmt::format("{} ({})", entry.result, entry.details.at("error").get<std::string>());
  }
  return entry.result;
}

}  // namespace

std::string local_time_text(std::int64_t at_ms) {
  // Division truncates toward zero, so times before 1970 are shifted first to round down: -1 ms
  // gives -1000 / 1000 = -1 s, and -1000 ms gives -1999 / 1000 = -1 s too.
  const auto seconds = static_cast<time_t>(at_ms >= 0 ? at_ms / 1000 : (at_ms - 999) / 1000);
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return "?";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string journal_table(const std::vector<Entry>& entries) {
  if (entries.empty()) return "No journal entries.\n";
  using Row = std::array<std::string, 7>;
  std::vector<Row> rows = {{"TIME", "WHO", "HOST", "SERIAL", "MODEL", "OPERATION", "RESULT"}};
  for (const Entry& e : entries) {
    // Names come from modules and other computers: nothing in them may
    // steer the terminal.
    rows.push_back({local_time_text(e.at_ms), printable(e.origin.user), printable(e.origin.host),
                    e.module.serial.empty() ? "-" : printable(e.module.serial),
                    e.module.model.empty() ? "-" : printable(e.module.model),
                    printable(e.operation), printable(result_text(e))});
  }
  std::array<std::size_t, 7> widths{};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width_of(row[i]));
  }
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // widths[i] is the maximum over all rows, heading included, so the subtraction cannot wrap;
      // a 3-wide cell in a 5-wide column gets 2 + 2 spaces.
      if (i + 1 < row.size()) line.append(widths[i] - width_of(row[i]) + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace orlan::cli
