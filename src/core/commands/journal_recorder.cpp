#include "core/commands/journal_recorder.hpp"

#include <utility>

namespace orlan {

using json::Json;

JournalRecorder::JournalRecorder(Journal& journal, Origin origin, AppHandle& app)
    : journal_(journal), origin_(std::move(origin)), app_(app) {}

void JournalRecorder::observe(std::string_view event, const Json& payload) {
  if (event == "serial://disconnected") {
    std::lock_guard lock(mutex_);
    report_ = ModuleReport{};
    introduced_ = false;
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
  record(check_entry(origin_, port(), module(), outcome, differences));
  return differences;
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
