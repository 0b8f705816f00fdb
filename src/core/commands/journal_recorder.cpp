#include "core/commands/journal_recorder.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace orlan {

using json::Json;

JournalRecorder::JournalRecorder(Journal& journal, Origin origin, AppHandle& app)
    : journal_(journal), origin_(std::move(origin)), app_(app) {}

void JournalRecorder::observe(std::string_view event, const Json& payload) {
  if (event == "serial://disconnected") {
    std::lock_guard lock(mutex_);
    report_ = ModuleReport{};
    introduced_ = false;
    replacement_.reset();
    return;
  }
  if (!event.starts_with("module://")) return;
  std::optional<Entry> introduction;
  {
    std::lock_guard lock(mutex_);
    report_.take(event, payload);
    if (!introduced_ && report_.has_identity() && report_.known_settings().module_name) {
      introduced_ = true;
      introduction = connect_entry(origin_, port_, report_.identity());
    }
  }
  if (introduction) record(*introduction);
}

void JournalRecorder::connected(std::string port) {
  std::lock_guard lock(mutex_);
  port_ = std::move(port);
  report_ = ModuleReport{};
  introduced_ = false;
  replacement_.reset();
}

void JournalRecorder::connect_failed(std::string port, std::string_view code) {
  record(connect_failed_entry(origin_, std::move(port), code));
}

namespace {

// `sent` over `base`: what the module holds once the write went through.
ConfigSide overlaid(ConfigSide base, const ConfigSide& sent) {
  if (sent.module_name) base.module_name = sent.module_name;
  if (sent.watchdog) base.watchdog = sent.watchdog;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (sent.channels[i]) base.channels[i] = sent.channels[i];
  }
  return base;
}

std::optional<StoredConfig> whole(const ConfigSide& side) {
  if (!side.module_name || !side.watchdog) return std::nullopt;
  StoredConfig config;
  config.version = 1;
  config.module_name = *side.module_name;
  config.watchdog = *side.watchdog;
  for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
    if (!side.channels[i]) return std::nullopt;
    config.channels[i] = *side.channels[i];
  }
  return config;
}

}  // namespace

JournalRecorder::PendingWrite JournalRecorder::begin_write(const ConfigSide& sent) const {
  std::lock_guard lock(mutex_);
  const ConfigSide current = report_.known_settings();
  const ConfigSide after = overlaid(current, sent);
  return {port_, report_.identity(), sent, plan_write(current, after), whole(after)};
}

void JournalRecorder::end_write(const PendingWrite& write, const std::vector<std::string>& written,
                                std::optional<std::string_view> error) {
  if (!error) {
    std::lock_guard lock(mutex_);
    if (write.sent.module_name) report_.take("module://name", Json(*write.sent.module_name));
    if (write.sent.watchdog) report_.take("module://watchdog", to_json(*write.sent.watchdog));
    for (std::size_t i = 0; i < CHANNEL_COUNT; ++i) {
      if (!write.sent.channels[i]) continue;
      report_.take("module://channel",
                   {{"index", i}, {"channel", to_json(*write.sent.channels[i])}});
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (error && replacement_ && !replacement_->failure)
      replacement_->failure = std::string(*error);
    if (restoring_) {
      restoring_->plan.insert(restoring_->plan.end(), write.plan.begin(), write.plan.end());
      if (error && !restoring_->failure) restoring_->failure = std::string(*error);
    }
  }
  record(write_entry(origin_, write.port, write.module, write.plan, written, error, write.wanted));
}

std::vector<Change> JournalRecorder::check(const ConfigSide& sent,
                                           const std::optional<ConfigSide>& reported,
                                           bool restarted) {
  std::vector<Change> differences;
  CheckOutcome outcome = CheckOutcome::NotAnswered;
  if (reported) {
    differences = plan_write(sent, *reported);
    if (!differences.empty()) {
      outcome = CheckOutcome::Differs;
    } else if (restarted) {
      outcome = CheckOutcome::Verified;
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (replacement_) replacement_->checks.push_back(outcome);
  }
  record(check_entry(origin_, port(), module(), outcome, differences));
  return differences;
}

std::expected<std::vector<ReplaceCandidate>, JournalError> JournalRecorder::candidates() {
  return replace_candidates(journal_, module());
}

namespace {

Json replace_refused(std::string_view reason, const std::string& old) {
  return {{"code", kReplaceRefused},
          {"message", fmt::format("the module may not take the place of {} ({})", old, reason)},
          {"values", {{"reason", reason}, {"old", old}}}};
}

}  // namespace

std::expected<ReplaceCandidate, Json> JournalRecorder::start_replacement(const std::string& old) {
  const ModuleIdentity now = module();
  auto found = candidates();
  if (!found) return std::unexpected(to_json(found.error()));
  for (ReplaceCandidate& candidate : *found) {
    if (candidate.seen.module.serial != old) continue;
    std::lock_guard lock(mutex_);
    replacement_ = Replacement{old, {}, std::nullopt};
    return std::move(candidate);
  }
  // Why not, in the order the rule asks it.
  auto own = journal_.entries({now.serial, std::nullopt, std::nullopt});
  if (!own) return std::unexpected(to_json(own.error()));
  if (!new_to_journal(*own)) return std::unexpected(replace_refused("not_new", old));
  auto theirs = journal_.entries({old, std::nullopt, std::nullopt});
  if (!theirs) return std::unexpected(to_json(theirs.error()));
  if (theirs->empty()) return std::unexpected(replace_refused("unknown_module", old));
  const ModuleIdentity was{theirs->front().module.model, old, "", ""};
  if (auto refused = replace_refusal(now, was)) {
    return std::unexpected(replace_refused(
        *refused == ReplaceRefusal::SameModule ? "same_module" : "other_model", old));
  }
  return std::unexpected(replace_refused("no_verified_config", old));
}

std::optional<std::string> JournalRecorder::finish_replacement() {
  std::optional<Replacement> done;
  {
    std::lock_guard lock(mutex_);
    done = std::exchange(replacement_, std::nullopt);
  }
  if (!done) return std::nullopt;
  std::string result = done->checks.empty() ? "unchanged" : "verified";
  if (done->failure) {
    result = "failed";
  } else if (std::ranges::find(done->checks, CheckOutcome::NotAnswered) != done->checks.end()) {
    result = json_name(CheckOutcome::NotAnswered);
  } else if (std::ranges::find(done->checks, CheckOutcome::Differs) != done->checks.end()) {
    result = json_name(CheckOutcome::Differs);
  }
  record(replace_entry(origin_, port(), module(), done->old, result, done->failure));
  return result;
}

void JournalRecorder::start_restore(std::string backup) {
  std::lock_guard lock(mutex_);
  restoring_ = Restoring{std::move(backup), port_, report_.identity(), {}, std::nullopt};
}

void JournalRecorder::finish_restore() {
  std::optional<Restoring> done;
  {
    std::lock_guard lock(mutex_);
    done = std::exchange(restoring_, std::nullopt);
  }
  if (!done) return;
  record(restore_entry(origin_, done->port, done->module, done->backup, done->plan, done->failure));
}

std::string JournalRecorder::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

ModuleIdentity JournalRecorder::module() const {
  std::lock_guard lock(mutex_);
  return report_.identity();
}

void JournalRecorder::record(const Entry& entry) {
  if (auto stored = journal_.record(entry); !stored) {
    app_.emit(kJournalUnavailableEvent, to_json(stored.error()));
  } else {
    app_.emit(kJournalRecordedEvent, {{"serial", entry.module.serial}});
  }
}

void ObservedApp::emit(std::string_view event, json::Json payload) {
  recorder_.observe(event, payload);
  app_.emit(event, std::move(payload));
}

}  // namespace orlan
