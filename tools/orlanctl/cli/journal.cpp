/*
 * Reads the journal's filters and its optional export action into a JournalRequest. The serial
 * number and the date are checked as text while CLI11 parses, kept as text in shared strings, and
 * converted only when the closure builds the request. The listing and the export register the same
 * filters on the same strings, so it does not matter on which side of "export" a filter stands.
 * civil_time_of serves both as the check and as the conversion, which keeps the two in agreement.
 */
#include <cctype>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {
namespace {

// Requires `count` digits from `at` on, and answers false when the text is too short. The loop is
// needed because from_chars alone would take "-1" as a number and would stop without an error
// after the 1 in "1x".
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (text.size() < at + count) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return std::from_chars(text.data() + at, text.data() + at + count, out).ec == std::errc();
}

// The month is checked first because it indexes kDays. February has 29 there, and the leap rule
// decides that one day: 2000-02-29 passes (divisible by 400), 2100-02-29 does not (divisible by
// 100 only).
bool days_fit(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29) return leap;
  return day <= kDays[month - 1];
}

std::optional<CivilTime> civil_time_of(std::string_view text) {
  CivilTime t;
  // The suffix is removed first so that the length tests below see the same text with or without
  // it. It is accepted after a bare date too.
  if (text.ends_with('Z') || text.ends_with('z')) {
    t.utc = true;
    text.remove_suffix(1);
  }
  // The order matters: the length is tested before text[4] and text[7] are read, and days_fit
  // comes last because it needs all three numbers.
  if (!digits_at(text, 0, 4, t.year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !digits_at(text, 5, 2, t.month) || !digits_at(text, 8, 2, t.day) ||
      !days_fit(t.year, t.month, t.day)) {
    return std::nullopt;
  }
  if (text.size() == 10) return t;
  // Longer than 10 characters by now, so text[10] exists; the test for 16 guards text[13].
  if ((text[10] != 'T' && text[10] != ' ' && text[10] != 't') || text.size() < 16 ||
      !digits_at(text, 11, 2, t.hour) || text[13] != ':' || !digits_at(text, 14, 2, t.minute)) {
    return std::nullopt;
  }
  // Only two lengths can pass: 16 without seconds (2027-01-04T09:30) and 19 with them. A text of
  // 19 characters with malformed seconds falls through to the refusal.
  if (text.size() == 19 && text[16] == ':' && digits_at(text, 17, 2, t.second)) {
    // seconds given
  } else if (text.size() != 16) {
    return std::nullopt;
  }
  // digits_at lets any two digits through, so the ranges are checked here; 24:00 and a leap second
  // of 60 are refused.
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

}  // namespace

Verb add_journal(CLI::App& tool) {
  using Action = JournalRequest::Action;
  auto r = std::make_shared<JournalRequest>();
  auto serial = std::make_shared<std::string>();
  auto since = std::make_shared<std::string>();
  auto* verb = tool.add_subcommand("journal", R"(the service journal: what was done to which module

Lists the service journal, newest first: the time (local), who, on which
host, the module's serial number and model, the operation (connect, write,
check, flash, restore) and its result. Every connect, write, check after a
write and flash is recorded there, by orlanctl and by Orlan Config alike, with
the user, the host and the program's version. With --json, the entries in
full, with the details of each operation (the changes sent, the differences
found, the firmware file's SHA-256).)");
  verb->formatter(help_format("ACTION"));
  // None means the plain listing, and "export" is the one action there is.
  verb->require_subcommand(0, 1);

  const auto filters = [serial, since](CLI::App* app) {
    app->add_option("--serial", *serial,
                    "only the module with this serial number\n"
                    "(00:00:01:23:45:67, or its 12 hex digits)")
        ->type_name("S")
        ->check(validator([](const std::string& text) {
          return serial_of(text) ? std::string()
                                 : fmt::format(
                                       "--serial wants 12 hex digits, as "
                                       "00:00:01:23:45:67; got '{}'",
                                       text);
        }));
    app->add_option("--since", *since,
                    "only entries from DATE on, in local time: 2027-01-04,\n"
                    "2027-01-04T09:30 or 2027-01-04 09:30:15 (UTC with a Z\n"
                    "at the end)")
        ->type_name("DATE")
        ->check(validator([](const std::string& text) {
          return civil_time_of(text)
                     ? std::string()
                     : fmt::format(
                           "--since wants a date as 2027-01-04 or 2027-01-04T09:30; "
                           "got '{}'",
                           text);
        }));
  };
  filters(verb);
  add_switch(*verb, "--json", r->json, "print the entries in full, as a JSON array");

  auto* exported = verb->add_subcommand("export", R"(write the entries to FILE as CSV

One line per entry (RFC 4180: commas, fields quoted where needed, CRLF),
newest first, after a line of column names: time (ISO 8601, UTC), user,
host, tool, version, port, serial, model, firmware, name, operation, result,
details (JSON). FILE is made, or replaced if it is a regular file.)");
  exported->group("Actions");
  exported->add_option("FILE", r->file, "the CSV file to write")->required();
  // Runs only when "export" is on the line; otherwise the action stays as the request was created.
  exported->callback([r] { r->action = Action::Export; });
  filters(exported);

  // Works on a copy, so the shared request stays as parsed. An empty string means the option was
  // not given, since both validators refuse empty text; anything else has already passed the same
  // function that converts it here.
  auto request = [r, serial, since]() -> std::expected<Request, UsageError> {
    JournalRequest out = *r;
    if (!serial->empty()) out.serial = serial_of(*serial);
    if (!since->empty()) out.since = civil_time_of(*since);
    return out;
  };
  // "export" does not take --json, so this text tells the user where the switch belongs.
  return {verb, request, {{"--json", "listing ('journal' without export)"}}};
}

}  // namespace orlan::cli::line
