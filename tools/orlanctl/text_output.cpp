#include "orlanctl/text_output.hpp"

#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace orlan::cli {
namespace {

std::string text_or_dash(const json::Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string("-");
}

// Columns padded to the widest cell; the last column is not padded.
std::string table(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  std::string out;
  for (const auto& [left, right] : rows) out += fmt::format("{:<{}}  {}\n", left, width, right);
  return out;
}

std::string local_time(std::uint64_t ms) {
  const auto seconds = static_cast<time_t>(ms / 1000);
  tm parts{};
  if (::localtime_r(&seconds, &parts) == nullptr) return "-";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) return "-";
  return text;
}

}  // namespace

std::string bit_string(std::uint8_t mask) {
  std::string out(8, '0');
  for (std::size_t i = 0; i < 8; ++i) {
    if ((mask >> i) & 1u) out[i] = '1';
  }
  return out;
}

std::string progress_bar(std::size_t current, std::size_t total, std::size_t width) {
  const std::size_t filled = total == 0 ? 0 : std::min(width, current * width / total);
  return fmt::format("[{}{}] {:>{}}/{}", std::string(filled, '#'), std::string(width - filled, '-'),
                     current, fmt::formatted_size("{}", total), total);
}

std::string pretty(const json::Json& value) {
  return value.dump(2, ' ', false, json::Json::error_handler_t::replace) + "\n";
}

std::string error_sentence(const json::Json& error) {
  if (error.is_object() && error.contains("message") && error.at("message").is_string() &&
      error.contains("code") && error.at("code").is_string()) {
    return fmt::format("{} [{}]", error.at("message").get<std::string>(),
                       error.at("code").get<std::string>());
  }
  if (error.is_string()) return error.get<std::string>();
  return json::to_text(error);
}

std::string ports_table(const json::Json& ports) {
  if (!ports.is_array() || ports.empty()) return "no serial ports found\n";
  std::vector<std::pair<std::string, std::string>> rows{{"NAME", "DESCRIPTION"}};
  for (const auto& port : ports) {
    rows.emplace_back(text_or_dash(port.value("name", json::Json())),
                      text_or_dash(port.value("description", json::Json())));
  }
  return table(rows);
}

std::string configs_table(const json::Json& entries) {
  if (!entries.is_array() || entries.empty()) return "no stored configurations\n";
  std::vector<std::pair<std::string, std::string>> rows{{"NAME", "SAVED"}};
  for (const auto& entry : entries) {
    const json::Json saved = entry.value("saved_at_ms", json::Json());
    rows.emplace_back(text_or_dash(entry.value("name", json::Json())),
                      saved.is_number_unsigned() ? local_time(saved.get<std::uint64_t>()) : "-");
  }
  return table(rows);
}

}  // namespace orlan::cli
