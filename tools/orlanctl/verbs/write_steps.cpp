#include "orlanctl/verbs/write_steps.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "orlanctl/text_output.hpp"

namespace orlan::cli::verb {
namespace {

// How long the module has to report its settings after a write.
constexpr std::chrono::milliseconds kVerifyTimeout = 5s;

void show_write_progress(Console& console, const std::string& prefix, std::string_view event,
                         const Json& payload) {
  if (event != "module://write-progress") return;
  const std::string kind = payload.value("kind", "");
  if (kind == "writing") {
    console.err(fmt::format("{}writing channel {}\n", prefix, payload.value("index", 0)));
  } else if (kind == "rebooting") {
    console.err(fmt::format("{}rebooting the module\n", prefix));
  }
}

std::string progress_prefix(const WriteJob& job) {
  return job.one_of_many ? fmt::format("{}: ", job.port) : std::string();
}

}  // namespace

std::string changes_block(std::string_view heading, const std::vector<Change>& changes) {
  std::string text = fmt::format("{}\n", heading);
  for (const Change& change : changes) text += fmt::format("  {}\n", change_text(change));
  return text;
}

std::string outcome_text(const WriteSteps& steps) {
  switch (steps.result()) {
    case WriteResult::Failed: return "";
    case WriteResult::Unchanged:
    case WriteResult::Verified: return "Written and verified.\n";
    case WriteResult::Differs:
      return changes_block("Written, but the module reports something else (sent → reported):",
                           steps.differences());
    case WriteResult::NotAnswered:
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
  }
  return "failed";
}

WriteSteps::WriteSteps(WriteJob job, Env& env, StoredConfig wanted)
    : job_(std::move(job)),
      env_(env),
      console_(env.console),
      wanted_(std::move(wanted)),
      journal_(env),
      core_(env.console, {job_.events, std::nullopt, env.delay}),
      watch_(core_.app(),
             [this, prefix = progress_prefix(job_)](std::string_view event, const Json& payload) {
               show_write_progress(console_, prefix, event, payload);
             }) {}

bool WriteSteps::read_and_plan() {
  if (!read_module(
          core_, watch_, job_.port, job_.timeout,
          [](const ModuleReport& report) { return report.has_settings(); }, env_, journal_)) {
    failure_ = "the module could not be read";
    return false;
  }
  const StoredConfig current = watch_.with([this](const Observed& o) {
    module_ = o.report.identity();
    return o.report.settings();
  });
  plan_ = plan_write(current, wanted_);
  changes_ = config_changes(current, wanted_);
  if (changes_.empty()) result_ = WriteResult::Unchanged;
  planned_ = true;
  return true;
}

void WriteSteps::leave() { disconnect(core_); }

WriteResult WriteSteps::write_and_check() {
  if (changes_.empty()) {
    leave();
    return result_ = WriteResult::Unchanged;
  }
  if (send_name_and_watchdog() && send_channels()) {
    console_.err(fmt::format("{}written: {}\n", progress_prefix(job_), fmt::join(written_, ", ")));
    verify();
  }
  return result_;
}

Json WriteSteps::outcome(bool dry_run) const {
  Json outcome = {{"changes", to_json(changes_)}, {"dry_run", dry_run}, {"written", sent_}};
  if (result_ == WriteResult::Verified || result_ == WriteResult::Differs ||
      result_ == WriteResult::NotAnswered) {
    outcome["written"] = true;
    outcome["reported"] = reported_;
    outcome["verified"] = result_ == WriteResult::Verified;
    outcome["differences"] = to_json(differences_);
  }
  return outcome;
}

bool WriteSteps::plan_changes(std::initializer_list<ChangeField> fields) const {
  return std::ranges::any_of(plan_, [&](const orlan::Change& c) {
    return std::ranges::find(fields, c.field) != fields.end();
  });
}

// The name and the watchdog, each only when the plan changes it.
bool WriteSteps::send_name_and_watchdog() {
  const std::string prefix = progress_prefix(job_);
  if (plan_changes({ChangeField::Name})) {
    console_.err(
        fmt::format("{}writing the name {}\n", prefix, json::to_text(Json(wanted_.module_name))));
    if (auto reply = call(core_, "write_name", {{"name", wanted_.module_name}}); !reply) {
      give_up(reply);
      return false;
    }
    sent_ = true;
    written_.emplace_back("name");
  }
  if (plan_changes({ChangeField::Timeout, ChangeField::Outputs})) {
    console_.err(fmt::format("{}writing the watchdog\n", prefix));
    if (auto reply = call(core_, "write_watchdog", {{"watchdog", to_json(wanted_.watchdog)}});
        !reply) {
      give_up(reply);
      return false;
    }
    sent_ = true;
    written_.emplace_back("watchdog");
  }
  return true;
}

// The channels the plan changes; the module reboots to take them, and the
// write goes on once it is back.
bool WriteSteps::send_channels() {
  std::array<bool, CHANNEL_COUNT> flagged{};
  for (const orlan::Change& change : plan_) {
    if (change.channel) flagged.at(*change.channel) = true;
  }
  Json dirty = Json::array();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    dirty.push_back(flagged[i]);
    if (flagged[i]) changed.push_back(i);
  }
  if (changed.empty()) {
    record_write();
    return true;
  }
  auto reply =
      call(core_, "write_channels", {{"channels", to_json(wanted_.channels)}, {"dirty", dirty}});
  if (!reply) {
    give_up(reply);
    return false;
  }
  sent_ = true;
  written_.push_back(channels_written(changed));
  record_write();
  const bool back = watch_.wait([](const Observed& o) { return o.came_back || o.link_lost; },
                                Clock::now() + job_.reboot_timeout, env_.interrupted);
  if (watch_.with([](const Observed& o) { return o.link_lost; })) {
    disconnect(core_);
    record_check(CheckOutcome::NotAnswered);
    failure_ = fmt::format("the connection to {} was lost after the reboot", job_.port);
    if (!job_.one_of_many) fail_line(console_, failure_);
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
  const std::optional<StoredConfig> reported = settings_after_write();
  if (!reported) {
    not_answered(fmt::format("within {}", seconds_text(kVerifyTimeout)));
    return;
  }
  disconnect(core_);
  reported_ = true;
  differences_ = config_changes(wanted_, *reported);
  // The journal keeps the core's facts: sent → reported.
  const std::vector<orlan::Change> reported_otherwise = plan_write(wanted_, *reported);
  module_.name = reported->module_name;  // the check names the module as it is now
  const bool verified = differences_.empty();
  record_check(verified ? CheckOutcome::Verified : CheckOutcome::Differs, reported_otherwise);
  result_ = verified ? WriteResult::Verified : WriteResult::Differs;
}

// Asks the module for its settings anew and waits up to kVerifyTimeout for
// all of them; what it reported before is forgotten first. Nothing when the
// module stays silent or goes away.
std::optional<StoredConfig> WriteSteps::settings_after_write() {
  watch_.with([](Observed& o) { o.report = ModuleReport{}; });
  if (auto asked = call(core_, "query"); !asked) return std::nullopt;
  watch_.wait([](const Observed& o) { return o.report.has_settings() || o.link_lost; },
              Clock::now() + kVerifyTimeout, env_.interrupted);
  return watch_.with([](const Observed& o) -> std::optional<StoredConfig> {
    if (o.link_lost || !o.report.has_settings()) return std::nullopt;
    return o.report.settings();
  });
}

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

void WriteSteps::not_answered(const std::string& why) {
  disconnect(core_);
  record_check(CheckOutcome::NotAnswered);
  failure_ = fmt::format("the module did not report back {}", why);
  result_ = WriteResult::NotAnswered;
}

}  // namespace orlan::cli::verb
