// write: a configuration file onto the module, only what differs, then read
// back and compared.
#include <algorithm>
#include <array>
#include <expected>
#include <initializer_list>
#include <vector>

#include <fmt/format.h>

#include "core/configs/changes.hpp"
#include "orlanctl/config_changes.hpp"
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

// How long the module has to report its settings after a write.
constexpr std::chrono::milliseconds kVerifyTimeout = 5s;

void show_write_progress(Console& console, std::string_view event, const Json& payload) {
  if (event != "module://write-progress") return;
  const std::string kind = payload.value("kind", "");
  if (kind == "writing") {
    console.err(fmt::format("writing channel {}\n", payload.value("index", 0)));
  } else if (kind == "rebooting") {
    console.err("rebooting the module\n");
  }
}

// Lines of changes under a heading, indented.
std::string changes_block(std::string_view heading, const std::vector<Change>& changes) {
  std::string text = fmt::format("{}\n", heading);
  for (const Change& change : changes) text += fmt::format("  {}\n", change_text(change));
  return text;
}

// One write, step by step. Each step that can end the write gives the exit
// status it ends with; by then it has said why and closed the connection.
// With --json nothing is said along the way: the outcome is printed as one
// document when the write ends (unless it failed before writing anything
// could be judged).
class WriteSteps {
 public:
  WriteSteps(const WriteRequest& r, Env& env, StoredConfig wanted)
      : r_(r),
        console_(env.console),
        env_(env),
        wanted_(std::move(wanted)),
        journal_(env),
        core_(env.console, {r.events, std::nullopt, env.delay}),
        watch_(core_.app(), [this](std::string_view event, const Json& payload) {
          show_write_progress(console_, event, payload);
        }) {}

  int run() {
    const auto current = read_current();
    if (!current) return kExitFailed;
    if (auto ended = show_changes(*current)) return *ended;
    std::vector<std::string> written;
    if (auto ended = send_name_and_watchdog(written)) return *ended;
    if (auto ended = send_channels(written)) return *ended;
    console_.err(fmt::format("written: {}\n", fmt::join(written, ", ")));
    return verify();
  }

 private:
  // The module's settings as it reports them before anything is sent.
  std::optional<StoredConfig> read_current() {
    if (!read_module(
            core_, watch_, r_.port, r_.timeout,
            [](const ModuleReport& report) { return report.has_settings(); }, env_, journal_)) {
      return std::nullopt;
    }
    return watch_.with([this](const Observed& o) {
      module_ = o.report.identity();
      return o.report.settings();
    });
  }

  // What would change; the end when nothing does or on a dry run.
  std::optional<int> show_changes(const StoredConfig& current) {
    plan_ = plan_write(current, wanted_);
    const std::vector<Change> changes = config_changes(current, wanted_);
    outcome_ = {{"changes", to_json(changes)}, {"dry_run", r_.dry_run}, {"written", false}};
    if (changes.empty()) {
      disconnect(core_);
      say(fmt::format("No changes: the module on {} already holds the settings of {}.\n", r_.port,
                      r_.file.string()));
      return finish(kExitOk);
    }
    say(changes_block(fmt::format("Changes to the module on {} (module value → value in {}):",
                                  r_.port, r_.file.string()),
                      changes));
    if (r_.dry_run) {
      disconnect(core_);
      say("Dry run: nothing was sent to the module.\n");
      return finish(kExitOk);
    }
    return std::nullopt;
  }

  // Whether the plan changes one of `fields`.
  bool plan_changes(std::initializer_list<ChangeField> fields) const {
    return std::ranges::any_of(plan_, [&](const orlan::Change& c) {
      return std::ranges::find(fields, c.field) != fields.end();
    });
  }

  // The name and the watchdog, each only when the plan changes it.
  std::optional<int> send_name_and_watchdog(std::vector<std::string>& written) {
    if (plan_changes({ChangeField::Name})) {
      console_.err(fmt::format("writing the name {}\n", json::to_text(Json(wanted_.module_name))));
      if (auto reply = call(core_, "write_name", {{"name", wanted_.module_name}}); !reply) {
        return give_up(reply, written);
      }
      written.emplace_back("name");
    }
    if (plan_changes({ChangeField::Timeout, ChangeField::Outputs})) {
      console_.err("writing the watchdog\n");
      if (auto reply = call(core_, "write_watchdog", {{"watchdog", to_json(wanted_.watchdog)}});
          !reply) {
        return give_up(reply, written);
      }
      written.emplace_back("watchdog");
    }
    return std::nullopt;
  }

  // The channels the plan changes; the module reboots to take them, and the
  // write goes on once it is back.
  std::optional<int> send_channels(std::vector<std::string>& written) {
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
      record_write(written);
      return std::nullopt;
    }
    auto reply =
        call(core_, "write_channels", {{"channels", to_json(wanted_.channels)}, {"dirty", dirty}});
    if (!reply) return give_up(reply, written);
    written.push_back(
        fmt::format("channel{} {}", changed.size() == 1 ? "" : "s", fmt::join(changed, ", ")));
    record_write(written);
    const bool back = watch_.wait([](const Observed& o) { return o.came_back || o.link_lost; },
                                  Clock::now() + r_.reboot_timeout, env_.interrupted);
    if (watch_.with([](const Observed& o) { return o.link_lost; })) {
      disconnect(core_);
      record_check(CheckOutcome::NotAnswered);
      fail_line(console_, fmt::format("the connection to {} was lost after the reboot", r_.port));
      return kExitFailed;
    }
    if (!back) {
      return unverified(fmt::format("within {} after its reboot", seconds_text(r_.reboot_timeout)));
    }
    console_.err("the module is back\n");
    return std::nullopt;
  }

  // What the module holds now, against what was sent.
  int verify() {
    const std::optional<StoredConfig> reported = settings_after_write();
    if (!reported) return unverified(fmt::format("within {}", seconds_text(kVerifyTimeout)));
    disconnect(core_);
    const std::vector<Change> differences = config_changes(wanted_, *reported);
    outcome_["written"] = true;
    outcome_["reported"] = true;
    outcome_["verified"] = differences.empty();
    outcome_["differences"] = to_json(differences);
    // The journal keeps the core's facts: sent → reported.
    const std::vector<orlan::Change> reported_otherwise = plan_write(wanted_, *reported);
    module_.name = reported->module_name;  // the check names the module as it is now
    record_check(differences.empty() ? CheckOutcome::Verified : CheckOutcome::Differs,
                 reported_otherwise);
    if (differences.empty()) {
      say("Written and verified.\n");
      return finish(kExitOk);
    }
    say(changes_block("Written, but the module reports something else (sent → reported):",
                      differences));
    return finish(kExitFailed);
  }

  // Asks the module for its settings anew and waits up to kVerifyTimeout for
  // all of them; what it reported before is forgotten first. Nothing when the
  // module stays silent or goes away.
  std::optional<StoredConfig> settings_after_write() {
    watch_.with([](Observed& o) { o.report = ModuleReport{}; });
    if (auto asked = call(core_, "query"); !asked) return std::nullopt;
    watch_.wait([](const Observed& o) { return o.report.has_settings() || o.link_lost; },
                Clock::now() + kVerifyTimeout, env_.interrupted);
    return watch_.with([](const Observed& o) -> std::optional<StoredConfig> {
      if (o.link_lost || !o.report.has_settings()) return std::nullopt;
      return o.report.settings();
    });
  }

  // Text as it happens; with --json the document at the end says it all.
  void say(const std::string& text) {
    if (!r_.json) console_.out(text);
  }

  int finish(int status) {
    if (r_.json) console_.out(pretty(outcome_));
    return status;
  }

  int give_up(const CommandReply& reply, const std::vector<std::string>& written) {
    fail_line(console_, error_sentence(reply.error()));
    disconnect(core_);
    record_write(written, error_code(reply.error()));
    return kExitFailed;
  }

  // What was sent, as planned; on a failure, what went before it.
  void record_write(const std::vector<std::string>& written,
                    std::optional<std::string> error = std::nullopt) {
    journal_.record(write_entry(journal_.origin(), r_.port, module_, plan_, written, error));
  }

  void record_check(CheckOutcome outcome, const std::vector<orlan::Change>& differences = {}) {
    journal_.record(check_entry(journal_.origin(), r_.port, module_, outcome, differences));
  }

  int unverified(const std::string& why) {
    disconnect(core_);
    record_check(CheckOutcome::NotAnswered);
    outcome_["written"] = true;
    outcome_["reported"] = false;
    outcome_["verified"] = false;
    outcome_["differences"] = Json::array();
    say(fmt::format("Written, not verified: the module did not report back {}.\n", why));
    return finish(kExitFailed);
  }

  const WriteRequest& r_;
  Console& console_;
  Env& env_;
  const StoredConfig wanted_;
  std::vector<orlan::Change> plan_;  // what differs, as the core decides it
  ModuleIdentity module_;  // as read before the write; the check gives the name reported after
  Json outcome_;
  JournalLog journal_;
  CoreSession core_;
  ModuleWatch watch_;  // after the session, whose events it watches
};

}  // namespace

int run_write(const WriteRequest& r, Env& env) {
  auto wanted = read_config_file(r.file);
  if (!wanted) {
    fail_line(env.console, wanted.error());
    return kExitFailed;
  }
  WriteSteps steps(r, env, std::move(*wanted));
  return steps.run();
}

}  // namespace orlan::cli::verb
