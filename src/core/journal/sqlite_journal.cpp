#include "core/journal/sqlite_journal.hpp"

#include <sqlite3.h>

#include <array>
#include <climits>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace orlan {
namespace {

using json::Json;

constexpr std::array<std::string_view, kJournalSchemaVersion> kSteps = {
    // 1: the entries. The id is made by the writer (random, 128 bits), so
    // entries from many computers can later be gathered in one place without
    // renumbering.
    "CREATE TABLE entries ("
    " id TEXT PRIMARY KEY,"
    " at_ms BIGINT NOT NULL,"
    " user_name TEXT NOT NULL,"
    " host TEXT NOT NULL,"
    " tool TEXT NOT NULL,"
    " tool_version TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " model TEXT NOT NULL,"
    " serial TEXT NOT NULL,"
    " firmware TEXT NOT NULL,"
    " module_name TEXT NOT NULL,"
    " operation TEXT NOT NULL,"
    " result TEXT NOT NULL,"
    " details TEXT NOT NULL)",
    // 2: a module's history, and the newest entries, without a full scan.
    "CREATE INDEX entries_by_serial ON entries (serial, at_ms, id);"
    "CREATE INDEX entries_by_time ON entries (at_ms, id)",
};

constexpr std::string_view kColumns =
    "id, at_ms, user_name, host, tool, tool_version, port, model, serial, firmware, "
    "module_name, operation, result, details";

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* made = nullptr;
    code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &made, nullptr);
    stmt_.reset(made);
  }
  int code() const { return code_; }
  sqlite3_stmt* get() const { return stmt_.get(); }

  void bind(int index, std::string_view text) {
    if (code_ == SQLITE_OK) {
      code_ = sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT);
    }
  }
  void bind(int index, std::int64_t value) {
    if (code_ == SQLITE_OK) code_ = sqlite3_bind_int64(stmt_.get(), index, value);
  }
  // SQLITE_ROW or SQLITE_DONE, else the failure.
  int step() {
    if (code_ != SQLITE_OK && code_ != SQLITE_ROW) return code_;
    code_ = sqlite3_step(stmt_.get());
    return code_;
  }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(stmt_.get(), column);
    if (bytes == nullptr) return "";
    return {reinterpret_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))};
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  int code_ = SQLITE_MISUSE;
};

// 32 hex digits from the system's random source, drawn anew for each entry:
// a generator seeded once would hand a forked child the same ids as its
// parent.
std::string new_id() {
  std::random_device device;
  const auto word = [&] { return (std::uint64_t{device()} << 32) | device(); };
  return fmt::format("{:016x}{:016x}", word(), word());
}

JournalFault fault_of(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return JournalFault::Locked;
    case SQLITE_READONLY:
    case SQLITE_PERM: return JournalFault::ReadOnly;
    case SQLITE_CANTOPEN: return JournalFault::CannotOpen;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return JournalFault::Corrupt;
    case SQLITE_FULL: return JournalFault::Full;
    default: return JournalFault::Failed;
  }
}

Json details_of(const std::string& text) {
  auto parsed = json::parse(text);
  return parsed ? std::move(*parsed) : Json(text);
}

Entry entry_of(const Statement& row) {
  Entry entry;
  entry.id = row.text(0);
  entry.at_ms = row.integer(1);
  entry.origin = {row.text(2), row.text(3), row.text(4), row.text(5)};
  entry.port = row.text(6);
  entry.module = {row.text(7), row.text(8), row.text(9), row.text(10)};
  entry.operation = row.text(11);
  entry.result = row.text(12);
  entry.details = details_of(row.text(13));
  return entry;
}

}  // namespace

std::span<const std::string_view> journal_schema_steps() { return kSteps; }

void SqliteJournal::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SqliteJournal::SqliteJournal(std::filesystem::path path, SqliteJournalOptions options)
    : path_(std::move(path)), options_(options) {}

SqliteJournal::~SqliteJournal() = default;

JournalError SqliteJournal::fault(int code, std::string_view detail) const {
  return {path_, fault_of(code), std::string(detail)};
}

std::expected<sqlite3*, JournalError> SqliteJournal::db() {
  if (db_) return db_.get();
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) {
    const bool read_only =
        ec == std::errc::read_only_file_system || ec == std::errc::permission_denied;
    return std::unexpected(JournalError{
        path_, read_only ? JournalFault::ReadOnly : JournalFault::CannotOpen, ec.message()});
  }
  sqlite3* opened = nullptr;
  const int rc =
      sqlite3_open_v2(path_.c_str(), &opened,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(opened);
  if (rc != SQLITE_OK) {
    return std::unexpected(fault(rc, db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(
      db.get(), static_cast<int>(std::min<std::int64_t>(options_.busy_timeout.count(), INT_MAX)));
  const auto failed = [&](int code) {
    return std::unexpected(fault(code, sqlite3_errmsg(db.get())));
  };
  const auto exec = [&](std::string_view sql) {
    return sqlite3_exec(db.get(), std::string(sql).c_str(), nullptr, nullptr, nullptr);
  };
  // Several processes on one file: WAL lets readers go on beside a writer,
  // and NORMAL syncing is safe with it (a crash loses at most the last entry).
  // The mode is kept in the file, so only the first opening changes it. When
  // two programs open a new file at once, the change can be refused as busy
  // without the busy handler being asked (it needs the file to itself): it is
  // tried again until the busy timeout has passed.
  const auto deadline = std::chrono::steady_clock::now() + options_.busy_timeout;
  for (;;) {
    const int code = exec("PRAGMA journal_mode=WAL");
    if (code == SQLITE_OK) break;
    if ((code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
      return failed(code);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (int code = exec("PRAGMA synchronous=NORMAL"); code != SQLITE_OK) return failed(code);

  const auto version = [&]() -> std::expected<int, int> {
    Statement read(db.get(), "PRAGMA user_version");
    if (int code = read.step(); code != SQLITE_ROW) return std::unexpected(code);
    return static_cast<int>(read.integer(0));
  };
  auto found = version();
  if (!found) return failed(found.error());
  if (*found != kJournalSchemaVersion) {
    // Another process may be doing the same: the write lock comes first, and
    // the version is read again under it.
    if (int code = exec("BEGIN IMMEDIATE"); code != SQLITE_OK) return failed(code);
    const auto rollback = [&](int code) {
      const std::string detail = sqlite3_errmsg(db.get());
      exec("ROLLBACK");
      return std::unexpected(fault(code, detail));
    };
    found = version();
    if (!found) return rollback(found.error());
    if (*found > kJournalSchemaVersion) {
      exec("ROLLBACK");
      return std::unexpected(JournalError{
          path_, JournalFault::TooNew,
          fmt::format("schema {}, this program knows up to {}", *found, kJournalSchemaVersion)});
    }
    for (int step = std::max(*found, 0); step < kJournalSchemaVersion; ++step) {
      if (int code = exec(kSteps.at(static_cast<std::size_t>(step))); code != SQLITE_OK) {
        return rollback(code);
      }
    }
    // PRAGMA takes no bound parameter; the number is the program's own.
    if (int code = exec(fmt::format("PRAGMA user_version = {}", kJournalSchemaVersion));
        code != SQLITE_OK) {
      return rollback(code);
    }
    if (int code = exec("COMMIT"); code != SQLITE_OK) return rollback(code);
  }
  db_ = std::move(db);
  return db_.get();
}

std::expected<void, JournalError> SqliteJournal::record(const Entry& entry) {
  std::lock_guard lock(mutex_);
  auto db = this->db();
  if (!db) return std::unexpected(db.error());
  Statement insert(*db, fmt::format("INSERT INTO entries ({}) VALUES "
                                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                    kColumns));
  insert.bind(1, entry.id.empty() ? new_id() : entry.id);
  insert.bind(2, entry.at_ms);
  int column = 3;
  for (const std::string* text :
       {&entry.origin.user, &entry.origin.host, &entry.origin.tool, &entry.origin.tool_version,
        &entry.port, &entry.module.model, &entry.module.serial, &entry.module.firmware,
        &entry.module.name, &entry.operation, &entry.result}) {
    insert.bind(column++, *text);
  }
  insert.bind(column, json::to_text(entry.details));
  if (int code = insert.step(); code != SQLITE_DONE) {
    return std::unexpected(fault(code, sqlite3_errmsg(*db)));
  }
  return {};
}

std::expected<std::vector<Entry>, JournalError> SqliteJournal::entries(
    const JournalFilter& filter) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return std::vector<Entry>{};  // nothing recorded yet
  auto db = this->db();
  if (!db) return std::unexpected(db.error());
  // Only fixed pieces go into the text; every value is bound.
  std::string sql = fmt::format("SELECT {} FROM entries WHERE 1 = 1", kColumns);
  if (filter.serial) sql += " AND serial = ?";
  if (filter.since_ms) sql += " AND at_ms >= ?";
  sql += " ORDER BY at_ms DESC, id DESC";
  if (filter.limit) sql += " LIMIT ?";
  Statement select(*db, sql);
  int index = 1;
  if (filter.serial) select.bind(index++, *filter.serial);
  if (filter.since_ms) select.bind(index++, *filter.since_ms);
  if (filter.limit) {
    select.bind(index, static_cast<std::int64_t>(std::min<std::size_t>(*filter.limit, INT64_MAX)));
  }
  std::vector<Entry> found;
  int code = SQLITE_OK;
  while ((code = select.step()) == SQLITE_ROW) found.push_back(entry_of(select));
  if (code != SQLITE_DONE) return std::unexpected(fault(code, sqlite3_errmsg(*db)));
  return found;
}

std::expected<std::vector<ModuleSeen>, JournalError> SqliteJournal::modules() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return std::vector<ModuleSeen>{};
  auto db = this->db();
  if (!db) return std::unexpected(db.error());
  // Each serial's newest entry names it as it was last seen.
  Statement select(*db,
                   "SELECT e.serial, e.model, e.firmware, e.module_name, e.at_ms, seen.count,"
                   " e.port, e.operation, e.result"
                   " FROM entries e JOIN"
                   " (SELECT serial, MAX(at_ms) AS last_ms, COUNT(*) AS count FROM entries"
                   "  WHERE serial <> '' GROUP BY serial) seen"
                   " ON e.serial = seen.serial AND e.at_ms = seen.last_ms"
                   " ORDER BY e.at_ms DESC, e.serial, e.id DESC");
  std::vector<ModuleSeen> found;
  int code = SQLITE_OK;
  while ((code = select.step()) == SQLITE_ROW) {
    std::string serial = select.text(0);
    // Two entries of one module in the same millisecond: the first one counts.
    if (!found.empty() && found.back().module.serial == serial) continue;
    found.push_back({{select.text(1), std::move(serial), select.text(2), select.text(3)},
                     select.integer(4),
                     static_cast<std::size_t>(select.integer(5)),
                     select.text(6),
                     select.text(7),
                     select.text(8)});
  }
  if (code != SQLITE_DONE) return std::unexpected(fault(code, sqlite3_errmsg(*db)));
  return found;
}

}  // namespace orlan
