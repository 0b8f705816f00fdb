#pragma once
// What the verbs share: talking to the core, watching the module's events and
// saying why something failed. One verb per file beside it, each paired with
// its command line in cli/.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/configs/config.hpp"
#include "core/journal/journal.hpp"
#include "orlanctl/core_session.hpp"
#include "core/journal/module_report.hpp"
#include "orlanctl/verbs.hpp"

namespace orlan::cli::verb {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using json::Json;

// How often a wait looks at the interrupt flag; a signal handler cannot wake
// a condition variable.
inline constexpr auto kInterruptPoll = 50ms;

bool interrupted(const Env& env);

// "3 s", "0.25 s"
std::string seconds_text(std::chrono::milliseconds ms);

// "orlanctl: TEXT" on stderr.
void fail_line(Console& console, std::string_view text);

// The wire code of a failed command's reply ("internal" for the bridge's
// plain strings).
std::string error_code(const Json& error);

// Whether a typed answer says yes ("y", "yes", blanks around it).
bool is_yes(std::string_view answer);
// Asks `question` on the terminal ("QUESTION [y/N] "); whether the answer was
// yes. Only when env.read_answer is there.
bool ask(Env& env, std::string_view question);

// ---- the journal -----------------------------------------------------------------

// Records what a run does to a module in the run's journal. An entry that
// cannot be stored changes nothing about the verb: it is said once per run,
// in one line on stderr, and the verb goes on.
class JournalLog {
 public:
  explicit JournalLog(Env& env);

  const Origin& origin() const { return origin_; }
  void record(const Entry& entry);

 private:
  Journal* journal_;
  Console& console_;
  const Origin origin_;
  bool told_ = false;
};

// A command that is in the table by construction.
CommandReply call(CoreSession& core, std::string_view name, Json args = Json::object());

std::expected<StoredConfig, std::string> read_config_file(const std::filesystem::path& path);

// ---- watching the module's events ------------------------------------------------

struct Observed {
  ModuleReport report;
  Clock::time_point last_line{};            // when the module last sent a line
  bool identified = false;                  // an identity report arrived
  bool link_lost = false;                   // the connection's reader ended
  std::vector<std::size_t> channels_begun;  // write_channels is sending each, in order
  bool rebooting = false;                   // write_channels is about to send the reboot line
  bool came_back = false;                   // an identity report arrived after that
};

// Keeps an Observed up to date from the events and lets the main thread wait
// for a condition on it. The listener runs on the runtime's threads.
class ModuleWatch {
 public:
  using Extra = std::function<void(std::string_view, const Json&)>;

  explicit ModuleWatch(HeadlessApp& app, Extra extra = {});

  // Waits until `done(observed)` holds, the deadline passes or `interrupt`
  // (if any) is set; gives whether `done` holds.
  template <class Done>
  bool wait(Done done, std::optional<Clock::time_point> deadline,
            const std::atomic<bool>* interrupt) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (done(observed_)) return true;
      if (interrupt != nullptr && interrupt->load()) return false;
      auto until = Clock::now() + kInterruptPoll;
      if (deadline) {
        if (Clock::now() >= *deadline) return false;
        until = std::min(until, *deadline);
      }
      changed_.wait_until(lock, until);
    }
  }

  template <class F>
  auto with(F f) {
    std::lock_guard lock(mutex_);
    return f(observed_);
  }

 private:
  void on_event(std::string_view event, const Json& payload);

  Extra extra_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Observed observed_;
  HeadlessApp::Subscription subscription_;  // last: ends before the rest goes
};

// Whether flash has heard enough of the module to take the port: the module
// answered the connect (so it is not still restarting, just after a write or
// a flash, and would not miss the flasher's restart command), with its
// settings when they are to be backed up. Ends as soon as what the question
// shows (identity, firmware, serial number) is in too, however many reports
// keep coming; a module that never sends some of that is taken once the line
// has been quiet for `quiet`.
bool ready_to_flash(const Observed& o, bool backup, Clock::time_point now, Clock::duration quiet);

// ---- the connection --------------------------------------------------------------

// Says why a command failed. A port that would not open is looked at as
// well, and what stands in its way follows the error.
void fail_reply(CoreSession& core, Console& console, const Json& error);

// Opens the port; a port that does not open is said and recorded.
bool connect(CoreSession& core, Console& console, const std::string& port, JournalLog& journal);

// Ends the connection; the port is closed when this returns. Not connected
// (the link was lost) is fine.
void disconnect(CoreSession& core);

// Connects, asks for the inputs and outputs as well (the connect asked for the
// rest), and waits until `enough` holds. Records the connect with the
// identity read by then. Leaves the connection open on success; on failure
// it has said why and disconnected.
bool read_module(CoreSession& core, ModuleWatch& watch, const std::string& port,
                 std::chrono::milliseconds timeout,
                 const std::function<bool(const ModuleReport&)>& enough, Env& env,
                 JournalLog& journal);

// ---- the verbs -------------------------------------------------------------------

int run_invoke(const InvokeRequest& r, Env& env);
int run_ports(const PortsRequest& r, Env& env);
int run_diagnose(const DiagnoseRequest& r, Env& env);
int run_read(const ReadRequest& r, Env& env);
int run_write(const WriteRequest& r, Env& env);
int run_apply(const ApplyRequest& r, Env& env);
int run_replace(const ReplaceRequest& r, Env& env);
int run_flash(const FlashRequest& r, Env& env);
int run_monitor(const MonitorRequest& r, Env& env);
int run_configs(const ConfigsRequest& r, Env& env);
int run_journal(const JournalRequest& r, Env& env);

}  // namespace orlan::cli::verb
