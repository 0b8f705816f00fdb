/*
 * Builds the text a person sees from JSON values and from raw lines. The table functions collect
 * name and value rows, heading first, and leave the alignment to one shared helper. Words that
 * come from devices or other programs go through printable(), which turns control characters into
 * visible escapes. Fields that are missing or of the wrong type mostly become a dash or drop their
 * part of the text, so an incomplete record still gives output.
 */
#include "orlanctl/text_output.hpp"

#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/base/utf8.hpp"
#include "orlanctl/error_phrases.hpp"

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
  // `ms` is unsigned, so plain division already rounds down: 1999 ms is second 1.
  const auto seconds = static_cast<time_t>(ms / 1000);
  tm parts{};
  if (::localtime_r(&seconds, &parts) == nullptr) return "-";
  char text[32];
  // The text needs 19 characters and a terminator; strftime returns 0 when the result does not
  // fit, and the buffer must not be read then.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) return "-";
  return text;
}

}  // namespace

std::string bit_string(std::uint8_t mask) {
  std::string out(8, '0');
  for (std::size_t i = 0; i < 8; ++i) {
    // Bit i goes to position i, counted from the left, so 0x80 gives "00000001".
    if ((mask >> i) & 1u) out[i] = '1';
  }
  return out;
}

std::string progress_bar(std::size_t current, std::size_t total, std::size_t width) {
  // 12 of 40 at width 30 fills 12 * 30 / 40 = 9 cells. A total of 0 would divide by zero and shows
  // an empty bar; the min keeps width - filled from wrapping when current exceeds total.
  const std::size_t filled = total == 0 ? 0 : std::min(width, current * width / total);
  return fmt::format("[{}{}] {:>{}}/{}", std::string(filled, '#'), std::string(width - filled, '-'),
                     current, fmt::formatted_size("{}", total), total);
}

std::string pretty(const json::Json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw; `false` leaves non-ASCII characters unescaped.
  return value.dump(2, ' ', false, json::Json::error_handler_t::replace) + "\n";
}

std::string error_sentence(const json::Json& error) {
  // Both fields must be strings before either is read with get<std::string>(), which throws on
  // another type.
  if (error.is_object() && error.contains("message") && error.at("message").is_string() &&
      error.contains("code") && error.at("code").is_string()) {
    const auto phrased = phrase_error(error);
    return fmt::format("{} [{}]", phrased ? *phrased : error.at("message").get<std::string>(),
                       error.at("code").get<std::string>());
  }
  if (error.is_string()) return error.get<std::string>();
  return json::to_text(error);
}

std::string printable(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    std::size_t next = i;
    // Moves `next` past what it decoded. The loop relies on that for ill-formed input too, or it
    // would never end.
    const std::int32_t code = next_code_point(line, next);
    const std::size_t length = next - i;
    if (code < 0) {  // a maximal ill-formed subpart
      out += "\uFFFD";
      i = next;
      continue;
    }
    const auto c = static_cast<char32_t>(code);
    switch (c) {
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          // Copies the original bytes, so valid text beyond ASCII passes through unchanged.
          out.append(line.substr(i, length));
        }
    }
    i += length;
  }
  return out;
}

std::string ports_table(const json::Json& ports) {
  if (!ports.is_array() || ports.empty()) return "no serial ports found\n";
  std::vector<std::pair<std::string, std::string>> rows{{"NAME", "DESCRIPTION"}};
  for (const auto& port : ports) {
    // The USB strings are the adapter's own words: escaped like the module's.
    std::string description = printable(text_or_dash(port.value("description", json::Json())));
    // The null default lets a missing serial number and one that is not a string take the same
    // path: nothing is added.
    if (const json::Json serial = port.value("serial_number", json::Json()); serial.is_string()) {
      description += fmt::format(" (serial {})", printable(serial.get<std::string>()));
    }
    rows.emplace_back(text_or_dash(port.value("name", json::Json())), std::move(description));
  }
  return table(rows);
}

std::string diagnosis_text(const json::Json& diagnosis) {
  const auto text = [](const json::Json& record, const char* key) {
    // value() throws on anything but an object, hence the check. An empty result stands for
    // missing, and the callers below leave out the optional parts on it.
    const json::Json value = record.is_object() ? record.value(key, json::Json()) : json::Json();
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  // Program and group names are other people's words: escaped. The command
  // is built from checked words only and must stay exactly as it is.
  std::string out = printable(text(diagnosis, "fix")) + "\n";
  if (const std::string command = text(diagnosis, "command"); !command.empty()) {
    out += fmt::format("    {}\n", command);
  }
  const json::Json facts = diagnosis.value("facts", json::Json::object());
  const std::string problem = text(diagnosis, "problem");
  if (problem == "in_use") {
    std::vector<std::string> holders;
    for (const auto& holder : facts.value("holders", json::Json::array())) {
      holders.push_back(fmt::format("{} (pid {})", printable(text(holder, "name")),
                                    holder.value("pid", json::Json()).dump()));
    }
    if (!holders.empty()) out += fmt::format("  held by: {}\n", fmt::join(holders, ", "));
  } else if (problem == "no_permission") {
    if (const std::string group = text(facts, "group"); !group.empty()) {
      const std::string user = text(facts, "user");
      std::string member = fmt::format("{} is not a member", user);
      // Membership in effect is tested first. A user who is only listed in the group gets the
      // middle wording, since a login keeps the groups it started with.
      if (facts.value("in_group", false)) {
        member = fmt::format("{} is a member", user);
      } else if (facts.value("listed_in_group", false)) {
        member = fmt::format("{} is a member, but not yet in this login", user);
      }
      out += fmt::format("  group: {} (mode {}); {}\n", printable(group), text(facts, "mode"),
                         printable(member));
    }
  }
  return out;
}

std::string configs_table(const json::Json& entries) {
  if (!entries.is_array() || entries.empty()) return "no stored configurations\n";
  std::vector<std::pair<std::string, std::string>> rows{{"NAME", "SAVED"}};
  std::string notes;
  for (const auto& entry : entries) {
    const json::Json saved = entry.value("saved_at_ms", json::Json());
    const std::string name = text_or_dash(entry.value("name", json::Json()));
    // A negative, fractional or missing time is not an unsigned number and shows as "-".
    rows.emplace_back(name,
                      saved.is_number_unsigned() ? local_time(saved.get<std::uint64_t>()) : "-");
    // Stored and listed all the same; writing it stops at the name.
    const json::Json refused = entry.value("name_refused", json::Json());
    if (refused.is_object()) {
      // Notes are gathered apart and follow the table, so that they do not break up its rows.
      notes += fmt::format("{}: a module cannot store its module name: {}\n", printable(name),
                           error_sentence(refused));
    }
  }
  return table(rows) + notes;
}

}  // namespace orlan::cli
