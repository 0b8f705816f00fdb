/*
 * Writes a wanted configuration onto one module and turns the outcome into console text and JSON.
 * Control runs from reading and planning, through sending the name, the watchdog and the channels,
 * to querying the module again and comparing. The two comparisons of current and wanted settings
 * made at the read drive everything later, so planning has to come before writing. Each step
 * leaves its mark in shared state (the result, the failure text, the parts sent), from which the
 * reports are built afterwards. Ctrl+C is looked for between steps, and what had gone by then is
 * worked out by holding the plan against the parts sent.
 */
#include "orlanctl/verbs/write_steps.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <future>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "orlanctl/text_output.hpp"

namespace orlan::cli::verb {
namespace {

// How long the module has to report its settings after a write.
constexpr std::chrono::milliseconds kVerifyTimeout = 5s;
// How often a channel write looks for Ctrl+C: the module gets a line every
// 500 ms, and none may start once Ctrl+C has come.
constexpr auto kStopPoll = 5ms;

// Events other than write progress, and kinds other than the two below, are dropped without a
// word.
void show_write_progress(Console& console, const std::string& prefix, std::string_view event,
                         const Json& payload) {
  if (event != "module://write-progress") return;
  const std::string kind = payload.value("kind", "");
  if (kind == "writing") {
    console.err(fmt::format("{}writing output O{}\n", prefix, payload.value("index", 0)));
  } else if (kind == "rebooting") {
    console.err(fmt::format("{}rebooting the module\n", prefix));
  }
}

std::string progress_prefix(const WriteJob& job) {
  return job.one_of_many ? fmt::format("{}: ", job.port) : std::string();
}

// Only the spoken form gets the article. The stored part stays "restart", because interruption()
// compares parts by their exact text and outcome() puts them into the JSON as they are.
std::string part_text(const std::string& part) { return part == "restart" ? "the restart" : part; }

std::string parts_text(const std::vector<std::string>& parts) {
  std::vector<std::string> texts;
  for (const std::string& part : parts) texts.push_back(part_text(part));
  return fmt::format("{}", fmt::join(texts, ", "));
}

}  // namespace

std::string changes_block(std::string_view heading, const std::vector<Change>& changes) {
  std::string text = fmt::format("{}\n", heading);
  for (const Change& change : changes) text += fmt::format("  {}\n", change_text(change));
  return text;
}

// The order of the tests matters: with both lists empty the first one wins and the text is "not
// written (interrupted)". With sent {name} and not_sent {watchdog} it reads "partly written
// (interrupted): sent name; not sent: watchdog".
std::string interruption_text(const Interruption& interruption) {
  if (interruption.sent.empty()) return "not written (interrupted)";
  if (interruption.not_sent.empty()) return "written, not checked (interrupted)";
  return fmt::format("partly written (interrupted): sent {}; not sent: {}",
                     parts_text(interruption.sent), parts_text(interruption.not_sent));
}

std::string outcome_text(const WriteSteps& steps) {
  switch (steps.result()) {
    case WriteResult::Interrupted: {
      std::string text = steps.failure();
      if (!text.empty()) text[0] = static_cast<char>(std::toupper(text[0]));
      return text + ".\n";
    }
    case WriteResult::Failed: return "";
    case WriteResult::Unchanged:
    case WriteResult::Verified: return "Written and verified.\n";
    case WriteResult::Differs:
      return changes_block("Written, but the module reports something else (sent → reported):",
                           steps.differences());
    case WriteResult::NotAnswered:
      // send_channels() has already reported a lost connection on stderr when the job is a single
      // module.
      if (steps.connection_lost()) return "";
      return fmt::format("Written, not verified: {}.\n", steps.failure());
  }
  return "";
}

std::string result_text(WriteResult result, const std::string& failure) {
  switch (result) {
    case WriteResult::Failed: return fmt::format("failed: {}", failure);
    case WriteResult::Unchanged: return "verified (no changes)";
    case WriteResult::Verified: return "verified";
    case WriteResult::Differs: return "differs";
    case WriteResult::NotAnswered: return "not answered";
    // The failure text of an interrupted write is already complete, so it gets no "failed: " in
    // front.
    case WriteResult::Interrupted: return failure;
  }
  return "failed";
}

std::string_view json_name(WriteResult result) {
  switch (result) {
    case WriteResult::Failed: return "failed";
    case WriteResult::Unchanged: return "unchanged";
    case WriteResult::Verified: return "verified";
    case WriteResult::Differs: return "differs";
    case WriteResult::NotAnswered: return "not_answered";
    case WriteResult::Interrupted: return "interrupted";
  }
  return "failed";
}

// The parameter job is moved from first, so the later initialisers have to read job_. They run in
// the order the members are declared, which is why job_ must stay ahead of core_ and watch_, and
// core_ ahead of watch_.
WriteSteps::WriteSteps(WriteJob job, Env& env, StoredConfig wanted)
    : job_(std::move(job)),
      env_(env),
      console_(env.console),
      wanted_(std::move(wanted)),
      journal_(env),
      core_(env.console, {job_.events, std::nullopt, env.delay}),
      watch_(core_.app(),
             [this, prefix = progress_prefix(job_)](std::string_view event, const Json& payload) {
               // After Ctrl+C the write ends at its next line, which is not sent.
               if (!interrupted(env_)) show_write_progress(console_, prefix, event, payload);
             }) {}

bool WriteSteps::read_and_plan() {
  if (!read_module(
          core_, watch_, job_.port, job_.timeout,
          [](const ModuleReport& report) { return report.has_settings(); }, env_, journal_)) {
    // result_ is still Failed from its initial value here; stopped() replaces both it and this
    // text when Ctrl+C was the cause.
    failure_ = "the module could not be read";
    if (interrupted(env_)) stopped();
    return false;
  }
  const StoredConfig current = watch_.with([this](const Observed& o) {
    module_ = o.report.identity();
    return o.report.settings();
  });
  // Two views of the same difference: plan_ decides which lines are sent, while changes_ is what
  // is shown and decides whether there is anything to write at all.
  plan_ = plan_write(current, wanted_);
  changes_ = config_changes(current, wanted_);
  if (changes_.empty()) result_ = WriteResult::Unchanged;
  planned_ = true;
  return true;
}

void WriteSteps::leave() { disconnect(core_); }

// Unlike stop_sending(), this makes no journal entry, since no line of the write has begun.
void WriteSteps::interrupt() {
  disconnect(core_);
  stopped();
}

// Call this only once parts_sent_ is up to date: the failure text is worked out here and not
// refreshed later.
void WriteSteps::stopped() {
  result_ = WriteResult::Interrupted;
  failure_ = interruption_text(interruption());
  failure_code_ = "interrupted";
}

// Asked right before a line is sent. When it returns true the connection is closed, the lines
// written so far are journalled and the result is set, so the caller has only to return.
bool WriteSteps::stop_sending() {
  if (!interrupted(env_)) return false;
  disconnect(core_);
  record_write("interrupted");
  stopped();
  return true;
}

// Rebuilds the full list of parts from the plan, in sending order, and takes away those already
// sent. If the plan touches the name and channels 1 and 6 and only the name went, not_sent is
// "channel 1", "channel 6", "restart". Parts are matched by text, so the strings built here must
// equal those the send methods add to parts_sent_.
Interruption WriteSteps::interruption() const {
  std::vector<std::string> planned;
  if (plan_changes({ChangeField::Name})) planned.emplace_back("name");
  if (plan_changes({ChangeField::Timeout, ChangeField::Outputs})) planned.emplace_back("watchdog");
  const std::vector<std::size_t> channels = planned_channels();
  for (const std::size_t i : channels) planned.push_back(fmt::format("channel {}", i));
  // The restart belongs to the channel write; a plan with only the name or the watchdog has none.
  if (!channels.empty()) planned.emplace_back("restart");
  Interruption out{parts_sent_, {}};
  for (const std::string& part : planned) {
    if (std::ranges::find(parts_sent_, part) == parts_sent_.end()) out.not_sent.push_back(part);
  }
  return out;
}

WriteResult WriteSteps::write_and_check() {
  if (changes_.empty()) {
    leave();
    return result_ = WriteResult::Unchanged;
  }
  // A send step that returns false has already set result_ and closed the connection, so nothing
  // more is done here.
  if (send_name_and_watchdog() && send_channels()) {
    console_.err(fmt::format("{}written: {}\n", progress_prefix(job_), fmt::join(written_, ", ")));
    verify();
  }
  return result_;
}

Json WriteSteps::outcome(bool dry_run) const {
  // "written" starts from sent_, so a write that failed at the watchdog after the name went
  // through still says true.
  Json outcome = {{"changes", to_json(changes_)}, {"dry_run", dry_run}, {"written", sent_}};
  if (result_ == WriteResult::Verified || result_ == WriteResult::Differs ||
      result_ == WriteResult::NotAnswered) {
    outcome["written"] = true;
    // False when the module did not answer; differences_ is then still empty and "verified" is
    // false as well.
    outcome["reported"] = reported_;
    outcome["verified"] = result_ == WriteResult::Verified;
    outcome["differences"] = to_json(differences_);
  }
  if (result_ == WriteResult::Interrupted) {
    const Interruption stop = interruption();
    outcome["interrupted"] = true;
    outcome["sent"] = stop.sent;
    outcome["not_sent"] = stop.not_sent;
  }
  return outcome;
}

bool WriteSteps::plan_changes(std::initializer_list<ChangeField> fields) const {
  return std::ranges::any_of(plan_, [&](const orlan::Change& c) {
    return std::ranges::find(fields, c.field) != fields.end();
  });
}

// Several changes to one channel count once, and the result is in ascending order whatever the
// order of the plan: changes on channels 6, 1 and 6 give {1, 6}. A channel number of CHANNEL_COUNT
// or more makes at() throw.
std::vector<std::size_t> WriteSteps::planned_channels() const {
  std::array<bool, CHANNEL_COUNT> flagged{};
  for (const orlan::Change& change : plan_) {
    if (change.channel) flagged.at(*change.channel) = true;
  }
  std::vector<std::size_t> channels;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (flagged[i]) channels.push_back(i);
  }
  return channels;
}

// The name and the watchdog, each only when the plan changes it.
bool WriteSteps::send_name_and_watchdog() {
  const std::string prefix = progress_prefix(job_);
  if (plan_changes({ChangeField::Name})) {
    if (stop_sending()) return false;
    console_.err(
        fmt::format("{}writing the name {}\n", prefix, json::to_text(Json(wanted_.module_name))));
    if (auto reply = call(core_, "write_name", {{"name", wanted_.module_name}}); !reply) {
      give_up(reply);
      return false;
    }
    // Marked only after a good reply, so if the watchdog then fails, give_up() journals the name
    // as the one line written.
    sent_ = true;
    written_.emplace_back("name");
    parts_sent_.emplace_back("name");
  }
  // A change to either the timeout or the outputs sends the whole watchdog.
  if (plan_changes({ChangeField::Timeout, ChangeField::Outputs})) {
    if (stop_sending()) return false;
    console_.err(fmt::format("{}writing the watchdog\n", prefix));
    if (auto reply = call(core_, "write_watchdog", {{"watchdog", to_json(wanted_.watchdog)}});
        !reply) {
      give_up(reply);
      return false;
    }
    sent_ = true;
    written_.emplace_back("watchdog");
    parts_sent_.emplace_back("watchdog");
  }
  return true;
}

// The channels the plan changes; the module reboots to take them, and the
// write goes on once it is back. Ctrl+C lets the module go at once, so that
// the write ends at its next line (a line on its way is finished first).
bool WriteSteps::send_channels() {
  const std::vector<std::size_t> changed = planned_channels();
  // Without channels there is no reboot to wait for, so the write is journalled here and the check
  // can follow at once.
  if (changed.empty()) {
    record_write();
    return true;
  }
  if (stop_sending()) return false;
  // One flag per channel, by position, next to the full channel list: changed {1, 3} gives false,
  // true, false, true, then false for the rest.
  Json dirty = Json::array();
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    dirty.push_back(std::ranges::find(changed, i) != changed.end());
  }
  auto pending =
      core_.start("write_channels", {{"channels", to_json(wanted_.channels)}, {"dirty", dirty}});
  bool let_go = false;
  // The loop goes on after the disconnect until the command ends, because only its reply tells
  // whether everything still went. let_go keeps the disconnect to a single call.
  while (pending->wait_for(kStopPoll) != std::future_status::ready) {
    if (!let_go && interrupted(env_)) {
      disconnect(core_);
      let_go = true;
    }
  }
  const CommandReply reply = pending->get();
  // A failed reply counts as an interruption only if the connection was let go here; otherwise it
  // is a real failure. A good reply after letting go means that every channel and the restart
  // went.
  if (!reply && let_go) {
    // The write ended at the step its last progress event began: every
    // channel before that one went, and the restart did not.
    auto [sent, restarting] =
        watch_.with([](const Observed& o) { return std::pair(o.channels_begun, o.rebooting); });
    // Begun channels {1, 6} without a reboot mean that 6 was announced but not sent, leaving {1}.
    // Once the reboot was announced, both went and the list stays whole.
    if (!restarting && !sent.empty()) sent.pop_back();
    for (const std::size_t i : sent) parts_sent_.push_back(fmt::format("channel {}", i));
    if (!sent.empty()) {
      sent_ = true;
      written_.push_back(channels_written(sent));
    }
    record_write("interrupted");
    stopped();
    return false;
  }
  if (!reply) {
    give_up(reply);
    return false;
  }
  sent_ = true;
  for (const std::size_t i : changed) parts_sent_.push_back(fmt::format("channel {}", i));
  parts_sent_.emplace_back("restart");
  written_.push_back(channels_written(changed));
  // Journalled before the wait, so the entry exists however the reboot turns out.
  record_write();
  // A lost link also ends the wait with true, so back alone doesn't mean the module returned;
  // Ctrl+C and link_lost have to be ruled out first.
  const bool back =
      !let_go && watch_.wait([](const Observed& o) { return o.came_back || o.link_lost; },
                             Clock::now() + job_.reboot_timeout, env_.interrupted);
  if (let_go || interrupted(env_)) {
    // All of it went; the module is not asked what it took.
    disconnect(core_);
    stopped();
    return false;
  }
  if (watch_.with([](const Observed& o) { return o.link_lost; })) {
    disconnect(core_);
    record_check(CheckOutcome::NotAnswered);
    failure_ = fmt::format("the connection to {} was lost after the reboot", job_.port);
    if (!job_.one_of_many) fail_line(console_, failure_);
    // Tells outcome_text() to stay silent, which sets this case apart from a module that merely
    // kept quiet.
    connection_lost_ = true;
    result_ = WriteResult::NotAnswered;
    return false;
  }
  if (!back) {
    not_answered(fmt::format("within {} after its reboot", seconds_text(job_.reboot_timeout)));
    return false;
  }
  console_.err(fmt::format("{}the module is back\n", progress_prefix(job_)));
  return true;
}

// What the module holds now, against what was sent.
void WriteSteps::verify() {
  // After Ctrl+C the module is not asked, or no longer waited for.
  const std::optional<StoredConfig> reported =
      interrupted(env_) ? std::nullopt : settings_after_write();
  // An empty result can mean silence or Ctrl+C, so the interruption is asked about again. Settings
  // that arrived before Ctrl+C are still compared.
  if (!reported && interrupted(env_)) {
    disconnect(core_);
    stopped();
    return;
  }
  if (!reported) {
    not_answered(fmt::format("within {}", seconds_text(kVerifyTimeout)));
    return;
  }
  disconnect(core_);
  reported_ = true;
  // Wanted comes first here, so that a difference reads sent → reported; read_and_plan() puts the
  // module's value first.
  differences_ = config_changes(wanted_, *reported);
  // The journal keeps the core's facts: sent → reported.
  const std::vector<orlan::Change> reported_otherwise = plan_write(wanted_, *reported);
  module_.name = reported->module_name;  // the check names the module as it is now
  // The verdict rests on differences_; the list from plan_write() goes only into the journal, and
  // nothing is sent from it.
  const bool verified = differences_.empty();
  record_check(verified ? CheckOutcome::Verified : CheckOutcome::Differs, reported_otherwise);
  result_ = verified ? WriteResult::Verified : WriteResult::Differs;
}

// Asks the module for its settings anew and waits up to kVerifyTimeout for
// all of them; what it reported before is forgotten first. Nothing when the
// module stays silent or goes away.
std::optional<StoredConfig> WriteSteps::settings_after_write() {
  // Without this the settings from the first read would satisfy the wait below at once and be
  // compared as if they were new. It has to precede the query, or it could wipe out the answer.
  watch_.with([](Observed& o) { o.report = ModuleReport{}; });
  if (auto asked = call(core_, "query"); !asked) return std::nullopt;
  watch_.wait([](const Observed& o) { return o.report.has_settings() || o.link_lost; },
              Clock::now() + kVerifyTimeout, env_.interrupted);
  // The outcome of the wait is not used; the state itself shows whether it ended with settings, a
  // lost link, a timeout or Ctrl+C.
  return watch_.with([](const Observed& o) -> std::optional<StoredConfig> {
    if (o.link_lost || !o.report.has_settings()) return std::nullopt;
    return o.report.settings();
  });
}

// Ends a write whose command was refused or failed. Lines that went before it stay in written_ and
// reach the journal together with the error code.
void WriteSteps::give_up(const CommandReply& reply) {
  failure_ = error_sentence(reply.error());
  failure_code_ = error_code(reply.error());
  if (!job_.one_of_many) fail_line(console_, failure_);
  disconnect(core_);
  record_write(error_code(reply.error()));
  result_ = WriteResult::Failed;
}

// What was sent, as planned; on a failure, what went before it.
void WriteSteps::record_write(std::optional<std::string> error) {
  journal_.record(
      write_entry(journal_.origin(), job_.port, module_, plan_, written_, error, wanted_));
}

void WriteSteps::record_check(CheckOutcome outcome, const std::vector<orlan::Change>& differences) {
  journal_.record(check_entry(journal_.origin(), job_.port, module_, outcome, differences));
}

// Takes the end of the sentence, such as "within" and a time. Nothing is printed here;
// outcome_text() or the caller says it from failure_.
void WriteSteps::not_answered(const std::string& why) {
  disconnect(core_);
  record_check(CheckOutcome::NotAnswered);
  failure_ = fmt::format("the module did not report back {}", why);
  result_ = WriteResult::NotAnswered;
}

}  // namespace orlan::cli::verb
