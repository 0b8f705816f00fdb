/*
 * Runs SqliteJournal against real database files in a temporary folder and checks what it stores,
 * lists and refuses. Entries go in through record() and come back through entries() and modules(),
 * while a separate plain SQLite connection looks at the file, locks it or changes its schema
 * version behind the journal's back. The later tests set up a file or folder the journal cannot
 * use and expect a JournalFault that names the reason, with what was there left alone. Two tests
 * write from several connections at once, first in threads and then in processes.
 */
#include "core/journal/sqlite_journal.hpp"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;
using json::Json;

const Origin kBench{"tech", "bench-1", "orlanctl", "1.0.0"};
const ModuleIdentity kPump{"AR88S", "00:00:01:23:45:67", "2.14", "Pump 2"};
const ModuleIdentity kFan{"R8IO", "00:00:00:00:00:09", "1.2", "Fan"};

// The id and the details keep their defaults here. A test that needs to know the id sets it before
// recording.
Entry entry_at(std::int64_t at_ms, const ModuleIdentity& module, std::string_view operation,
               std::string_view result) {
  Entry entry;
  entry.at_ms = at_ms;
  entry.origin = kBench;
  entry.port = "/dev/ttyUSB0";
  entry.module = module;
  entry.operation = operation;
  entry.result = result;
  return entry;
}

// A second connection to the same file, as another program would hold it.
class RawDb {
 public:
  // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
  // SQLite usually hands out a handle even when opening fails, so db_ takes it either way and
  // closes it.
  explicit RawDb(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    db_.reset(db);
  }
  // Hands the SQLite result code back, so that each test decides which code it expects.
  int exec(const std::string& sql) {
    return sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
  }
  // Gives the first column of the first row, or -1 when the query yields no row.
  std::int64_t number(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::int64_t value = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      // The text belongs to the statement and is gone once that is finalized, so it is copied into
      // the string first. The column must not be NULL.
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return value;
  }

 private:
  struct Close {
    // sqlite3_close refuses to close while a statement is still open, which is why number() and
    // text() finalize theirs before they return.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

class SqliteJournalTest : public ::testing::Test {
 protected:
  // Declared before path, which is built from it: members are initialised in the order of their
  // declaration.
  test::TempDir dir;
  // Neither folder between the temporary one and the file exists at the start, so the journal has
  // to make them on its first write. Tests that put a file there themselves create the folders
  // first.
  const std::filesystem::path path = dir / "data" / "net.orlan.config" / "journal.sqlite3";
};

TEST_F(SqliteJournalTest, KeepsEveryFieldAndListsNewestFirst) {
  SqliteJournal journal(path);
  Entry write = entry_at(2'000, kPump, journal_op::write, "sent");
  write.id = "fixed-id";
  // The nested JSON and the letter outside ASCII show that the details survive being stored as
  // text and parsed again.
  write.details = {{"changes", Json::array({{{"field", "name"}, {"from", "A"}, {"to", "Ö"}}})},
                   {"written", {"name"}}};
  ASSERT_TRUE(journal.record(entry_at(1'000, kPump, journal_op::connect, "identified")));
  ASSERT_TRUE(journal.record(write));
  ASSERT_TRUE(journal.record(entry_at(3'000, kFan, journal_op::connect, "identified")));

  auto all = journal.entries({});
  ASSERT_TRUE(all.has_value()) << journal_error_text(all.error());
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].module, kFan);
  EXPECT_EQ((*all)[1], write) << "read back as stored, the details' JSON too";
  EXPECT_EQ((*all)[2].operation, "connect");
  EXPECT_EQ((*all)[2].id.size(), 32u) << "an id is made when none is given";

  struct Case {
    JournalFilter filter;
    std::vector<std::int64_t> times;
  };
  // The lower time bound is inclusive: 2'000 keeps the entry of that very time, while 1'001 drops
  // the one at 1'000. A limit of 1 keeps the newest. The last serial would match all three entries
  // if it were pasted into the SQL, but as a bound value it matches none.
  const std::vector<Case> cases = {
      {{.serial = kPump.serial}, {2'000, 1'000}},
      {{.serial = "00:00:00:00:00:00"}, {}},
      {{.since_ms = 2'000}, {3'000, 2'000}},
      {{.serial = kPump.serial, .since_ms = 1'001}, {2'000}},
      {{.limit = 1}, {3'000}},
      {{.serial = "' OR 1 = 1 --"}, {}},
  };
  for (const auto& c : cases) {
    auto found = journal.entries(c.filter);
    ASSERT_TRUE(found.has_value());
    std::vector<std::int64_t> times;
    for (const auto& e : *found) times.push_back(e.at_ms);
    EXPECT_EQ(times, c.times) << c.filter.serial.value_or("-") << " "
                              << c.filter.since_ms.value_or(-1);
  }

  auto modules = journal.modules();
  ASSERT_TRUE(modules.has_value());
  // One row for each module, the latest seen first, with the time of its last entry, its number of
  // entries, and the port, operation and result of that last entry. The pump has two entries, and
  // the write at 2'000 is the later one.
  EXPECT_EQ(*modules,
            (std::vector<ModuleSeen>{{kFan, 3'000, 1, "/dev/ttyUSB0", "connect", "identified"},
                                     {kPump, 2'000, 2, "/dev/ttyUSB0", "write", "sent"}}));
}

TEST_F(SqliteJournalTest, ReadingAJournalNeverWrittenFindsNothingAndMakesNoFile) {
  SqliteJournal journal(path);
  // Comparing with a plain vector also checks for success, since a result that holds an error
  // equals no value.
  EXPECT_EQ(journal.entries({}), std::vector<Entry>{});
  EXPECT_EQ(journal.modules(), std::vector<ModuleSeen>{});
  // Listing must not leave an empty database behind as a side effect.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SqliteJournalTest, TwoThreadsWriteAtOnceAndNothingIsLost) {
  constexpr int kEach = 200;
  // Each thread gets a vector of its own for the outcomes. Sharing one would be a data race, as
  // vector<bool> packs several results into one byte.
  const auto writer = [&](std::string_view tool, std::vector<bool>& stored) {
    SqliteJournal journal(path);  // a connection of its own, as another window would have
    for (int i = 0; i < kEach; ++i) {
      Entry entry = entry_at(i, kPump, journal_op::connect, "identified");
      entry.origin.tool = tool;
      auto r = journal.record(entry);
      // A failure is noted without leaving the loop, so the count of stored entries still covers
      // all the attempts.
      if (!r) ADD_FAILURE() << journal_error_text(r.error());
      stored.push_back(r.has_value());
    }
  };
  std::vector<bool> first;
  std::vector<bool> second;
  // std::thread copies its arguments, so std::ref is needed for the results to reach the vectors
  // out here.
  std::thread a(writer, "a", std::ref(first));
  std::thread b(writer, "b", std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(std::count(first.begin(), first.end(), true), kEach);
  EXPECT_EQ(std::count(second.begin(), second.end(), true), kEach);

  auto all = SqliteJournal(path).entries({});
  ASSERT_TRUE(all.has_value());
  std::set<std::string> ids;
  for (const auto& e : *all) ids.insert(e.id);
  // 400 different ids show that no entry is missing and that the two connections never made the
  // same id.
  EXPECT_EQ(ids.size(), 2u * kEach);
  // Asked over a fresh connection. WAL is a mode SQLite records in the database file itself, so
  // the answer does not depend on who opened it before.
  EXPECT_EQ(RawDb(path).text("PRAGMA journal_mode"), "wal") << "kept in the file";
}

TEST_F(SqliteJournalTest, TwoProcessesWriteAtOnceAndNothingIsLost) {
  constexpr int kEach = 150;
  const auto write_all = [&](std::string_view tool) {
    SqliteJournal journal(path);
    // Failures are counted and not reported through the test framework, because what the child
    // reports there would not reach the parent.
    int failed = 0;
    for (int i = 0; i < kEach; ++i) {
      Entry entry = entry_at(i, kFan, journal_op::connect, "identified");
      entry.origin.tool = tool;
      if (!journal.record(entry)) ++failed;
    }
    return failed;
  };
  // The parent has made ids before; the child must not repeat them.
  ASSERT_TRUE(SqliteJournal(path).record(entry_at(-1, kFan, journal_op::connect, "identified")));
  // The journal of the line above was a temporary and is closed by now. An open SQLite connection
  // must not be carried across a fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running destructors, so it neither removes the shared temporary
  // folder nor goes on with the remaining tests. Its exit status carries the outcome to the
  // parent.
  if (child == 0) ::_exit(write_all("child") == 0 ? 0 : 1);
  EXPECT_EQ(write_all("parent"), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child lost entries";

  auto all = SqliteJournal(path).entries({});
  ASSERT_TRUE(all.has_value());
  // 150 from each process and the one recorded before the fork make 301.
  EXPECT_EQ(all->size(), 2u * kEach + 1);
}

TEST_F(SqliteJournalTest, ALockHeldTooLongFailsTheEntryAndTheNextOneGoesIn) {
  // The short timeout bounds the wait for the lock, so the refusal comes after about 100 ms.
  SqliteJournal journal(path, {.busy_timeout = 100ms});
  ASSERT_TRUE(journal.record(entry_at(1, kPump, journal_op::connect, "identified")));

  RawDb other(path);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  ASSERT_EQ(other.exec("DELETE FROM entries"), SQLITE_OK);  // holds the write lock
  auto stored = journal.record(entry_at(2, kPump, journal_op::write, "sent"));
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().reason, JournalFault::Locked);
  EXPECT_EQ(stored.error().path, path);
  // The rollback also brings back the deleted first entry. With the one recorded next that makes
  // two, and the refused one is not among them.
  ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);

  EXPECT_TRUE(journal.record(entry_at(3, kPump, journal_op::check, "verified")));
  auto all = journal.entries({});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 2u);
}

TEST_F(SqliteJournalTest, ADamagedFileIsReportedAndLeftAsItIs) {
  std::filesystem::create_directories(path.parent_path());
  // The file must not be empty, because SQLite takes an empty file for a new database. These equal
  // bytes lack the header a database begins with.
  const std::string garbage(4096, '\x5a');
  std::ofstream(path, std::ios::binary) << garbage;

  SqliteJournal journal(path);
  auto stored = journal.record(entry_at(1, kPump, journal_op::connect, "identified"));
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().reason, JournalFault::Corrupt) << journal_error_text(stored.error());
  const auto listed = journal.entries({});
  // Reading has to report the damage as well; an empty list would look like a journal that was
  // never written.
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().reason, JournalFault::Corrupt);
  EXPECT_EQ(to_json(listed.error())["values"]["reason"], "corrupt");
  EXPECT_EQ(std::filesystem::file_size(path), garbage.size()) << "nobody's data is overwritten";
}

TEST_F(SqliteJournalTest, AReadOnlyFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  std::filesystem::create_directories(dir / "data");
  // With mode 0555 the folder can be entered and listed, but the journal's own subfolder cannot be
  // made in it.
  ASSERT_EQ(::chmod((dir / "data").c_str(), 0555), 0);
  SqliteJournal journal(path);
  auto stored = journal.record(entry_at(1, kPump, journal_op::connect, "identified"));
  ::chmod((dir / "data").c_str(), 0755);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().reason, JournalFault::ReadOnly) << journal_error_text(stored.error());
}

TEST_F(SqliteJournalTest, AFolderThatCannotBeMadeIsReported) {
  // A regular file holds the name of the first folder, so no path below it can exist. This is told
  // apart from a folder without write permission.
  std::ofstream(dir / "data") << "a file where the folder should be";
  SqliteJournal journal(path);
  auto stored = journal.record(entry_at(1, kPump, journal_op::connect, "identified"));
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().reason, JournalFault::CannotOpen) << journal_error_text(stored.error());
}

TEST_F(SqliteJournalTest, AJournalOfTheFirstSchemaIsMigratedWithItsEntries) {
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner block closes this connection before the journal opens the file.
    RawDb first(path);
    ASSERT_EQ(first.exec(std::string(journal_schema_steps()[0])), SQLITE_OK);
    // The first schema step alone, stamped as version 1, stands for a journal made before the
    // later steps existed.
    ASSERT_EQ(first.exec("PRAGMA user_version = 1"), SQLITE_OK);
    // No columns are named, so the fourteen values must follow the column order of the first step.
    ASSERT_EQ(first.exec("INSERT INTO entries VALUES ('old', 5, 'u', 'h', 'orlanctl', '0.9', "
                         "'/dev/ttyS0', 'R8IO', '00:00:00:00:00:01', '1.0', 'Old', 'connect', "
                         "'identified', '{}')"),
              SQLITE_OK);
  }
  SqliteJournal journal(path);
  ASSERT_TRUE(journal.record(entry_at(6, kPump, journal_op::connect, "identified")));
  auto old = journal.entries({.serial = "00:00:00:00:00:01"});
  ASSERT_TRUE(old.has_value());
  ASSERT_EQ(old->size(), 1u);
  EXPECT_EQ((*old)[0].module.name, "Old");
  EXPECT_EQ((*old)[0].origin.tool_version, "0.9");

  RawDb check(path);
  EXPECT_EQ(check.number("PRAGMA user_version"), kJournalSchemaVersion);
  // Both indexes must be there at the end, whichever schema step makes them.
  EXPECT_EQ(check.number("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                         "name IN ('entries_by_serial', 'entries_by_time')"),
            2);
}

TEST_F(SqliteJournalTest, AJournalOfANewerSchemaIsNotWrittenTo) {
  {
    SqliteJournal journal(path);
    ASSERT_TRUE(journal.record(entry_at(1, kPump, journal_op::connect, "identified")));
  }
  // The journal above is closed before the file is stamped with a version beyond the one this code
  // knows.
  ASSERT_EQ(RawDb(path).exec("PRAGMA user_version = 9"), SQLITE_OK);
  SqliteJournal journal(path);
  auto stored = journal.record(entry_at(2, kPump, journal_op::connect, "identified"));
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().reason, JournalFault::TooNew);
  // Only the entry from before the stamp is there; the refused one left no trace.
  EXPECT_EQ(RawDb(path).number("SELECT COUNT(*) FROM entries"), 1);
}

}  // namespace
}  // namespace orlan
