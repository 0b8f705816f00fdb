/*
 * Builds the whole CSV export in memory: journal_csv lays out the rows and passes each value
 * through csv_field, so a comma or line break inside a value cannot split its row.
 */
#include "core/journal/journal_csv.hpp"

#include <array>

namespace orlan {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // The field a"b comes out as "a""b".
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string journal_csv(const std::vector<Entry>& entries) {
  std::string text =
      "time,user,host,tool,version,port,serial,model,firmware,name,operation,result,details\r\n";
  for (const Entry& e : entries) {
    // The order here must follow the header line's names; a new column needs both changed, and the
    // 13.
    const std::array<std::string, 13> fields = {
        iso_utc(e.at_ms),        e.origin.user, e.origin.host,   e.origin.tool,
        e.origin.tool_version,   e.port,        e.module.serial, e.module.model,
        e.module.firmware,       e.module.name, e.operation,     e.result,
        json::to_text(e.details)};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text.push_back(',');
      text += csv_field(fields[i]);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace orlan
