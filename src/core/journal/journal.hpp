#pragma once
// The service journal: one entry for every operation on a module (a connect
// with the identity read, a write with what it sent, the check after it, a
// flash, a restore), by whichever front end did it, with who, where and when.
//
// `Journal` is the one door to the store. The front ends build entries with
// the functions below, so the window and orlanctl record the same facts in the
// same shape, and hand them to `record`. A store that fails never stops the
// operation: `record` answers with a JournalError, which the front end words
// ("the journal entry could not be stored: ...") and goes on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/strict_json.hpp"
#include "core/configs/changes.hpp"
#include "core/configs/stored_config.hpp"

namespace orlan {

// ---- what an entry holds --------------------------------------------------------

// The words of `Entry::operation`.
namespace journal_op {
inline constexpr std::string_view connect = "connect";
inline constexpr std::string_view write = "write";
inline constexpr std::string_view check = "check";
inline constexpr std::string_view flash = "flash";
inline constexpr std::string_view restore = "restore";
inline constexpr std::string_view replace = "replace";
}  // namespace journal_op

// The module as it introduced itself; what it did not report is empty.
struct ModuleIdentity {
  std::string model;     // with its suffix: "AR88S"
  std::string serial;    // "00:00:01:23:45:67"
  std::string firmware;  // "2.14"
  std::string name;
  friend bool operator==(const ModuleIdentity&, const ModuleIdentity&) = default;
};

// Who did it, where, with what.
struct Origin {
  std::string user;  // the login's user name
  std::string host;
  std::string tool;  // "orlanctl", "orlan-config"
  std::string tool_version;
  friend bool operator==(const Origin&, const Origin&) = default;
};

struct Entry {
  std::string id;          // unique across every computer; record() makes one when empty
  std::int64_t at_ms = 0;  // milliseconds since 1970-01-01 UTC
  Origin origin;
  std::string port;
  ModuleIdentity module;
  std::string operation;  // a journal_op word
  std::string result;     // one word: "identified", "sent", "verified", "flashed", "failed", ...
  json::Json details = json::Json::object();  // what the operation's kind says; see below
  friend bool operator==(const Entry&, const Entry&) = default;
};

// ---- the entries, as the front ends make them ------------------------------------
// Each takes the time now. `error` is the wire code of a failure.

// Result "identified", or "no_identity" when the port opened but the module
// did not say who it is.
Entry connect_entry(const Origin& origin, std::string port, ModuleIdentity module);
// Result "failed", details {"error"}: the port did not open.
Entry connect_failed_entry(const Origin& origin, std::string port, std::string_view error);

// Details {"changes": the plan (to_json of plan_write's list), "written":
// ["name", "watchdog", "channels 1, 6"]}, "error" on a failure, and "wanted"
// (the whole configuration the write was to leave on the module, as a stored
// configuration file holds it) when given. Result "sent", or "failed" with
// what went before it written.
Entry write_entry(const Origin& origin, std::string port, ModuleIdentity module,
                  const std::vector<Change>& plan, const std::vector<std::string>& written,
                  std::optional<std::string_view> error = std::nullopt,
                  const std::optional<StoredConfig>& wanted = std::nullopt);

// The `written` word of a channel write: "channel 3", "channels 1, 6"
// (the channels' indices).
std::string channels_written(const std::vector<std::size_t>& indices);

enum class CheckOutcome { Verified, Differs, NotAnswered };
std::string_view json_name(CheckOutcome outcome);
// The check after a write or a restore. Result the outcome's word; details
// {"differences": sent → reported, as to_json of Change}.
Entry check_entry(const Origin& origin, std::string port, ModuleIdentity module,
                  CheckOutcome outcome, const std::vector<Change>& differences = {});

struct FlashFacts {
  std::string file_name;  // the name only, no folder
  std::string sha256;     // of the file's bytes, lower-case hex
  std::size_t records = 0;
  std::optional<std::string> backup;  // the stored configuration made first
};
// Result "flashed", "cancelled" (error flash_cancelled) or "failed"; details
// {"file", "sha256", "records", "backup" (null: none), "error"?}.
Entry flash_entry(const Origin& origin, std::string port, ModuleIdentity module,
                  const FlashFacts& facts, std::optional<std::string_view> error = std::nullopt);

// A backup written back after a flash. Details {"backup", "changes"}; result
// as a write's.
Entry restore_entry(const Origin& origin, std::string port, ModuleIdentity module,
                    std::string_view backup, const std::vector<Change>& plan,
                    std::optional<std::string_view> error = std::nullopt);

// A module that takes the place of another: `module` is the new one, which
// was given the old one's last verified configuration. Result the outcome of
// the check after that write ("verified", "differs", "not_answered"), or
// "failed" with "error"; details {"old_serial", "new_serial"}.
Entry replace_entry(const Origin& origin, std::string port, ModuleIdentity module,
                    std::string_view old_serial, std::string_view result,
                    std::optional<std::string_view> error = std::nullopt);

// ---- what the journal says of a module ---------------------------------------

// The configuration a module was last verified to hold: the wanted
// configuration of the newest write whose check was verified.
struct VerifiedConfig {
  Entry write;  // the write entry it comes from
  StoredConfig config;
};

enum class NoVerifiedConfig {
  UnknownModule,    // no entry names the serial
  NoVerifiedWrite,  // entries, but no write followed by a verified check
  NotRecorded,      // the newest verified write was recorded without its configuration
};

// Looks through one module's entries, newest first (as Journal::entries
// gives them for its serial). The write a check belongs to is the newest
// write or restore before it.
std::expected<VerifiedConfig, NoVerifiedConfig> last_verified_config(
    const std::vector<Entry>& newest_first);

// {"id", "time" (ISO 8601 UTC), "user", "host", "tool", "version", "port",
// "module": {"model", "serial", "firmware", "name"}, "operation", "result",
// "details"}
json::Json to_json(const Entry& entry);

// "2027-01-04T08:33:19.123Z"
std::string iso_utc(std::int64_t at_ms);
std::int64_t now_ms();

// ---- the store ----------------------------------------------------------------

enum class JournalFault {
  NoDataDir,   // no folder to keep it in (no HOME)
  CannotOpen,  // the file or its folder cannot be made or opened
  ReadOnly,    // the folder or the file does not take writes
  Locked,      // another program holds it longer than the busy timeout
  Corrupt,     // the file is not a journal database (or a damaged one)
  TooNew,      // written by a later version, whose schema this one does not know
  Full,        // the disk is full
  Failed,      // anything else the database reports
};
std::string_view json_name(JournalFault fault);

// Wire code journal_unavailable, values {path, reason, detail}.
struct JournalError {
  std::filesystem::path path;
  JournalFault reason = JournalFault::Failed;
  std::string detail;  // the database's or the system's own words
  friend bool operator==(const JournalError&, const JournalError&) = default;
};
inline constexpr std::string_view kJournalUnavailable = "journal_unavailable";
// {"code": "journal_unavailable", "message", "values": {"path", "reason", "detail"}}
json::Json to_json(const JournalError& error);
// "the journal PATH is locked by another program (database is locked)"
std::string journal_error_text(const JournalError& error);

struct JournalFilter {
  std::optional<std::string> serial = std::nullopt;
  std::optional<std::int64_t> since_ms = std::nullopt;  // at or after
  std::optional<std::size_t> limit = std::nullopt;
};

// A module the journal knows, as last seen.
struct ModuleSeen {
  ModuleIdentity module;
  std::int64_t last_ms = 0;
  std::size_t entries = 0;
  // The newest entry's: where it was and what became of it.
  std::string port;
  std::string operation;
  std::string result;
  friend bool operator==(const ModuleSeen&, const ModuleSeen&) = default;
};
// {"module", "last" (ISO 8601 UTC), "entries", "port", "operation", "result"}
json::Json to_json(const ModuleSeen& seen);

class Journal {
 public:
  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  virtual ~Journal() = default;

  // Stores one entry. Safe to call from any thread, and from several
  // processes on one store.
  virtual std::expected<void, JournalError> record(const Entry& entry) = 0;
  // Newest first.
  virtual std::expected<std::vector<Entry>, JournalError> entries(const JournalFilter& filter) = 0;
  // Every module with a serial number, the one seen last first.
  virtual std::expected<std::vector<ModuleSeen>, JournalError> modules() = 0;
};

// A journal that cannot be had (no folder for it): every call gives its
// error.
class UnavailableJournal final : public Journal {
 public:
  explicit UnavailableJournal(JournalError error) : error_(std::move(error)) {}
  std::expected<void, JournalError> record(const Entry&) override {
    return std::unexpected(error_);
  }
  std::expected<std::vector<Entry>, JournalError> entries(const JournalFilter&) override {
    return std::unexpected(error_);
  }
  std::expected<std::vector<ModuleSeen>, JournalError> modules() override {
    return std::unexpected(error_);
  }

 private:
  JournalError error_;
};

// $XDG_DATA_HOME/net.orlan.config/journal.sqlite3, or under ~/.local/share.
std::expected<std::filesystem::path, std::string> default_journal_path();

// This process's user and host, with `tool` and the program's version.
Origin this_origin(std::string_view tool);

// ---- a module that takes the place of another ---------------------------------

// Why the module `now` may not take the place of the module `was`: it is that
// module itself, or of another model (the model with its suffix must match).
enum class ReplaceRefusal { SameModule, OtherModel };
std::optional<ReplaceRefusal> replace_refusal(const ModuleIdentity& now, const ModuleIdentity& was);

// Whether the journal knows nothing of a module but its connects: nothing was
// ever written to it, so it may be a replacement.
bool new_to_journal(const std::vector<Entry>& newest_first);

// A module a new one may replace: as last seen, with the configuration it was
// last verified to hold.
struct ReplaceCandidate {
  ModuleSeen seen;
  VerifiedConfig verified;
};

// {"module", "last", "port", ... as to_json(ModuleSeen); "config": the stored
// configuration; "verified": {"time", "user", "host"} of its write}
json::Json to_json(const ReplaceCandidate& candidate);

// The modules `module` may replace, seen last first: every module of its model
// but itself that the journal has a last verified configuration of. Nothing
// when the journal knows more of `module` than its connects, or does not know
// its serial number or model.
std::expected<std::vector<ReplaceCandidate>, JournalError> replace_candidates(
    Journal& journal, const ModuleIdentity& module);

}  // namespace orlan
