#pragma once
// The window's part of the service journal. The command bodies record what
// they do to the module through a JournalRecorder; it follows the module's
// reports on their way to the page (ObservedApp), so that every entry names
// the module as it introduced itself and a write's plan is made against what
// the module last reported.
//
// A store that fails never stops an operation: the failure goes to the page
// as "journal://unavailable" (the JournalError's wire record) and the
// operation's own reply stays as it was. An entry stored is told as
// "journal://recorded".
//
// Thread safety: every member may be called from any thread; the module's
// picture is kept under one mutex, which is never held while the store is
// written.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/configs/changes.hpp"
#include "core/journal/journal.hpp"
#include "core/journal/module_report.hpp"

namespace orlan {

inline constexpr std::string_view kJournalUnavailableEvent = "journal://unavailable";
// An entry was stored: {"serial"} of its module, so that a page showing that
// module's history reads it again.
inline constexpr std::string_view kJournalRecordedEvent = "journal://recorded";
inline constexpr std::string_view kReplaceRefused = "replace_refused";

class JournalRecorder {
 public:
  // `app` gets the failure events; it is the window's own handle, not the
  // ObservedApp in front of it.
  JournalRecorder(Journal& journal, Origin origin, AppHandle& app);

  Journal& store() { return journal_; }

  // One event on its way to the page. A connection's first full
  // introduction (identity, firmware, serial number and name) is recorded
  // as its connect; "serial://disconnected" forgets the module.
  void observe(std::string_view event, const json::Json& payload);

  // A connection to `port` was opened: what was known of a module before is
  // forgotten.
  void connected(std::string port);
  void connect_failed(std::string port, std::string_view code);

  // A write about to be sent: the plan against what the module last
  // reported, and the whole configuration it is to leave when every setting
  // is known. Made before anything is sent, since the module reports the
  // new values while the write still waits for its reboot.
  struct PendingWrite {
    std::string port;
    ModuleIdentity module;
    ConfigSide sent;
    std::vector<Change> plan;
    std::optional<StoredConfig> wanted;
  };
  PendingWrite begin_write(const ConfigSide& sent) const;
  // Records the write; `error` is the wire code when it failed. A write that
  // went through counts as the module's values until it reports again.
  void end_write(const PendingWrite& write, const std::vector<std::string>& written,
                 std::optional<std::string_view> error);

  // The check after a write, from what was sent and what the module
  // reported (nothing: it did not report back in time, or did not restart
  // after a channel write). Returns the differences, sent → reported.
  std::vector<Change> check(const ConfigSide& sent, const std::optional<ConfigSide>& reported,
                            bool restarted);

  // A replacement: the connected module takes the place of the module `old`
  // and is to get its last verified configuration, which this answers. Refused
  // (code replace_refused, values {reason, old}) unless `old` is one of
  // replace_candidates: reason "not_new", "unknown_module", "same_module",
  // "other_model" or "no_verified_config". The writes and checks that follow count for it
  // until finish_replacement, which records it and answers its result word:
  // "failed" when a write failed, else "not_answered" or "differs" when a
  // check was, else "verified" ("unchanged" when nothing was written).
  std::expected<ReplaceCandidate, json::Json> start_replacement(const std::string& old);
  std::optional<std::string> finish_replacement();

  // A restore of the stored configuration `backup`: the writes until
  // finish_restore are its parts. finish_restore records it, with the plans
  // of those writes and the first failure among them, for the module and
  // port it began on (a restore cut by an unplug is recorded too); nothing
  // when none was begun.
  void start_restore(std::string backup);
  void finish_restore();

  // The modules the connected one may replace (replace_candidates).
  std::expected<std::vector<ReplaceCandidate>, JournalError> candidates();

  // The connected module's port and identity as reported so far.
  std::string port() const;
  ModuleIdentity module() const;

  // Stores the entry; a failure is told to the page.
  void record(const Entry& entry);
  const Origin& origin() const { return origin_; }

 private:
  Journal& journal_;
  const Origin origin_;
  AppHandle& app_;

  mutable std::mutex mutex_;
  std::string port_;         // guarded by mutex_
  ModuleReport report_;      // guarded by mutex_
  bool introduced_ = false;  // guarded by mutex_: the connect is recorded

  struct Replacement {
    std::string old;
    std::vector<CheckOutcome> checks;
    std::optional<std::string> failure;  // the wire code of a write that failed
  };
  std::optional<Replacement> replacement_;  // guarded by mutex_

  struct Restoring {
    std::string backup;
    std::string port;
    ModuleIdentity module;
    std::vector<Change> plan;
    std::optional<std::string> failure;  // the wire code of a write that failed
  };
  std::optional<Restoring> restoring_;  // guarded by mutex_
};

// The window's AppHandle as the core sees it: every event passes the
// recorder on its way to the page; the rest is the window's.
class ObservedApp final : public AppHandle {
 public:
  ObservedApp(AppHandle& app, JournalRecorder& recorder) : app_(app), recorder_(recorder) {}

  void emit(std::string_view event, json::Json payload) override;
  std::expected<std::filesystem::path, std::string> app_config_dir() const override {
    return app_.app_config_dir();
  }
  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter filter) override {
    return app_.pick_file_to_open(std::move(filter));
  }
  Task<std::optional<std::filesystem::path>> pick_file_to_save(FileFilter filter,
                                                               std::string default_name) override {
    return app_.pick_file_to_save(std::move(filter), std::move(default_name));
  }

 private:
  AppHandle& app_;
  JournalRecorder& recorder_;
};

}  // namespace orlan
