// journal: what was done to which module, newest first, or as a CSV file.
#include <time.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/configs/atomic_file.hpp"
#include "core/journal/journal.hpp"
#include "orlanctl/journal_output.hpp"
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

// Milliseconds since the epoch of a time as typed, in local time unless it
// says UTC.
std::int64_t ms_of(const CivilTime& t) {
  struct tm parts {};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  parts.tm_isdst = -1;
  const time_t seconds = t.utc ? ::timegm(&parts) : ::mktime(&parts);
  return static_cast<std::int64_t>(seconds) * 1000;
}

int export_csv(const JournalRequest& r, const std::vector<Entry>& entries, Env& env) {
  // A new file, or a regular file replaced; never a device, a pipe or a
  // folder that happens to have the name.
  std::error_code ec;
  const auto status = std::filesystem::status(r.file, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    fail_line(env.console, fmt::format("{} is not a regular file; the export writes a new file "
                                       "or replaces a regular one",
                                       r.file.string()));
    return kExitFailed;
  }
  if (auto written = write_file_atomically(r.file, journal_csv(entries)); !written) {
    fail_line(env.console,
              fmt::format("could not write {}: {}", r.file.string(), written.error().message()));
    return kExitFailed;
  }
  env.console.err(fmt::format("{} entr{} written to {}\n", entries.size(),
                              entries.size() == 1 ? "y" : "ies", r.file.string()));
  return kExitOk;
}

}  // namespace

int run_journal(const JournalRequest& r, Env& env) {
  JournalFilter filter;
  filter.serial = r.serial;
  if (r.since) filter.since_ms = ms_of(*r.since);
  auto entries = env.journal->entries(filter);
  if (!entries) {
    fail_line(env.console,
              fmt::format("could not read the journal: {}", journal_error_text(entries.error())));
    return kExitFailed;
  }
  if (r.action == JournalRequest::Action::Export) return export_csv(r, *entries, env);
  if (r.json) {
    Json list = Json::array();
    for (const Entry& entry : *entries) list.push_back(to_json(entry));
    env.console.out(pretty(list));
  } else {
    env.console.out(journal_table(*entries));
  }
  return kExitOk;
}

}  // namespace orlan::cli::verb
