/*
 * Builds journal entries for each kind of operation, renders entries and errors as JSON or text,
 * and reads past entries back to find a configuration for a replacement module. The entry builders
 * go through stamped and only return the entry; storing it is left to the caller. The operation
 * and result strings they set, and the "wanted" detail of a write, are what last_verified_config
 * and new_to_journal match on later, so a change of wording on one side must be made on the other.
 * replace_candidates joins these searches with the queries of the journal.
 */
#include "core/journal/journal.hpp"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/base/app_info.hpp"

namespace orlan {
namespace {

using json::Json;

// Takes the time itself, so an entry carries the moment it was built, not the one it is stored.
// The id is not set here.
Entry stamped(const Origin& origin, std::string port, ModuleIdentity module,
              std::string_view operation, std::string_view result, Json details) {
  Entry entry;
  entry.at_ms = now_ms();
  entry.origin = origin;
  entry.port = std::move(port);
  entry.module = std::move(module);
  entry.operation = operation;
  entry.result = result;
  entry.details = std::move(details);
  return entry;
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso_utc(std::int64_t at_ms) {
  std::int64_t seconds = at_ms / 1000;
  std::int64_t millis = at_ms % 1000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder that has to
  // borrow a second: -1 gives 0 s and -1 ms, then -1 s and 999 ms, printed as
  // 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const auto t = static_cast<time_t>(seconds);
  struct tm utc {};
  // Fails when the year does not fit the struct; the caller then gets an empty string instead of a
  // time.
  if (::gmtime_r(&t, &utc) == nullptr) return "";
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
}

Entry connect_entry(const Origin& origin, std::string port, ModuleIdentity module) {
  // Read before the module is moved into the entry below. Either a model or a serial is enough to
  // count as identified.
  const bool identified = !module.model.empty() || !module.serial.empty();
  return stamped(origin, std::move(port), std::move(module), journal_op::connect,
                 identified ? "identified" : "no_identity", Json::object());
}

// The module identity is left empty, so only the port tells what the attempt was aimed at.
Entry connect_failed_entry(const Origin& origin, std::string port, std::string_view error) {
  return stamped(origin, std::move(port), {}, journal_op::connect, "failed", {{"error", error}});
}

// The result says "sent", not verified: that a write took hold is told by a later check entry.
// `changes` holds the plan and `written` what the caller reports as done, so the two can differ
// after a failure. Without `wanted` the key is missing, and last_verified_config cannot use this
// write.
Entry write_entry(const Origin& origin, std::string port, ModuleIdentity module,
                  const std::vector<Change>& plan, const std::vector<std::string>& written,
                  std::optional<std::string_view> error,
                  const std::optional<StoredConfig>& wanted) {
  Json details = {{"changes", to_json(plan)}, {"written", written}};
  if (error) details["error"] = *error;
  if (wanted) details["wanted"] = to_json(*wanted);
  return stamped(origin, std::move(port), std::move(module), journal_op::write,
                 error ? "failed" : "sent", std::move(details));
}

// {3} gives "channel 3" and {1, 4} gives "channels 1, 4"; the indices are printed as given, with
// no offset added.
std::string channels_written(const std::vector<std::size_t>& indices) {
  return fmt::format("channel{} {}", indices.size() == 1 ? "" : "s", fmt::join(indices, ", "));
}

std::string_view json_name(CheckOutcome outcome) {
  switch (outcome) {
    case CheckOutcome::Verified: return "verified";
    case CheckOutcome::Differs: return "differs";
    case CheckOutcome::NotAnswered: return "not_answered";
  }
  // Reached only by a value outside the enum, which must not read as verified.
  return "not_answered";
}

Entry check_entry(const Origin& origin, std::string port, ModuleIdentity module,
                  CheckOutcome outcome, const std::vector<Change>& differences) {
  return stamped(origin, std::move(port), std::move(module), journal_op::check, json_name(outcome),
                 {{"differences", to_json(differences)}});
}

Entry flash_entry(const Origin& origin, std::string port, ModuleIdentity module,
                  const FlashFacts& facts, std::optional<std::string_view> error) {
  // `backup` is always present, as null when there was none, unlike `error`, which appears only on
  // a failure.
  Json details = {{"file", facts.file_name},
                  {"sha256", facts.sha256},
                  {"records", facts.records},
                  {"backup", optional_text(facts.backup)}};
  std::string_view result = "flashed";
  if (error) {
    details["error"] = *error;
    // A cancelled flash arrives as an error too and is told apart by this exact code; it keeps the
    // code in its details.
    result = *error == "flash_cancelled" ? "cancelled" : "failed";
  }
  return stamped(origin, std::move(port), std::move(module), journal_op::flash, result,
                 std::move(details));
}

// Records the backup's name and the plan but no `wanted` configuration, so a verified restore ends
// the search in last_verified_config with NotRecorded.
Entry restore_entry(const Origin& origin, std::string port, ModuleIdentity module,
                    std::string_view backup, const std::vector<Change>& plan,
                    std::optional<std::string_view> error) {
  Json details = {{"backup", backup}, {"changes", to_json(plan)}};
  if (error) details["error"] = *error;
  return stamped(origin, std::move(port), std::move(module), journal_op::restore,
                 error ? "failed" : "sent", std::move(details));
}

Entry replace_entry(const Origin& origin, std::string port, ModuleIdentity module,
                    std::string_view old_serial, std::string_view result,
                    std::optional<std::string_view> error) {
  // Must be built before the return, which moves the module and its serial away.
  Json details = {{"old_serial", old_serial}, {"new_serial", module.serial}};
  if (error) details["error"] = *error;
  // An error outranks the result the caller passed in.
  return stamped(origin, std::move(port), std::move(module), journal_op::replace,
                 error ? std::string_view("failed") : result, std::move(details));
}

// Relies on the order of the list: a check speaks for the nearest older write or restore. With
// write C, verified check, write B, write A from newest to oldest, C is passed over as unchecked
// and B is returned; A is never looked at. The flag need not be cleared, because the first write
// or restore met after it is set returns either way. Other operations, such as a flash, are
// skipped. An empty list means the module is unknown, which is kept apart from one that has
// entries but no verified write.
std::expected<VerifiedConfig, NoVerifiedConfig> last_verified_config(
    const std::vector<Entry>& newest_first) {
  if (newest_first.empty()) return std::unexpected(NoVerifiedConfig::UnknownModule);
  bool verified_check = false;  // a verified check newer than the entry at hand
  for (const Entry& entry : newest_first) {
    if (entry.operation == journal_op::check) {
      verified_check = verified_check || entry.result == json_name(CheckOutcome::Verified);
      continue;
    }
    if (entry.operation != journal_op::write && entry.operation != journal_op::restore) continue;
    if (!verified_check) continue;  // this one was not checked, or not verified
    // The write the newest verified check belongs to: it holds the answer
    // or nothing older is any good.
    if (entry.result != "sent" || !entry.details.is_object() || !entry.details.contains("wanted")) {
      return std::unexpected(NoVerifiedConfig::NotRecorded);
    }
    auto config = read_stored_config(entry.details.at("wanted"));
    if (!config) return std::unexpected(NoVerifiedConfig::NotRecorded);
    return VerifiedConfig{entry, std::move(*config)};
  }
  return std::unexpected(NoVerifiedConfig::NoVerifiedWrite);
}

// `details` goes in as it stands, so its keys depend on the operation.
Json to_json(const Entry& entry) {
  return {{"id", entry.id},
          {"time", iso_utc(entry.at_ms)},
          {"user", entry.origin.user},
          {"host", entry.origin.host},
          {"tool", entry.origin.tool},
          {"version", entry.origin.tool_version},
          {"port", entry.port},
          {"module",
           {{"model", entry.module.model},
            {"serial", entry.module.serial},
            {"firmware", entry.module.firmware},
            {"name", entry.module.name}}},
          {"operation", entry.operation},
          {"result", entry.result},
          {"details", entry.details}};
}

Json to_json(const ModuleSeen& seen) {
  return {{"module",
           {{"model", seen.module.model},
            {"serial", seen.module.serial},
            {"firmware", seen.module.firmware},
            {"name", seen.module.name}}},
          {"last", iso_utc(seen.last_ms)},
          {"entries", seen.entries},
          {"port", seen.port},
          {"operation", seen.operation},
          {"result", seen.result}};
}

std::string_view json_name(JournalFault fault) {
  switch (fault) {
    case JournalFault::NoDataDir: return "no_data_dir";
    case JournalFault::CannotOpen: return "cannot_open";
    case JournalFault::ReadOnly: return "read_only";
    case JournalFault::Locked: return "locked";
    case JournalFault::Corrupt: return "corrupt";
    case JournalFault::TooNew: return "too_new";
    case JournalFault::Full: return "full";
    case JournalFault::Failed: return "failed";
  }
  return "failed";
}

// An empty path still gives a full sentence: Locked with the detail "busy" reads "the journal is
// locked by another program (busy)".
std::string journal_error_text(const JournalError& error) {
  const std::string path = error.path.empty() ? std::string("the journal")
                                              : fmt::format("the journal {}", error.path.string());
  std::string what;
  switch (error.reason) {
    case JournalFault::NoDataDir: what = "there is no folder to keep the journal in"; break;
    case JournalFault::CannotOpen: what = fmt::format("{} cannot be opened", path); break;
    case JournalFault::ReadOnly: what = fmt::format("{} is read-only", path); break;
    case JournalFault::Locked: what = fmt::format("{} is locked by another program", path); break;
    case JournalFault::Corrupt: what = fmt::format("{} is damaged or not a journal", path); break;
    case JournalFault::TooNew:
      what = fmt::format("{} was written by a newer version of this program", path);
      break;
    case JournalFault::Full: what = fmt::format("the disk holding {} is full", path); break;
    case JournalFault::Failed: what = fmt::format("{} failed", path); break;
  }
  if (!error.detail.empty()) what += fmt::format(" ({})", error.detail);
  return what;
}

// Path, reason and detail are repeated as separate values, so a reader need not take the message
// apart.
Json to_json(const JournalError& error) {
  return {{"code", kJournalUnavailable},
          {"message", journal_error_text(error)},
          {"values",
           {{"path", error.path.string()},
            {"reason", json_name(error.reason)},
            {"detail", error.detail}}}};
}

std::expected<std::filesystem::path, std::string> default_journal_path() {
  std::filesystem::path base;
  // Only an absolute path is accepted; an empty or relative value falls through to HOME, which is
  // held to the same test. With HOME=/home/user the base becomes /home/user/.local/share. The path
  // is only put together here, no folder is created.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::unexpected("no home directory found (neither XDG_DATA_HOME nor HOME is set)");
  }
  return base / std::string(app_info::identifier) / "journal.sqlite3";
}

// Nothing means the replacement is allowed. The serial is compared first, so equal serials give
// SameModule even if the models differ, and two empty serials count as equal.
std::optional<ReplaceRefusal> replace_refusal(const ModuleIdentity& now,
                                              const ModuleIdentity& was) {
  if (now.serial == was.serial) return ReplaceRefusal::SameModule;
  if (now.model != was.model) return ReplaceRefusal::OtherModel;
  return std::nullopt;
}

// True for an empty list as well. Connects, failed ones included, leave a module new; a single
// check, write or flash makes it known.
bool new_to_journal(const std::vector<Entry>& newest_first) {
  return std::ranges::all_of(newest_first,
                             [](const Entry& e) { return e.operation == journal_op::connect; });
}

Json to_json(const ReplaceCandidate& candidate) {
  Json out = to_json(candidate.seen);
  out["config"] = to_json(candidate.verified.config);
  // This is the time and origin of the write that was verified, not of the check that confirmed
  // it.
  out["verified"] = {{"time", iso_utc(candidate.verified.write.at_ms)},
                     {"user", candidate.verified.write.origin.user},
                     {"host", candidate.verified.write.origin.host}};
  return out;
}

// An empty list is a normal answer: the module lacks a serial or model, has a history of its own,
// or nothing suitable is on record. A journal error at any step drops what was found so far, so a
// partial list is not mistaken for a full one.
std::expected<std::vector<ReplaceCandidate>, JournalError> replace_candidates(
    Journal& journal, const ModuleIdentity& module) {
  std::vector<ReplaceCandidate> found;
  if (module.serial.empty() || module.model.empty()) return found;
  auto own = journal.entries({module.serial, std::nullopt, std::nullopt});
  if (!own) return std::unexpected(own.error());
  if (!new_to_journal(*own)) return found;
  auto seen = journal.modules();
  if (!seen) return std::unexpected(seen.error());
  for (ModuleSeen& other : *seen) {
    // Also drops the module itself, which may be listed through its own connect entries.
    if (replace_refusal(module, other.module)) continue;
    auto entries = journal.entries({other.module.serial, std::nullopt, std::nullopt});
    if (!entries) return std::unexpected(entries.error());
    // Needs the entries newest first, as the query above must deliver them. A module without a
    // verified configuration is left out and is no error.
    auto verified = last_verified_config(*entries);
    if (!verified) continue;
    // `other` is moved from only here, after its last use; that is why the loop takes it by
    // non-const reference.
    found.push_back({std::move(other), std::move(*verified)});
  }
  return found;
}

}  // namespace orlan
