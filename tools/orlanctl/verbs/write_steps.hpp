#pragma once
// Writing wanted settings onto one module, step by step: read the module,
// work out what differs (the core's plan), send exactly that, wait for the
// reboot, ask the module back and compare. Each step is journalled. The
// verbs that write (write, apply, replace) run the same steps; what they say
// before, between and after them is theirs: the question, the changes, the
// outcome.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/configs/changes.hpp"
#include "orlanctl/config_changes.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {

struct WriteJob {
  std::string port;
  std::chrono::milliseconds timeout = kDefaultReadTimeout;
  std::chrono::milliseconds reboot_timeout = kDefaultRebootTimeout;
  bool events = false;
  // Progress lines start with "PORT: " and failures are kept for the caller
  // to say: one module of several.
  bool one_of_many = false;
};

// What became of a module.
enum class WriteResult {
  Failed,       // nothing to judge: the read or a write did not go through
  Unchanged,    // it already held the wanted settings; nothing was sent
  Verified,     // written, and it reports what was sent
  Differs,      // written, and it reports something else
  NotAnswered,  // written, and it did not report back
  Interrupted,  // Ctrl+C stopped it; see interruption()
};

// "verified", "differs", "not answered", "failed: REASON", "verified (no
// changes)", and for an interrupted write what went (interruption_text).
std::string result_text(WriteResult result, const std::string& failure);
// The JSON word: "failed", "unchanged", "verified", "differs", "not_answered",
// "interrupted".
std::string_view json_name(WriteResult result);

// How far a write got that Ctrl+C stopped. The parts are "name",
// "watchdog", "channel N" and "restart", in the order they are sent.
struct Interruption {
  std::vector<std::string> sent;
  std::vector<std::string> not_sent;  // what the plan had still to send
};

// "not written (interrupted)", "partly written (interrupted): sent name,
// channel 1; not sent: channel 6, the restart", "written, not checked
// (interrupted)".
std::string interruption_text(const Interruption& interruption);

class WriteSteps {
 public:
  WriteSteps(WriteJob job, Env& env, StoredConfig wanted);
  WriteSteps(const WriteSteps&) = delete;
  WriteSteps& operator=(const WriteSteps&) = delete;

  // Reads the module and plans the write. False when the module could not be
  // read: said (or kept, one of many), journalled and disconnected.
  bool read_and_plan();
  // Whether the module was read and the write planned.
  bool planned() const { return planned_; }
  // The module as read.
  const ModuleIdentity& module() const { return module_; }
  // What would change, in the editors' words (module value → wanted value).
  const std::vector<Change>& changes() const { return changes_; }
  // Ends the connection without writing (nothing differs, a dry run, a
  // refusal or a "no").
  void leave();
  // Sends the plan and checks the outcome; the connection is closed after.
  // Ctrl+C (Env::interrupted) ends it before the next line: a line on its
  // way is finished, nothing follows it, and the check is left out.
  WriteResult write_and_check();
  // Ends the connection, Ctrl+C having come before the write began.
  void interrupt();

  WriteResult result() const { return result_; }
  // Why a module failed, or why it was not verified.
  const std::string& failure() const { return failure_; }
  // The wire code of a write that failed ("internal" when not known).
  const std::string& failure_code() const { return failure_code_; }
  // The connection went while the module rebooted.
  bool connection_lost() const { return connection_lost_; }
  // After the check: sent → reported.
  const std::vector<Change>& differences() const { return differences_; }
  // The lines sent, as the journal names them: "name", "watchdog", "channels 1, 6".
  const std::vector<std::string>& written() const { return written_; }
  Interruption interruption() const;
  // {"changes", "dry_run", "written", after a write "reported", "verified",
  // "differences", and after Ctrl+C "interrupted", "sent", "not_sent"}, as
  // write --json prints it.
  Json outcome(bool dry_run) const;

 private:
  bool plan_changes(std::initializer_list<ChangeField> fields) const;
  std::vector<std::size_t> planned_channels() const;
  // Ctrl+C came while sending: what went is journalled and nothing follows.
  bool stop_sending();
  void stopped();
  bool send_name_and_watchdog();
  bool send_channels();
  void verify();
  std::optional<StoredConfig> settings_after_write();
  void give_up(const CommandReply& reply);
  void not_answered(const std::string& why);
  void record_write(std::optional<std::string> error = std::nullopt);
  void record_check(CheckOutcome outcome, const std::vector<orlan::Change>& differences = {});

  const WriteJob job_;
  Env& env_;
  Console& console_;
  const StoredConfig wanted_;
  std::vector<orlan::Change> plan_;  // what differs, as the core decides it
  std::vector<Change> changes_;
  ModuleIdentity module_;  // as read before the write; the check gives the name reported after
  WriteResult result_ = WriteResult::Failed;
  std::string failure_;
  std::string failure_code_ = "internal";
  std::vector<Change> differences_;
  std::vector<std::string> written_;
  std::vector<std::string> parts_sent_;  // as Interruption names them
  bool sent_ = false;                    // something went to the module
  bool reported_ = false;                // it reported its settings after the write
  bool connection_lost_ = false;
  bool planned_ = false;
  JournalLog journal_;
  CoreSession core_;
  ModuleWatch watch_;  // after the session, whose events it watches
};

// What became of the write, as write says it after the changes: "Written and
// verified.", what the module reports otherwise, or that it did not report
// back. Empty when the failure was said on stderr.
std::string outcome_text(const WriteSteps& steps);

// Lines of changes under a heading, indented.
std::string changes_block(std::string_view heading, const std::vector<Change>& changes);

}  // namespace orlan::cli::verb
