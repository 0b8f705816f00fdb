/*
 * Carries one command line through to its exit status: run_cli() parses it, run() picks the
 * handler by the request's type, and a handler that needs the core opens a CoreSession and calls
 * commands by name. Module reports arrive as events on other threads, so handlers that wait for
 * them create a ModuleWatch before they connect; it gathers the reports under a mutex for the main
 * thread. Results go to console.out, while errors, questions and progress go to console.err.
 * Interrupts are polled from a flag, so a loop that waits has to look at it itself.
 */
#include "orlanctl/verbs.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/configs/atomic_file.hpp"
#include "core/configs/config.hpp"
#include "core/firmware/firmware.hpp"
#include "orlanctl/config_changes.hpp"
#include "orlanctl/core_session.hpp"
#include "orlanctl/module_report.hpp"
#include "orlanctl/text_output.hpp"

namespace orlan::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using json::Json;

// How often a wait looks at the interrupt flag; a signal handler cannot wake
// a condition variable.
constexpr auto kInterruptPoll = 50ms;
// How long the module must be silent after answering the connect before the
// flasher takes the port.
constexpr auto kQuietLine = 300ms;
// When to say that the bootloader has not answered yet.
constexpr auto kBootloaderHint = 10s;
// How long a cancelled flash may take to end.
constexpr auto kFlashStopLimit = 10s;

// Without a flag nothing counts as an interrupt, and a wait ends only on its other conditions.
bool interrupted(const Env& env) {
  return env.interrupted != nullptr && env.interrupted->load();
}

// The g format drops trailing zeros: 5000 ms gives "5 s" and 1500 ms gives "1.5 s".
std::string seconds_text(std::chrono::milliseconds ms) {
  return fmt::format("{:g} s", static_cast<double>(ms.count()) / 1000.0);
}

void fail_line(Console& console, std::string_view text) {
  console.err(fmt::format("orlanctl: {}\n", text));
}

// A command that is in the table by construction.
CommandReply call(CoreSession& core, std::string_view name, Json args = Json::object()) {
  // The reply has two layers: the outer one is empty when the name is unknown, the inner one is
  // the command's own success or error. They are folded into one, so callers test once; the string
  // error is printed as it is by error_sentence().
  auto reply = core.call(name, std::move(args));
  if (!reply) return std::unexpected(Json(fmt::format("no command named `{}`", name)));
  return std::move(*reply);
}

// Both kinds of failure become a sentence that names the file, ready for fail_line().
std::expected<StoredConfig, std::string> read_config_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text) {
    return std::unexpected(
        fmt::format("could not read {}: {}", path.string(), reason_text(text.error())));
  }
  auto config = parse_stored_config(*text);
  if (!config) {
    return std::unexpected(fmt::format("could not parse {}: {}", path.string(), config.error()));
  }
  return std::move(*config);
}

// ---- watching the module's events ------------------------------------------------

struct Observed {
  ModuleReport report;
  Clock::time_point last_line{};  // when the module last sent a line
  // This flag and the three below go from false to true and are not cleared again, not even when
  // settings_after_write() empties the report. A waiting thread therefore cannot miss an event
  // that comes between two looks.
  bool identified = false;        // an identity report arrived
  bool link_lost = false;         // the connection's reader ended
  bool rebooting = false;         // write_channels is about to send the reboot line
  bool came_back = false;         // an identity report arrived after that
};

// Keeps an Observed up to date from the events and lets the main thread wait
// for a condition on it. The listener runs on the runtime's threads.
class ModuleWatch {
 public:
  using Extra = std::function<void(std::string_view, const Json&)>;

  // The listener captures `this` and may run before the constructor returns. The subscription is
  // initialised after the other members, so an early event already finds the mutex and the report
  // in place.
  explicit ModuleWatch(HeadlessApp& app, Extra extra = {})
      : extra_(std::move(extra)),
        subscription_(app.subscribe([this](std::string_view event, const Json& payload) {
          on_event(event, payload);
        })) {}

  // Waits until `done(observed)` holds, the deadline passes or `interrupt`
  // (if any) is set; gives whether `done` holds.
  template <class Done>
  bool wait(Done done, std::optional<Clock::time_point> deadline,
            const std::atomic<bool>* interrupt) {
    // `done` runs with the lock held, so it must not call wait() or with() on the same watch. It
    // is tested before the interrupt and the deadline: a condition that already holds counts as
    // success even when time is up.
    std::unique_lock lock(mutex_);
    for (;;) {
      if (done(observed_)) return true;
      if (interrupt != nullptr && interrupt->load()) return false;
      // Each sleep lasts 50 ms at most and is cut to the deadline: with 20 ms left, it lasts 20
      // ms. The regular wake-up also serves conditions that depend on the clock and become true
      // without a new event.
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
    // The result leaves by value. `f` must hand back copies, not pointers or references into
    // observed_, because another thread may change it as soon as the lock is released.
    std::lock_guard lock(mutex_);
    return f(observed_);
  }

 private:
  void on_event(std::string_view event, const Json& payload) {
    {
      // The lock covers the update alone. A woken thread can then take it at once, and extra_ may
      // print without holding up a waiter. It also means that the main thread may act on an event
      // before extra_ has shown it.
      std::lock_guard lock(mutex_);
      observed_.report.take(event, payload);
      if (event == "serial://line") observed_.last_line = Clock::now();
      if (event == "module://identity") observed_.identified = true;
      if (event == "serial://disconnected") observed_.link_lost = true;
      if (event == "module://write-progress" && payload.value("kind", "") == "rebooting") {
        observed_.rebooting = true;
      }
      // Identity reports from before the reboot, such as the answer to the connect, leave
      // came_back false; only one that follows the "rebooting" progress event proves that the
      // module has restarted.
      if (event == "module://identity" && observed_.rebooting) observed_.came_back = true;
    }
    changed_.notify_all();
    if (extra_) extra_(event, payload);
  }

  Extra extra_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Observed observed_;
  HeadlessApp::Subscription subscription_;  // last: ends before the rest goes
};

// Says why a command failed. A port that would not open is looked at as
// well, and what stands in its way follows the error.
void fail_reply(CoreSession& core, Console& console, const Json& error) {
  fail_line(console, error_sentence(error));
  // Other errors end here with their sentence. The port is then taken from the error record
  // itself, so callers need not pass it along.
  if (!error.is_object() || error.value("code", "") != "could_not_open") return;
  const Json port = error.value("values", Json::object()).value("port", Json());
  if (!port.is_string()) return;
  // A diagnosis that fails is dropped without a word, as the error that matters has already been
  // printed.
  if (auto diagnosis = call(core, "diagnose_port", {{"port", port}})) {
    console.err(diagnosis_text(*diagnosis));
  }
}

bool connect(CoreSession& core, Console& console, const std::string& port) {
  auto reply = call(core, "connect", {{"port", port}});
  if (reply) return true;
  fail_reply(core, console, reply.error());
  return false;
}

// Ends the connection; the port is closed when this returns. Not connected
// (the link was lost) is fine.
void disconnect(CoreSession& core) { (void)call(core, "disconnect"); }

// ---- invoke ------------------------------------------------------------------

int run_invoke(const InvokeRequest& r, Env& env) {
  // Listing needs no session, so it works without a port or a core.
  if (r.list) {
    std::string text;
    for (const auto& c : command_list()) {
      text += fmt::format("{:<22}{}\n", c.name, c.mode == CommandMode::Inline ? "inline" : "task");
    }
    env.console.out(text);
    return kExitOk;
  }
  CoreSession core(env.console, {r.events, r.file, env.delay});
  if (r.port) {
    // Errors in this handler are printed as JSON text, not as sentences, in the same form as the
    // result.
    auto connected = call(core, "connect", {{"port", *r.port}});
    if (!connected) {
      env.console.err(json::to_text(connected.error()) + "\n");
      return kExitFailed;
    }
  }
  auto pending = core.start(r.command, r.args);
  // An empty result means that no command has this name, which is a usage error and not a failed
  // call.
  if (!pending) {
    env.console.err(usage_error_text(
        {fmt::format("unknown command '{}'; 'orlanctl invoke --list' lists the commands",
                     r.command),
         "invoke"}));
    return kExitUsage;
  }
  while (pending->wait_for(kInterruptPoll) != std::future_status::ready) {
    // Only a flash can be cancelled; an interrupt during another command is ignored here and the
    // loop runs until that command ends. The cancel is repeated on each round while the flag is
    // set.
    if (r.command == "flash_firmware" && interrupted(env)) (void)call(core, "cancel_flash");
  }
  const CommandReply reply = pending->get();
  // The port is released before the outcome is looked at, so a failed command gives it back as
  // well.
  if (r.port) disconnect(core);
  if (!reply) {
    env.console.err(json::to_text(reply.error()) + "\n");
    return kExitFailed;
  }
  env.console.out(json::to_text(*reply) + "\n");
  return kExitOk;
}

// ---- ports -------------------------------------------------------------------

// Prints each port list that differs from the one before: a table, or one
// JSON array per line. Lists come from the main thread and from the watch.
class PortListView {
 public:
  PortListView(Console& console, bool json) : console_(console), json_(json) {}

  void show(const Json& ports) {
    // Held across the comparison, the printing and the store. Otherwise two threads with the same
    // list could both find it new and print it twice.
    std::lock_guard lock(mutex_);
    // The first list is shown even when it is empty, because shown_ holds nothing to compare with
    // yet.
    if (shown_ && *shown_ == ports) return;
    if (json_) {
      console_.out(json::to_text(ports) + "\n");
    } else {
      // A blank line separates a table from the one before it; the first has none.
      console_.out((shown_ ? "\n" : "") + ports_table(ports));
    }
    shown_ = ports;
  }

 private:
  Console& console_;
  const bool json_;
  std::mutex mutex_;
  std::optional<Json> shown_;
};

int run_port_watch(const PortsRequest& r, CoreSession& core, Env& env) {
  // Declared before the subscription, whose listener refers to it, so that the listener is gone
  // before the view is destroyed.
  PortListView view(env.console, r.json);
  auto subscription = core.app().subscribe([&view](std::string_view event, const Json& payload) {
    if (event == "serial://ports") view.show(payload);
  });
  // Watching first: a port that comes while the list is taken is not missed.
  auto watch = core.watch_ports();
  if (!watch) {
    fail_line(env.console, watch.error());
    return kExitFailed;
  }
  auto listed = call(core, "list_ports");
  if (!listed) {
    fail_line(env.console, error_sentence(listed.error()));
    return kExitFailed;
  }
  // The watch may have shown the same list already; the view then drops this one.
  view.show(*listed);
  while (!interrupted(env)) std::this_thread::sleep_for(kInterruptPoll);
  // An interrupt is the normal end of a watch, so it counts as success.
  return kExitOk;
}

int run_ports(const PortsRequest& r, Env& env) {
  CoreSession core(env.console, {false, std::nullopt, env.delay});
  if (r.watch) return run_port_watch(r, core, env);
  auto reply = call(core, "list_ports");
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  env.console.out(r.json ? pretty(*reply) : ports_table(*reply));
  return kExitOk;
}

// ---- diagnose ----------------------------------------------------------------

int run_diagnose(const DiagnoseRequest& r, Env& env) {
  CoreSession core(env.console, {false, std::nullopt, env.delay});
  auto reply = call(core, "diagnose_port", {{"port", r.port}});
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  env.console.out(r.json ? pretty(*reply) : diagnosis_text(*reply));
  // The exit status carries the finding: a diagnosis that ran well but found a problem still gives
  // kExitFailed, so a script can test a port without reading the text.
  return reply->value("problem", "") == "none" ? kExitOk : kExitFailed;
}

// ---- read --------------------------------------------------------------------

// Connects, asks for the inputs and outputs as well (the connect asked for the
// rest), and waits until `enough` holds. Leaves the connection open on
// success; on failure it has said why and disconnected.
template <class Enough>
bool read_module(CoreSession& core, ModuleWatch& watch, const std::string& port,
                 std::chrono::milliseconds timeout, Enough enough, Env& env) {
  // Taken before the connect, so the time spent opening the port counts against the timeout too.
  const auto deadline = Clock::now() + timeout;
  if (!connect(core, env.console, port)) return false;
  for (const char* request : {"read_inputs", "read_outputs"}) {
    if (auto sent = call(core, request); !sent) {
      fail_line(env.console, error_sentence(sent.error()));
      disconnect(core);
      return false;
    }
  }
  // A lost link ends the wait at once instead of letting the timeout run out. `done` is therefore
  // also true for a loss, and the two cases are told apart below.
  const bool done = watch.wait(
      [&](const Observed& o) { return enough(o.report) || o.link_lost; }, deadline,
      env.interrupted);
  // Both values come from under one lock and are taken before the disconnect, so the message
  // describes the state in which the wait ended.
  const auto [lost, missing] = watch.with([](const Observed& o) {
    return std::pair(o.link_lost, o.report.missing());
  });
  // A report that was completed just before the link went is refused too, since callers go on to
  // use the connection.
  if (done && !lost) return true;
  disconnect(core);
  // The causes are tested from the most specific to the least: a loss, then an interrupt, and only
  // then a timeout with the list of missing reports.
  if (lost) {
    fail_line(env.console, fmt::format("the connection to {} was lost", port));
  } else if (interrupted(env)) {
    fail_line(env.console, "interrupted");
  } else {
    fail_line(env.console, fmt::format("no complete answer from the module on {} within {}; "
                                       "missing: {}",
                                       port, seconds_text(timeout), fmt::join(missing, ", ")));
  }
  return false;
}

int run_read(const ReadRequest& r, Env& env) {
  CoreSession core(env.console, {r.events, std::nullopt, env.delay});
  // Subscribed before read_module() connects; a report that came earlier than the subscription
  // would be lost and the wait would run into its timeout.
  ModuleWatch watch(core.app());
  if (!read_module(core, watch, r.port, r.timeout,
                   [](const ModuleReport& report) { return report.complete(); }, env)) {
    return kExitFailed;
  }
  // The report lives in the watch, not in the connection, so the port can be closed before the
  // document is built.
  disconnect(core);
  env.console.out(pretty(watch.with([](const Observed& o) { return o.report.document(); })));
  return kExitOk;
}

// ---- write -------------------------------------------------------------------

void show_write_progress(Console& console, std::string_view event, const Json& payload) {
  // Runs on the thread that delivers the event, for each event of the session; kinds other than
  // the two below print nothing.
  if (event != "module://write-progress") return;
  const std::string kind = payload.value("kind", "");
  if (kind == "writing") {
    console.err(fmt::format("writing channel {}\n", payload.value("index", 0)));
  } else if (kind == "rebooting") {
    console.err("rebooting the module\n");
  }
}

// How long the module has to report its settings after a write.
constexpr std::chrono::milliseconds kVerifyTimeout = 5s;

// Lines of changes under a heading, indented.
std::string changes_block(std::string_view heading, const std::vector<Change>& changes) {
  std::string text = fmt::format("{}\n", heading);
  for (const Change& change : changes) text += fmt::format("  {}\n", change_text(change));
  return text;
}

// Asks the module for its settings anew and waits up to kVerifyTimeout for all
// of them; what it reported before is forgotten first. Nothing when the
// module stays silent or goes away.
std::optional<StoredConfig> settings_after_write(CoreSession& core, ModuleWatch& watch,
                                                 const Env& env) {
  // With the old report left in place, has_settings() would hold at once and the check would
  // compare values from before the write.
  watch.with([](Observed& o) { o.report = ModuleReport{}; });
  if (auto asked = call(core, "query"); !asked) return std::nullopt;
  // The result of the wait is not needed: the state is read again below, where a timeout, an
  // interrupt and a lost link all come out as nothing.
  watch.wait([](const Observed& o) { return o.report.has_settings() || o.link_lost; },
             Clock::now() + kVerifyTimeout, env.interrupted);
  return watch.with([](const Observed& o) -> std::optional<StoredConfig> {
    if (o.link_lost || !o.report.has_settings()) return std::nullopt;
    return o.report.settings();
  });
}

int run_write(const WriteRequest& r, Env& env) {
  // The file is read before a session exists, so a bad file fails without the module being
  // contacted.
  auto wanted = read_config_file(r.file);
  if (!wanted) {
    fail_line(env.console, wanted.error());
    return kExitFailed;
  }
  CoreSession core(env.console, {r.events, std::nullopt, env.delay});
  Console& console = env.console;
  ModuleWatch watch(core.app(), [&console](std::string_view event, const Json& payload) {
    show_write_progress(console, event, payload);
  });
  // Settings are enough here; a module that does not answer for its inputs or outputs can still be
  // written.
  if (!read_module(core, watch, r.port, r.timeout,
                   [](const ModuleReport& report) { return report.has_settings(); }, env)) {
    return kExitFailed;
  }
  const StoredConfig current = watch.with([](const Observed& o) { return o.report.settings(); });

  // What is printed: text as it happens, or one document at the end.
  const std::vector<Change> changes = config_changes(current, *wanted);
  // Three keys are present from the start. "reported", "verified" and "differences" are added only
  // after a write, so a dry run or a write without changes gives a document without them.
  Json outcome = {{"changes", to_json(changes)}, {"dry_run", r.dry_run}, {"written", false}};
  // In JSON mode the running text is dropped, which keeps console.out a single document.
  auto say = [&](const std::string& text) {
    if (!r.json) console.out(text);
  };
  // Every path that should end with the JSON document returns through here, and only once. Paths
  // that return a status directly print just their error.
  auto finish = [&](int status) {
    if (r.json) console.out(pretty(outcome));
    return status;
  };
  if (changes.empty()) {
    disconnect(core);
    say(fmt::format("No changes: the module on {} already holds the settings of {}.\n", r.port,
                    r.file.string()));
    return finish(kExitOk);
  }
  say(changes_block(fmt::format("Changes to the module on {} (module value → value in {}):",
                                r.port, r.file.string()),
                    changes));
  if (r.dry_run) {
    disconnect(core);
    say("Dry run: nothing was sent to the module.\n");
    return finish(kExitOk);
  }

  // To be called with a failed reply only, since it reads the error. The first failure ends the
  // whole write, and parts that were written before it are not taken back.
  auto give_up = [&](const CommandReply& reply) {
    fail_line(console, error_sentence(reply.error()));
    disconnect(core);
    return kExitFailed;
  };
  std::vector<std::string> written;
  // The name and the watchdog go before the channels because write_channels reboots the module;
  // anything sent after it would first have to wait for the module to return.
  if (current.module_name != wanted->module_name) {
    console.err(fmt::format("writing the name {}\n", json::to_text(Json(wanted->module_name))));
    if (auto reply = call(core, "write_name", {{"name", wanted->module_name}}); !reply) {
      return give_up(reply);
    }
    written.emplace_back("name");
  }
  if (current.watchdog != wanted->watchdog) {
    console.err("writing the watchdog\n");
    if (auto reply = call(core, "write_watchdog", {{"watchdog", to_json(wanted->watchdog)}});
        !reply) {
      return give_up(reply);
    }
    written.emplace_back("watchdog");
  }
  // `dirty` gets one flag per channel and goes out beside the full channel list, while `changed`
  // keeps the indexes for the message. If channels 0 and 3 differ, flags 0 and 3 are true, the
  // other six are false, and the text reads "channels 0, 3".
  Json dirty = Json::array();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    const bool differs = current.channels[i] != wanted->channels[i];
    dirty.push_back(differs);
    if (differs) changed.push_back(i);
  }
  // For a write that went out but was not confirmed. The empty "differences" does not mean a match
  // here, so a reader of the document has to look at "reported" first. The status is a failure
  // although the data was sent.
  auto unverified = [&](const std::string& why) {
    disconnect(core);
    outcome["written"] = true;
    outcome["reported"] = false;
    outcome["verified"] = false;
    outcome["differences"] = Json::array();
    say(fmt::format("Written, not verified: the module did not report back {}.\n", why));
    return finish(kExitFailed);
  };
  if (!changed.empty()) {
    auto reply = call(core, "write_channels",
                      {{"channels", to_json(wanted->channels)}, {"dirty", dirty}});
    if (!reply) return give_up(reply);
    written.push_back(fmt::format("channel{} {}", changed.size() == 1 ? "" : "s",
                                  fmt::join(changed, ", ")));
    // The module may have come back before write_channels returned; came_back is then already set
    // and the wait ends at once. The reboot time is counted from here, not from the start of the
    // write.
    const bool back = watch.wait([](const Observed& o) { return o.came_back || o.link_lost; },
                                 Clock::now() + r.reboot_timeout, env.interrupted);
    const bool lost = watch.with([](const Observed& o) { return o.link_lost; });
    // Tested before `back`, because the wait also succeeds on a loss and would otherwise pass for
    // a restart.
    if (lost) {
      disconnect(core);
      fail_line(console, fmt::format("the connection to {} was lost after the reboot", r.port));
      return kExitFailed;
    }
    if (!back) {
      return unverified(
          fmt::format("within {} after its reboot", seconds_text(r.reboot_timeout)));
    }
    console.err("the module is back\n");
  }
  console.err(fmt::format("written: {}\n", fmt::join(written, ", ")));

  // What the module holds now, against what was sent.
  const std::optional<StoredConfig> reported = settings_after_write(core, watch, env);
  if (!reported) return unverified(fmt::format("within {}", seconds_text(kVerifyTimeout)));
  disconnect(core);
  // The wanted settings are now the old side and the reported ones the new side, to match "sent →
  // reported". The first comparison went from the module's values to the file's.
  const std::vector<Change> differences = config_changes(*wanted, *reported);
  outcome["written"] = true;
  outcome["reported"] = true;
  outcome["verified"] = differences.empty();
  outcome["differences"] = to_json(differences);
  if (differences.empty()) {
    say("Written and verified.\n");
    return finish(kExitOk);
  }
  say(changes_block("Written, but the module reports something else (sent → reported):",
                    differences));
  // Nothing is written a second time; the differences are listed and the status tells the caller
  // that the module does not hold what was sent.
  return finish(kExitFailed);
}

// ---- flash -------------------------------------------------------------------

// Shows "flash://progress" as a bar redrawn on one line, or as plain lines.
class FlashProgressView {
 public:
  FlashProgressView(Console& console, bool bar) : console_(console), bar_(bar) {}

  void show(const Json& payload) {
    const std::size_t current = payload.value("current", std::size_t{0});
    const std::size_t total = payload.value("total", std::size_t{0});
    // show() runs on the event's thread while finish() and lines() are called from the main one.
    // The lock also keeps a bar from being drawn in the middle of finish().
    std::lock_guard lock(mutex_);
    if (bar_) {
      // The carriage return goes back to the start of the line, and since the count is padded to
      // the width of the total, the new bar covers the old one.
      console_.err("\r" + progress_bar(current, total));
      drawn_ = true;
    } else {
      console_.err(fmt::format("line {} of {}\n", current, total));
    }
    // Stays 0 until the first progress event, which run_flash() takes as a sign that the
    // bootloader has not answered. Afterwards it gives the line count for the closing message.
    lines_ = total;
  }

  // Ends the bar's line so that what follows starts on a new one.
  void finish() {
    // A second call does nothing unless a bar was drawn in between. run_flash() relies on this: it
    // calls finish() when it cancels and again at the end.
    std::lock_guard lock(mutex_);
    if (drawn_) console_.err("\n");
    drawn_ = false;
  }

  std::size_t lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  Console& console_;
  const bool bar_;
  std::mutex mutex_;
  bool drawn_ = false;
  std::size_t lines_ = 0;
};

// What is about to happen, as the question before a flash shows it.
std::string flash_summary_text(const Json& summary, const std::string& module) {
  const Json file = summary.value("file", Json::object());
  // A string is the name under which the backup is stored; null or anything else is shown as no
  // backup.
  const Json backup = summary.value("backup", Json());
  return fmt::format(
      "file:   {}, {} bytes, {} records\n"
      "module: {} on {}\n"
      "backup: {}\n",
      file.value("name", ""), file.value("size", std::uint64_t{0}),
      file.value("records", std::uint64_t{0}), module, summary.value("port", ""),
      backup.is_string()
          ? fmt::format("the module's settings are stored first, as {}",
                        json::to_text(backup))
          : std::string("none (--no-backup)"));
}

bool is_yes(std::string_view answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.remove_suffix(1);
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  // Only these spellings agree. An empty line, "yEs" or "y please" counts as no, in line with the
  // capital N in the question.
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

int run_flash(const FlashRequest& r, Env& env) {
  // Checked before the file and the port are touched: without --yes there must be a way to ask.
  if (!r.yes && !env.read_answer) {
    env.console.err(usage_error_text(
        {"flash asks before it replaces the module's firmware, and stdin is not a terminal; "
         "add --yes to flash without asking",
         "flash"}));
    return kExitUsage;
  }
  // A file that cannot be sent is refused before the module is touched. The
  // flasher checks it again when it reads it for sending.
  if (auto records = load_hex_file(r.file); !records) {
    fail_line(env.console, error_sentence(to_json(wire(records.error()))));
    return kExitFailed;
  }
  CoreSession core(env.console, {r.events, r.file, env.delay});
  // Must outlive the subscription below, which draws on it from other threads.
  FlashProgressView view(env.console, env.progress_bar);
  auto subscription = core.app().subscribe([&view](std::string_view event, const Json& payload) {
    if (event == "flash://progress") view.show(payload);
  });
  ModuleWatch watch(core.app());
  if (!connect(core, env.console, r.port)) return kExitFailed;
  // Let the module answer the connect, and finish doing so, before the
  // flasher takes the port: a module still restarting (just after a write or
  // a flash) would miss the flasher's restart command. A module that stays
  // silent (one left in its bootloader, say) holds nothing up beyond the
  // limit. The backup needs the module's settings as well.
  const auto connected = Clock::now();
  // The result is not used, since running out of time is no error in itself; whether the settings
  // arrived is decided below.
  watch.wait(
      [&](const Observed& o) {
        // This part becomes true by time alone. If the last line came at 1.00 s, the first look at
        // or after 1.30 s succeeds, and the regular wake-ups of wait() provide that look without a
        // new event.
        return o.identified && (r.no_backup || o.report.has_settings()) &&
               Clock::now() - o.last_line >= kQuietLine;
      },
      connected + kDefaultReadTimeout, env.interrupted);
  // Copied together under one lock, so the four values describe the same moment. For a module that
  // stayed silent the model is empty and the identity shows question marks.
  const auto [has_settings, settings, model, identity] = watch.with([](const Observed& o) {
    return std::tuple(o.report.has_settings(), o.report.settings(), o.report.model(),
                      o.report.identity_text());
  });
  // Stops here unless the user gave up the backup explicitly, because the old settings could not
  // be restored from anything.
  if (!r.no_backup && !has_settings) {
    disconnect(core);
    fail_line(env.console,
              fmt::format("the module on {} did not report its settings within {}, so they "
                          "cannot be backed up; nothing was sent. --no-backup flashes without "
                          "a backup",
                          r.port, seconds_text(kDefaultReadTimeout)));
    return kExitFailed;
  }

  // The core checks the file once more and keeps it; nothing is sent yet.
  const Json confirm = {{"model", model},
                        {"backup", r.no_backup ? Json(nullptr) : to_json(settings)}};
  // The same command serves both steps: with "confirm" it returns a summary for the question, and
  // with "confirmed" it starts the sending or calls it off.
  auto summary = call(core, "flash_firmware", {{"confirm", confirm}});
  // A reply that succeeded but is not an object carries no summary, which means that no file was
  // chosen.
  if (!summary || !summary->is_object()) {
    disconnect(core);
    if (!summary) {
      fail_reply(core, env.console, summary.error());
    } else {
      fail_line(env.console, "no firmware file was chosen");
    }
    return kExitFailed;
  }
  env.console.err(flash_summary_text(*summary, identity));
  if (!r.yes) {
    env.console.err("flash this firmware? [y/N] ");
    // The question ends without a newline, so it might otherwise stay in a buffer while
    // read_answer() blocks.
    env.console.flush();
    const auto answer = env.read_answer();
    if (!answer || !is_yes(*answer)) {
      // At the end of input nobody has pressed Enter, so the line of the question is ended here.
      if (!answer) env.console.err("\n");
      (void)call(core, "flash_firmware", {{"confirmed", false}});
      disconnect(core);
      fail_line(env.console, "not confirmed; nothing was sent to the module");
      return kExitFailed;
    }
  }

  env.console.err(fmt::format("flashing {}: waiting for the bootloader (Ctrl+C cancels)\n",
                              r.file.string()));
  // Started instead of called, so this thread stays free to print the hint and to pass on a cancel
  // while the flash runs.
  auto pending = core.start("flash_firmware", {{"confirmed", true}});
  const auto started = Clock::now();
  bool hinted = false;
  std::optional<Clock::time_point> cancelled_at;
  while (pending->wait_for(kInterruptPoll) != std::future_status::ready) {
    // Given once, and only while no progress has been reported; as soon as lines are being sent
    // the bootloader has evidently answered.
    if (!hinted && view.lines() == 0 && Clock::now() - started > kBootloaderHint) {
      env.console.err("no answer from the bootloader yet; still trying (Ctrl+C cancels)\n");
      hinted = true;
    }
    if (!interrupted(env)) continue;
    // Asked again on every round: the flasher clears a cancel that comes
    // before it has taken the port.
    (void)call(core, "cancel_flash");
    if (!cancelled_at) {
      // Closes the bar's line first, or the message would be written onto the end of the bar.
      view.finish();
      env.console.err("cancelling\n");
      cancelled_at = Clock::now();
    } else if (Clock::now() - *cancelled_at > kFlashStopLimit) {
      // The flasher looks at the flag at least once per record (whose answer
      // it awaits for 5 s at most); past that it is stuck elsewhere.
      fail_line(env.console, "the flasher did not stop; giving up");
      return kExitFailed;
    }
  }
  const CommandReply reply = pending->get();
  // Ended before the last finish(), so that a late progress event cannot draw a bar into the
  // messages that follow.
  subscription.reset();
  view.finish();
  disconnect(core);  // only if the flash failed before it took the port
  if (!reply) {
    fail_reply(core, env.console, reply.error());
    return kExitFailed;
  }
  // A missing "flashed" counts as false: success is claimed only when the core says so.
  if (!reply->is_object() || !reply->value("flashed", false)) {
    fail_line(env.console, "no firmware file was chosen");
    return kExitFailed;
  }
  env.console.err(fmt::format("firmware sent: {} lines; the module restarts with it\n",
                              view.lines()));
  if (const Json backup = reply->value("backup", Json()); backup.is_string()) {
    env.console.err(fmt::format("the settings from before are stored as {}\n",
                                json::to_text(backup)));
  }
  return kExitOk;
}

// ---- monitor -----------------------------------------------------------------

void show_monitor_event(Console& console, std::string_view event, const Json& payload) {
  if (event == "serial://line") {
    console.out(fmt::format("line     {}\n", printable(payload.get<std::string>())));
  } else if (event == "module://inputs" || event == "module://outputs") {
    // A payload that is not a value from 0 to 255 gives nothing and is skipped.
    if (auto mask = json::read_u8(payload)) {
      console.out(fmt::format("{:<9}{}\n", event.substr(event.find("//") + 2), bit_string(*mask)));
    }
  } else if (event == "module://parse-error") {
    console.out(fmt::format("unparsed {}\n", payload.get<std::string>()));
  }
}

int run_monitor(const MonitorRequest& r, Env& env) {
  CoreSession core(env.console, {r.events, std::nullopt, env.delay});
  Console& console = env.console;
  ModuleWatch watch(core.app(), [&console](std::string_view event, const Json& payload) {
    show_monitor_event(console, event, payload);
  });
  console.err(fmt::format("monitoring {}: inputs I0..I7 and outputs O0..O7 from left to right; "
                          "Ctrl+C stops\n",
                          r.port));
  if (!connect(core, console, r.port)) return kExitFailed;
  // There is no deadline, so only a lost link or an interrupt ends the monitoring. The first is a
  // failure, the second the normal way to stop.
  watch.wait([](const Observed& o) { return o.link_lost; }, std::nullopt, env.interrupted);
  if (watch.with([](const Observed& o) { return o.link_lost; })) {
    fail_line(console, fmt::format("the connection to {} was lost", r.port));
    return kExitFailed;
  }
  disconnect(core);
  return kExitOk;
}

// ---- configs -----------------------------------------------------------------

// The name an import is stored under: the one given, else the file's stem
// (JSON) or the module name in the file, or "legacy-import" (legacy).
std::expected<std::string, ConfigError> import_name(const ConfigsRequest& r,
                                                    const StoredConfig& imported) {
  std::string candidate;
  if (r.save_name) {
    candidate = *r.save_name;
  } else if (r.action == ConfigsRequest::Action::Import) {
    candidate = r.file.stem().string();
  } else {
    auto trimmed = config_store::validate_name(imported.module_name);
    // Only an empty module name gets the fallback. A name that is invalid in another way goes on
    // to the last check, and its error reaches the user.
    if (!trimmed && std::holds_alternative<config_error::EmptyName>(trimmed.error())) {
      return std::string("legacy-import");
    }
    candidate = imported.module_name;
  }
  // The name in the form validate_name() returns is the one used, also for a name given on the
  // command line.
  return config_store::validate_name(candidate);
}

int run_import(const ConfigsRequest& r, CoreSession& core, Env& env) {
  const bool legacy = r.action == ConfigsRequest::Action::ImportLegacy;
  auto reply = call(core, legacy ? "import_legacy_config" : "import_config");
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  // The record as read; the file's stem beside it serves the window's name question.
  Json shown = *reply;
  if (shown.is_object()) shown.erase("file_stem");
  env.console.out(pretty(shown));
  // Without --save the printed record is the whole result and the store is left alone.
  if (!r.save) return kExitOk;

  // Serves as a check and as the source of the module name; what is saved further down is the
  // record from the reply.
  auto imported = read_stored_config(*reply);
  if (!imported) {
    fail_line(env.console, imported.error());
    return kExitFailed;
  }
  auto name = import_name(r, *imported);
  if (!name) {
    fail_line(env.console, error_sentence(to_json(wire(name.error()))));
    return kExitFailed;
  }
  auto listed = call(core, "list_configs");
  if (!listed) {
    fail_line(env.console, error_sentence(listed.error()));
    return kExitFailed;
  }
  for (const auto& entry : *listed) {
    // An import does not take over a name in use. The comparison is exact and uses the validated
    // name, the same one that is passed to save_config.
    if (entry.value("name", "") == *name) {
      fail_line(env.console,
                fmt::format("a configuration named {} already exists; choose another name with "
                            "--save NAME",
                            json::to_text(Json(*name))));
      return kExitFailed;
    }
  }
  if (auto saved = call(core, "save_config", {{"name", *name}, {"config", *reply}}); !saved) {
    fail_line(env.console, error_sentence(saved.error()));
    return kExitFailed;
  }
  env.console.err(fmt::format("saved as {}\n", json::to_text(Json(*name))));
  return kExitOk;
}

int run_configs(const ConfigsRequest& r, Env& env) {
  using Action = ConfigsRequest::Action;
  // These three commands get no path in their arguments; the session is given the file instead.
  // Saving reads its file here and needs none.
  const bool dialog = r.action == Action::Export || r.action == Action::Import ||
                      r.action == Action::ImportLegacy;
  CoreSession core(env.console,
                   {false, dialog ? std::optional(r.file) : std::nullopt, env.delay});
  // Shared by the actions that make one call: `on_success` runs only with a successful reply, so
  // it may use the value without a test.
  auto done = [&](const CommandReply& reply, auto on_success) {
    if (!reply) {
      fail_line(env.console, error_sentence(reply.error()));
      return kExitFailed;
    }
    on_success(*reply);
    return kExitOk;
  };
  // As JSON text the name is quoted and its control characters are escaped in the messages.
  const Json quoted_name(r.name);
  switch (r.action) {
    case Action::List:
      return done(call(core, "list_configs"), [&](const Json& list) {
        env.console.out(r.json ? pretty(list) : configs_table(list));
      });
    case Action::Show:
      return done(call(core, "load_config", {{"name", r.name}}),
                  [&](const Json& config) { env.console.out(pretty(config)); });
    case Action::Save: {
      // Parsed before the core is asked, so a file that is not a valid configuration never reaches
      // save_config.
      auto config = read_config_file(r.file);
      if (!config) {
        fail_line(env.console, config.error());
        return kExitFailed;
      }
      return done(call(core, "save_config", {{"name", r.name}, {"config", to_json(*config)}}),
                  [&](const Json&) {
                    env.console.err(fmt::format("saved {}\n", json::to_text(quoted_name)));
                  });
    }
    case Action::Delete:
      return done(call(core, "delete_config", {{"name", r.name}}), [&](const Json&) {
        env.console.err(fmt::format("deleted {}\n", json::to_text(quoted_name)));
      });
    case Action::Export:
      return done(call(core, "export_config", {{"name", r.name}}), [&](const Json&) {
        env.console.err(
            fmt::format("exported {} to {}\n", json::to_text(quoted_name), r.file.string()));
      });
    case Action::Import:
    case Action::ImportLegacy: return run_import(r, core, env);
  }
  // Reached only if no case matched, as every case above returns.
  return kExitFailed;
}

}  // namespace

// Ports count only while being watched, and an invoke only for flash_firmware, the one command
// that run_invoke() can cancel.
bool handles_interrupt(const Request& request) {
  if (std::holds_alternative<FlashRequest>(request)) return true;
  if (const auto* ports = std::get_if<PortsRequest>(&request)) return ports->watch;
  if (std::holds_alternative<MonitorRequest>(request)) return true;
  if (const auto* invoke = std::get_if<InvokeRequest>(&request)) {
    return invoke->command == "flash_firmware";
  }
  return false;
}

int run(const Request& request, Env& env) {
  // Each branch is compiled only for its own request type, so a handler never sees another's
  // fields. The last one takes whatever is left, which is the configs request; a new type needs a
  // branch before it.
  return std::visit(
      [&](const auto& r) -> int {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, HelpRequest>) {
          env.console.out(help_text(r.topic));
          return kExitOk;
        } else if constexpr (std::is_same_v<R, VersionRequest>) {
          env.console.out(fmt::format("{}\n", kVersionText));
          return kExitOk;
        } else if constexpr (std::is_same_v<R, InvokeRequest>) {
          return run_invoke(r, env);
        } else if constexpr (std::is_same_v<R, PortsRequest>) {
          return run_ports(r, env);
        } else if constexpr (std::is_same_v<R, DiagnoseRequest>) {
          return run_diagnose(r, env);
        } else if constexpr (std::is_same_v<R, ReadRequest>) {
          return run_read(r, env);
        } else if constexpr (std::is_same_v<R, WriteRequest>) {
          return run_write(r, env);
        } else if constexpr (std::is_same_v<R, FlashRequest>) {
          return run_flash(r, env);
        } else if constexpr (std::is_same_v<R, MonitorRequest>) {
          return run_monitor(r, env);
        } else {
          return run_configs(r, env);
        }
      },
      request);
}

int run_cli(std::span<const std::string_view> args, Env& env) {
  auto request = parse_command_line(args);
  // A command line that cannot be parsed ends here with its own status, before a session or a port
  // is opened.
  if (!request) {
    env.console.err(usage_error_text(request.error()));
    return kExitUsage;
  }
  return run(*request, env);
}

}  // namespace orlan::cli
