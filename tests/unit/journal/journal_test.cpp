/*
 * Checks how journal entries are built, searched for the last verified configuration, given a
 * written time and placed in a folder. Each test walks a table of cases, and a failed check prints
 * which case it was where the table has a name or value for it. The entries come straight from the
 * builder functions and stay in memory, so the search test feeds plain vectors to
 * last_verified_config. The tests share two constants and need no order among themselves. The path
 * test alone changes process state, the environment, and puts it back at its end.
 */
#include "core/journal/journal.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlan {
namespace {

using json::Json;

// Passed to every builder here, and compared whole with the origin each entry carries.
const Origin kBench{"tech", "bench-1", "orlanctl", "1.0.0"};
const ModuleIdentity kPump{"AR88S", "00:00:01:23:45:67", "2.14", "Pump 2"};

TEST(JournalEntries, EachOperationsResultAndDetails) {
  Change rename;
  rename.field = ChangeField::Name;
  rename.from = std::string("A");
  rename.to = std::string("B");
  const std::vector<Change> plan = {rename};
  // The digest has 64 characters, the length of a SHA-256 in hex.
  const FlashFacts facts{"fw.hex", std::string(64, 'a'), 12, "backup AR88S 2027-01-04 09-00"};
  struct Case {
    Entry entry;
    std::string operation;
    std::string result;
    Json details;
  };
  // An error turns the result into "failed" and adds an "error" key; without one the key is
  // absent. Two cases stand out: "flash_cancelled" gives "cancelled", and a replace with an error
  // gives "failed" though its own result text is empty. Empty lists stay as empty arrays and a
  // missing backup as null, so those keys are present either way.
  const std::vector<Case> cases = {
      {connect_entry(kBench, "/dev/ttyUSB0", kPump), "connect", "identified", Json::object()},
      {connect_entry(kBench, "/dev/ttyUSB0", {}), "connect", "no_identity", Json::object()},
      {connect_failed_entry(kBench, "/dev/ttyUSB0", "could_not_open"),
       "connect",
       "failed",
       {{"error", "could_not_open"}}},
      {write_entry(kBench, "p", kPump, plan, {"name"}),
       "write",
       "sent",
       {{"changes", to_json(plan)}, {"written", {"name"}}}},
      {write_entry(kBench, "p", kPump, plan, {}, "write_failed"),
       "write",
       "failed",
       {{"changes", to_json(plan)}, {"written", Json::array()}, {"error", "write_failed"}}},
      // the whole configuration wanted, as a stored configuration file holds it
      {write_entry(kBench, "p", kPump, plan, {"name"}, std::nullopt, StoredConfig{}),
       "write",
       "sent",
       {{"changes", to_json(plan)}, {"written", {"name"}}, {"wanted", to_json(StoredConfig{})}}},
      {replace_entry(kBench, "p", kPump, "00:00:01:23:45:00", "verified"),
       "replace",
       "verified",
       {{"old_serial", "00:00:01:23:45:00"}, {"new_serial", kPump.serial}}},
      {replace_entry(kBench, "p", kPump, "00:00:01:23:45:00", "", "write_failed"),
       "replace",
       "failed",
       {{"old_serial", "00:00:01:23:45:00"},
        {"new_serial", kPump.serial},
        {"error", "write_failed"}}},
      {check_entry(kBench, "p", kPump, CheckOutcome::Differs, plan),
       "check",
       "differs",
       {{"differences", to_json(plan)}}},
      {check_entry(kBench, "p", kPump, CheckOutcome::NotAnswered),
       "check",
       "not_answered",
       {{"differences", Json::array()}}},
      {flash_entry(kBench, "p", kPump, facts),
       "flash",
       "flashed",
       {{"file", "fw.hex"},
        {"sha256", facts.sha256},
        {"records", 12},
        {"backup", "backup AR88S 2027-01-04 09-00"}}},
      {flash_entry(kBench, "p", kPump, {"fw.hex", "", 3, std::nullopt}, "flash_cancelled"),
       "flash",
       "cancelled",
       {{"file", "fw.hex"},
        {"sha256", ""},
        {"records", 3},
        {"backup", nullptr},
        {"error", "flash_cancelled"}}},
      {flash_entry(kBench, "p", kPump, facts, "no_bootloader"),
       "flash",
       "failed",
       {{"file", "fw.hex"},
        {"sha256", facts.sha256},
        {"records", 12},
        {"backup", "backup AR88S 2027-01-04 09-00"},
        {"error", "no_bootloader"}}},
      {restore_entry(kBench, "p", kPump, "backup X", plan),
       "restore",
       "sent",
       {{"backup", "backup X"}, {"changes", to_json(plan)}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.entry.operation, c.operation);
    EXPECT_EQ(c.entry.result, c.result) << c.operation;
    // Compared as text, so a key that is missing, extra or null instead of an empty array counts
    // as a difference.
    EXPECT_EQ(json::to_text(c.entry.details), json::to_text(c.details)) << c.operation;
    EXPECT_EQ(c.entry.origin, kBench);
    // The builders take no time, so only a lower bound can be checked. The bound falls in November
    // 2023 in milliseconds; a stamp in seconds, about a thousand times smaller, would fail.
    EXPECT_GT(c.entry.at_ms, 1'700'000'000'000) << "stamped with the time now";
  }
}

// A module's entries as the journal gives them, newest first, and the
// configuration it was last verified to hold.
TEST(JournalEntries, TheLastVerifiedConfigurationIsTheWantedOneOfTheNewestVerifiedWrite) {
  StoredConfig first;
  first.module_name = "First";
  StoredConfig second;
  second.module_name = "Second";
  // An empty error means the write succeeded and is passed on as nullopt. The configuration comes
  // first here but last in write_entry, and nullopt stands for a write recorded without one.
  const auto write = [](std::optional<StoredConfig> wanted, std::string_view error = {}) {
    return write_entry(kBench, "p", kPump, {}, {"name"},
                       error.empty() ? std::nullopt : std::optional(error), std::move(wanted));
  };
  const auto check = [](CheckOutcome outcome) { return check_entry(kBench, "p", kPump, outcome); };
  const Entry connect = connect_entry(kBench, "p", kPump);
  const Entry restore = restore_entry(kBench, "p", kPump, "backup X", {});
  struct Case {
    std::string what;
    std::vector<Entry> newest_first;
    // Either the module name of the configuration to be found or the reason none is.
    std::expected<std::string, NoVerifiedConfig> name;
  };
  // In these lists a check stands before the write it checked. In the "differs" case the search
  // passes over the check of "Second" and ends at "First". Once a verified check is met, the write
  // or restore behind it decides: if that holds no configuration the answer is NotRecorded, not an
  // older verified one.
  const std::vector<Case> cases = {
      {"no entries", {}, std::unexpected(NoVerifiedConfig::UnknownModule)},
      {"only read", {connect}, std::unexpected(NoVerifiedConfig::NoVerifiedWrite)},
      {"verified", {check(CheckOutcome::Verified), write(first), connect}, "First"},
      {"a newer write that differs leaves the older verified one",
       {check(CheckOutcome::Differs), write(second), check(CheckOutcome::Verified), write(first)},
       "First"},
      {"the newest verified one wins",
       {check(CheckOutcome::Verified), write(second), check(CheckOutcome::Verified), write(first)},
       "Second"},
      {"a write that was not answered, or failed, is not verified",
       {write(second, "write_failed"), check(CheckOutcome::NotAnswered), write(second)},
       std::unexpected(NoVerifiedConfig::NoVerifiedWrite)},
      {"a verified check of a write recorded without its configuration",
       {check(CheckOutcome::Verified), write(std::nullopt), check(CheckOutcome::Verified),
        write(first)},
       std::unexpected(NoVerifiedConfig::NotRecorded)},
      {"a verified restore: its configuration is not in the journal",
       {check(CheckOutcome::Verified), restore, check(CheckOutcome::Verified), write(first)},
       std::unexpected(NoVerifiedConfig::NotRecorded)},
  };
  for (const Case& c : cases) {
    const auto found = last_verified_config(c.newest_first);
    // Must be an ASSERT: the lines below read the value or the error of both sides, which is valid
    // only when both hold the same kind.
    ASSERT_EQ(found.has_value(), c.name.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->config.module_name, *c.name) << c.what;
      // The entry returned with the configuration is the write itself, not the check that verified
      // it.
      EXPECT_EQ(found->write.operation, "write") << c.what;
    } else {
      EXPECT_EQ(found.error(), c.name.error()) << c.what;
    }
  }
}

TEST(JournalEntries, TimesAreWrittenInUtc) {
  struct Case {
    std::int64_t at_ms;
    std::string text;
  };
  // The last case needs rounding down: -1 ms is 999 ms into the second before 1970, while division
  // toward zero would give second 0 and a negative remainder.
  const std::vector<Case> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1'798'961'599'123, "2027-01-03T07:33:19.123Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(iso_utc(c.at_ms), c.text) << c.at_ms;
}

TEST(JournalEntries, TheJournalLivesInTheDataFolder) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Copied into strings because setenv and unsetenv may invalidate the pointers getenv returned.
  const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  const std::optional<std::string> saved_home =
      home ? std::optional<std::string>(home) : std::nullopt;
  struct Case {
    // A null pointer means the variable is unset for the case.
    const char* xdg;
    const char* home;
    std::optional<std::string> path;
  };
  // An absolute XDG_DATA_HOME wins over HOME, a relative one counts as unset, and with neither
  // variable there is no path.
  const std::vector<Case> cases = {
      {"/data", "/home/t", "/data/net.orlan.config/journal.sqlite3"},
      {nullptr, "/home/t", "/home/t/.local/share/net.orlan.config/journal.sqlite3"},
      {"relative", "/home/t", "/home/t/.local/share/net.orlan.config/journal.sqlite3"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both variables are set or removed for every case, so nothing carries over from the case
    // before.
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    const auto path = default_journal_path();
    EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path);
  }
  // Reached even after a mismatch, since the loop uses EXPECT and goes on. A variable that was
  // unset at the start is removed again, not left empty.
  saved_xdg ? ::setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  saved_home ? ::setenv("HOME", saved_home->c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace orlan
