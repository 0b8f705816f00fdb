#pragma once
// The journal in one SQLite file on this computer. WAL mode and a busy
// timeout let the window and several orlanctl processes write at once. The
// file is opened on first use; when that fails (a read-only folder, a damaged
// file, a lock held too long), each call says so and the next one tries
// again, so a journal that comes back is used again.
//
// The queries are plain SQL that PostgreSQL runs as well (bound parameters,
// no SQLite-only syntax); only the connection set-up (PRAGMAs) and the schema
// bookkeeping (user_version) are SQLite's.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "core/journal/journal.hpp"

struct sqlite3;

namespace orlan {

struct SqliteJournalOptions {
  // How long a write waits for another writer before it gives up (Locked).
  std::chrono::milliseconds busy_timeout{2000};
};

class SqliteJournal final : public Journal {
 public:
  explicit SqliteJournal(std::filesystem::path path, SqliteJournalOptions options = {});
  ~SqliteJournal() override;

  std::expected<void, JournalError> record(const Entry& entry) override;
  std::expected<std::vector<Entry>, JournalError> entries(const JournalFilter& filter) override;
  std::expected<std::vector<ModuleSeen>, JournalError> modules() override;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  using Db = std::unique_ptr<sqlite3, Close>;

  // The open connection, opened and brought to the current schema first when
  // needed. Called with mutex_ held.
  std::expected<sqlite3*, JournalError> db();
  JournalError fault(int code, std::string_view detail) const;

  const std::filesystem::path path_;
  const SqliteJournalOptions options_;
  std::mutex mutex_;
  Db db_;  // guarded by mutex_
};

// The schema, one step per version: step i takes version i to i + 1. A
// release that changes the schema adds a step; none is ever edited.
std::span<const std::string_view> journal_schema_steps();
inline constexpr int kJournalSchemaVersion = 2;

}  // namespace orlan
