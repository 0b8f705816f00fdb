/*
 * Carries the work the verbs have in common: commands go to the core through call, and the events
 * that follow are gathered by ModuleWatch on the runtime's threads. The main thread sends a
 * command and then waits on the watch's shared Observed, which a mutex guards. read_module joins
 * the two into connect, request, wait and record, so the watch has to exist before the connect or
 * early events are lost. Failures are told on stderr, and connection attempts are recorded through
 * JournalLog.
 */
#include "orlanctl/verbs/session.hpp"

#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/base/regular_file.hpp"
#include "core/configs/atomic_file.hpp"
#include "core/journal/journal.hpp"
#include "orlanctl/text_output.hpp"

namespace orlan::cli::verb {

// A run without an interrupt flag counts as never interrupted.
bool interrupted(const Env& env) { return env.interrupted != nullptr && env.interrupted->load(); }

// The g format drops trailing zeros but keeps six significant digits: 1500 ms gives "1.5 s", while
// 1234567 ms gives "1234.57 s".
std::string seconds_text(std::chrono::milliseconds ms) {
  return fmt::format("{:g} s", static_cast<double>(ms.count()) / 1000.0);
}

void fail_line(Console& console, std::string_view text) {
  console.err(fmt::format("orlanctl: {}\n", text));
}

// The type is checked at each step because an error may be a plain string, as call makes for an
// unknown name, and reading a code from that would throw.
std::string error_code(const Json& error) {
  if (error.is_object() && error.contains("code") && error.at("code").is_string()) {
    return error.at("code").get<std::string>();
  }
  return "internal";
}

// Spaces are cut at both ends and a carriage return only at the back, so " yes \r" becomes "yes".
// The spellings are a fixed list: "yEs" or an empty answer is a no.
bool is_yes(std::string_view answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r'))
    answer.remove_suffix(1);
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

bool ask(Env& env, std::string_view question) {
  env.console.err(fmt::format("{} [y/N] ", question));
  // The question has no line break at its end, so it is flushed before the read; otherwise it
  // could still sit in a buffer while the user is expected to answer.
  env.console.flush();
  const auto answer = env.read_answer();
  if (answer && is_yes(*answer)) return true;
  // No answer came, so no typed line break ended the prompt's line; this one keeps the next
  // message off it.
  if (!answer) env.console.err("\n");
  return false;
}

JournalLog::JournalLog(Env& env)
    : journal_(env.journal), console_(env.console), origin_(this_origin("orlanctl")) {}

// Without a journal this does nothing. told_ only silences the message after the first failure;
// later entries are still tried.
void JournalLog::record(const Entry& entry) {
  if (journal_ == nullptr) return;
  auto stored = journal_->record(entry);
  if (stored || told_) return;
  told_ = true;
  fail_line(console_, fmt::format("the journal entry could not be stored: {}",
                                  journal_error_text(stored.error())));
}

// The core's reply has two layers: the outer one says whether the name is known, the inner one how
// the command went. Both failures become one error here, the outer one as a plain string, which
// error_code reports as "internal".
CommandReply call(CoreSession& core, std::string_view name, Json args) {
  auto reply = core.call(name, std::move(args));
  if (!reply) return std::unexpected(Json(fmt::format("no command named `{}`", name)));
  return std::move(*reply);
}

std::expected<StoredConfig, std::string> read_config_file(const std::filesystem::path& path) {
  // `configs save` and `write` name a file on the command line; a named pipe
  // or /dev/zero there is refused at once instead of being waited on or read
  // until memory runs out.
  auto text = read_regular_file(path, kConfigFileLimit);
  if (!text) {
    // An I/O error is worded here with the path and the system's reason; the other kinds go
    // through their wire form, so they read like the same error from a command.
    const ConfigError error = file_read_error(path, text.error(), kConfigFileLimit);
    if (std::holds_alternative<config_error::Io>(error)) {
      return std::unexpected(
          fmt::format("could not read {}: {}", path.string(), reason_text(text.error())));
    }
    return std::unexpected(error_sentence(to_json(wire(error))));
  }
  auto config = parse_stored_config(*text);
  if (!config) {
    return std::unexpected(fmt::format("could not parse {}: {}", path.string(), config.error()));
  }
  return std::move(*config);
}

// Subscribing is the last step of construction, as events may arrive on another thread from then
// on and on_event uses the mutex, the condition variable and extra_.
ModuleWatch::ModuleWatch(HeadlessApp& app, Extra extra)
    : extra_(std::move(extra)),
      subscription_(app.subscribe(
          [this](std::string_view event, const Json& payload) { on_event(event, payload); })) {}

void ModuleWatch::on_event(std::string_view event, const Json& payload) {
  {
    // The lock ends with this block, before the waiters are woken and extra_ runs, so a woken
    // waiter can go on at once and extra_ may call with() without deadlocking.
    std::lock_guard lock(mutex_);
    observed_.report.take(event, payload);
    if (event == "serial://line") observed_.last_line = Clock::now();
    if (event == "module://identity") observed_.identified = true;
    if (event == "serial://disconnected") observed_.link_lost = true;
    if (event == "module://write-progress") {
      const std::string kind = payload.value("kind", "");
      if (kind == "writing")
        observed_.channels_begun.push_back(payload.value("index", std::size_t{0}));
      if (kind == "rebooting") observed_.rebooting = true;
    }
    // Only an identity that arrives after the rebooting step counts: identity, rebooting, identity
    // sets came_back at the second one, not the first.
    if (event == "module://identity" && observed_.rebooting) observed_.came_back = true;
  }
  changed_.notify_all();
  if (extra_) extra_(event, payload);
}

bool ready_to_flash(const Observed& o, bool backup, Clock::time_point now, Clock::duration quiet) {
  if (!o.identified || (backup && !o.report.has_settings())) return false;
  return o.report.has_identity() || now - o.last_line >= quiet;
}

void fail_reply(CoreSession& core, Console& console, const Json& error) {
  fail_line(console, error_sentence(error));
  // The object check comes first because value() throws on a plain string. Only a port that would
  // not open goes on to the diagnosis.
  if (!error.is_object() || error.value("code", "") != "could_not_open") return;
  const Json port = error.value("values", Json::object()).value("port", Json());
  if (!port.is_string()) return;
  if (auto diagnosis = call(core, "diagnose_port", {{"port", port}})) {
    console.err(diagnosis_text(*diagnosis));
  }
}

bool connect(CoreSession& core, Console& console, const std::string& port, JournalLog& journal) {
  auto reply = call(core, "connect", {{"port", port}});
  if (reply) return true;
  fail_reply(core, console, reply.error());
  journal.record(connect_failed_entry(journal.origin(), port, error_code(reply.error())));
  return false;
}

void disconnect(CoreSession& core) { (void)call(core, "disconnect"); }

bool read_module(CoreSession& core, ModuleWatch& watch, const std::string& port,
                 std::chrono::milliseconds timeout,
                 const std::function<bool(const ModuleReport&)>& enough, Env& env,
                 JournalLog& journal) {
  // Taken before the connect, so the time spent opening the port counts towards the timeout.
  const auto deadline = Clock::now() + timeout;
  if (!connect(core, env.console, port, journal)) return false;
  for (const char* request : {"read_inputs", "read_outputs"}) {
    if (auto sent = call(core, request); !sent) {
      fail_line(env.console, error_sentence(sent.error()));
      disconnect(core);
      return false;
    }
  }
  // A lost link ends the wait as well, so done alone does not mean success; lost is checked beside
  // it below.
  const bool done = watch.wait([&](const Observed& o) { return enough(o.report) || o.link_lost; },
                               deadline, env.interrupted);
  // All three are copied under one lock so that they describe the same moment, even while events
  // keep coming.
  const auto [lost, missing, identity] = watch.with([](const Observed& o) {
    return std::tuple(o.link_lost, o.report.missing(), o.report.identity());
  });
  // Recorded before the outcome is judged, so a timeout, an interrupt or a lost link after the
  // connect still leaves an entry, with as much identity as had arrived.
  journal.record(connect_entry(journal.origin(), port, identity));
  if (done && !lost) return true;
  disconnect(core);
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

}  // namespace orlan::cli::verb
