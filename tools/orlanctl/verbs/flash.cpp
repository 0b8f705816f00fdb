// flash: new firmware onto the module, with the module's settings stored
// first unless told otherwise, after asking (unless told otherwise).
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/base/sha256.hpp"
#include "core/firmware/firmware.hpp"
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/bootloader_probe.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

// "AR88S, serial 00:00:01:23:45:67, firmware 1.2", with "?" for what has not
// been reported. The model and the firmware text are the module's words:
// escaped, so that a control byte in them cannot drive the terminal.
std::string identity_text(const ModuleReport& report) {
  const std::string serial = report.serial_text();
  const std::string model = report.model();
  const std::string firmware = report.identity().firmware;
  return fmt::format("{}, serial {}, firmware {}", model.empty() ? "?" : printable(model),
                     serial.empty() ? "?" : serial, firmware.empty() ? "?" : printable(firmware));
}

// How long the module must be silent after answering the connect before the
// flasher takes the port, when it does not name itself in full.
constexpr auto kQuietLine = 300ms;
// When to say that the bootloader has not answered yet.
constexpr auto kBootloaderHint = 10s;
// How long a cancelled flash may take to end.
constexpr auto kFlashStopLimit = 10s;

// Says when the search for the bootloader begins ("flash://searching"), and
// shows "flash://progress" as a bar redrawn on one line, or as plain lines.
class FlashProgressView {
 public:
  FlashProgressView(Console& console, bool bar, std::string file)
      : console_(console), bar_(bar), file_(std::move(file)) {}

  void searching() {
    std::lock_guard lock(mutex_);
    console_.err(fmt::format("flashing {}: waiting for the bootloader (Ctrl+C cancels)\n", file_));
    search_started_ = Clock::now();
  }

  // Since when the bootloader is searched for, until a record was accepted.
  std::optional<Clock::time_point> searching_since() {
    std::lock_guard lock(mutex_);
    if (lines_ != 0) return std::nullopt;
    return search_started_;
  }

  void show(const Json& payload) {
    const std::size_t current = payload.value("current", std::size_t{0});
    const std::size_t total = payload.value("total", std::size_t{0});
    std::lock_guard lock(mutex_);
    if (bar_) {
      console_.err("\r" + progress_bar(current, total));
      drawn_ = true;
    } else {
      console_.err(fmt::format("line {} of {}\n", current, total));
    }
    lines_ = total;
    sent_ = current;
  }

  // Ends the bar's line so that what follows starts on a new one.
  void finish() {
    std::lock_guard lock(mutex_);
    if (drawn_) console_.err("\n");
    drawn_ = false;
  }

  std::size_t lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // How many records the bootloader has accepted.
  std::size_t sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  Console& console_;
  const bool bar_;
  const std::string file_;
  std::mutex mutex_;
  std::optional<Clock::time_point> search_started_;
  bool drawn_ = false;
  std::size_t lines_ = 0;
  std::size_t sent_ = 0;
};

// Why a flash makes no backup.
enum class NoBackup {
  Asked,       // --no-backup
  Bootloader,  // the module waits in its bootloader and has no settings to report
};

// The word --json gives it as "backup_skipped".
std::string_view json_name(NoBackup why) {
  return why == NoBackup::Bootloader ? "bootloader" : "no_backup";
}

// What is about to happen, as the question before a flash shows it.
std::string flash_summary_text(const Json& summary, const std::string& module,
                               std::optional<NoBackup> no_backup) {
  const Json file = summary.value("file", Json::object());
  const Json backup = summary.value("backup", Json());
  std::string backup_text = no_backup == NoBackup::Bootloader
                                ? "none (the module waits in its bootloader)"
                                : "none (--no-backup)";
  if (backup.is_string()) {
    backup_text =
        fmt::format("the module's settings are stored first, as {}", json::to_text(backup));
  }
  return fmt::format(
      "file:   {}, {} bytes, {} records\n"
      "module: {} on {}\n"
      "backup: {}\n",
      printable(file.value("name", "")), file.value("size", std::uint64_t{0}),
      file.value("records", std::uint64_t{0}), module, summary.value("port", ""), backup_text);
}

// A failure to store the backup, which comes before the module is touched.
bool backup_failed(const Json& error) {
  return error.is_object() && error.value("values", Json::object()).value("step", "") == "backup";
}

std::string backup_hint(const Json& error) {
  const std::string code = error.value("code", "");
  const std::string fix = code == "store_full"        ? "free some space on that disk"
                          : code == "store_read_only" ? "make the configuration folder writable"
                                                      : "put the configuration folder right";
  return fmt::format(
      "the backup could not be stored, so the firmware was not sent and the module was not "
      "touched: {} and flash again, or flash without a backup (--no-backup)",
      fix);
}

// The module as the flash needs to know it before anything is sent.
struct ModuleBeforeFlash {
  bool silent = false;  // not a single line came
  bool has_settings = false;
  StoredConfig settings;
  std::string model;
  std::string identity;
  ModuleIdentity journal;
};

// One flash, step by step. Each step that can end the flash gives the exit
// status it ends with; by then it has said why and closed the connection.
class FlashSteps {
 public:
  FlashSteps(const FlashRequest& r, Env& env, FlashFacts facts)
      : r_(r),
        env_(env),
        console_(env.console),
        journal_(env),
        facts_(std::move(facts)),
        core_(env.console, {r.events, r.file, env.delay}),
        view_(env.console, env.progress_bar, r.file.string()),
        progress_(core_.app().subscribe([this](std::string_view event, const Json& payload) {
          if (event == "flash://searching") view_.searching();
          if (event == "flash://progress") view_.show(payload);
        })),
        watch_(core_.app()) {}

  int run() {
    if (!connect(core_, console_, r_.port, journal_)) return kExitFailed;
    ModuleBeforeFlash module = wait_for_module();
    module_ = module.journal;
    journal_.record(connect_entry(journal_.origin(), r_.port, module_));
    if (r_.no_backup) no_backup_ = NoBackup::Asked;
    // A module that waits in its bootloader has no settings to back up, and
    // flashing it is just what finishes the update that left it there.
    if (!no_backup_ && !module.has_settings && module.silent && !interrupted(env_) &&
        waits_in_bootloader(core_)) {
      console_.err(flashing_from_bootloader_line(r_.port));
      no_backup_ = NoBackup::Bootloader;
      module.identity = "waiting in its bootloader";
    }
    if (!no_backup_ && !module.has_settings) {
      disconnect(core_);
      fail_line(console_,
                fmt::format("the module on {} did not report its settings within {}, so they "
                            "cannot be backed up; nothing was sent. --no-backup flashes without "
                            "a backup",
                            r_.port, seconds_text(kDefaultReadTimeout)));
      return kExitFailed;
    }
    if (auto ended = prepare(module)) return *ended;
    if (auto ended = confirm()) return *ended;
    return send();
  }

 private:
  // Waits until the module has told enough of itself (ready_to_flash), or
  // the limit: a module that stays silent (one left in its bootloader, say)
  // holds nothing up beyond it.
  ModuleBeforeFlash wait_for_module() {
    const auto connected = Clock::now();
    watch_.wait(
        [&](const Observed& o) {
          return ready_to_flash(o, !r_.no_backup, Clock::now(), kQuietLine);
        },
        connected + kDefaultReadTimeout, env_.interrupted);
    return watch_.with([](const Observed& o) {
      return ModuleBeforeFlash{o.last_line == Clock::time_point{},
                               o.report.has_settings(),
                               o.report.settings(),
                               o.report.model(),
                               identity_text(o.report),
                               o.report.identity()};
    });
  }

  // The core checks the file once more and keeps it; nothing is sent yet.
  // What it is about to do is shown.
  std::optional<int> prepare(const ModuleBeforeFlash& module) {
    const Json confirm = {{"model", module.model},
                          {"backup", no_backup_ ? Json(nullptr) : to_json(module.settings)}};
    auto summary = call(core_, "flash_firmware", {{"confirm", confirm}});
    if (!summary || !summary->is_object()) {
      disconnect(core_);
      if (!summary) {
        fail_reply(core_, console_, summary.error());
      } else {
        fail_line(console_, "no firmware file was chosen");
      }
      return kExitFailed;
    }
    console_.err(flash_summary_text(*summary, module.identity, no_backup_));
    // As proposed: the flash stores it before the bootloader is asked.
    if (const Json backup = summary->value("backup", Json()); backup.is_string()) {
      facts_.backup = backup.get<std::string>();
    }
    return std::nullopt;
  }

  // The question, unless --yes answered it.
  std::optional<int> confirm() {
    if (r_.yes) return std::nullopt;
    console_.err("flash this firmware? [y/N] ");
    console_.flush();
    const auto answer = env_.read_answer();
    if (answer && is_yes(*answer)) return std::nullopt;
    if (!answer) console_.err("\n");
    (void)call(core_, "flash_firmware", {{"confirmed", false}});
    disconnect(core_);
    fail_line(console_, "not confirmed; nothing was sent to the module");
    return kExitFailed;
  }

  // Sends the firmware, cancelling on Ctrl+C, and says how it went. A
  // bootloader that has not answered within --wait of the restart ends the
  // search: a script must not hang on a module that never gets there.
  int send() {
    auto pending = core_.start("flash_firmware", {{"confirmed", true}});
    bool hinted = false;
    std::optional<Clock::time_point> cancelled_at;
    while (pending->wait_for(kInterruptPoll) != std::future_status::ready) {
      const auto searching_since = view_.searching_since();
      const auto searched = searching_since ? Clock::now() - *searching_since : Clock::duration{};
      if (!hinted && searching_since && searched > kBootloaderHint && searched < r_.wait) {
        console_.err(fmt::format(
            "no answer from the bootloader yet; still trying until {} have passed (Ctrl+C "
            "cancels)\n",
            seconds_text(r_.wait)));
        hinted = true;
      }
      if (!interrupted(env_)) {
        // Counted from the search's start, which comes after the flasher
        // has cleared the stops of earlier flashes. It ends only the search,
        // so a bootloader that has just answered still gets its records.
        if (searching_since && searched >= r_.wait) {
          (void)call(core_, "cancel_flash", {{"reason", "no_bootloader"}});
        }
        continue;
      }
      // Asked again on every round: the flasher clears a cancel that comes
      // before it has taken the port.
      (void)call(core_, "cancel_flash");
      if (!cancelled_at) {
        view_.finish();
        console_.err("cancelling\n");
        cancelled_at = Clock::now();
      } else if (Clock::now() - *cancelled_at > kFlashStopLimit) {
        // The flasher looks at the flag at least once per record (whose
        // answer it awaits for 5 s at most); past that it is stuck elsewhere.
        fail_line(console_, "the flasher did not stop; giving up");
        record_flash("flash_cancelled");
        print_outcome(std::unexpected(Json("the flasher did not stop")));
        return kExitFailed;
      }
    }
    return report(pending->get());
  }

  int report(const CommandReply& reply) {
    progress_.reset();
    view_.finish();
    disconnect(core_);  // only if the flash failed before it took the port
    print_outcome(reply);
    if (!reply) {
      if (reply.error().is_object() && reply.error().value("code", "") == "flash_no_bootloader") {
        console_.err(fmt::format("no answer from the bootloader within {}; giving up\n",
                                 seconds_text(r_.wait)));
      }
      fail_reply(core_, console_, reply.error());
      if (backup_failed(reply.error())) fail_line(console_, backup_hint(reply.error()));
      record_flash(error_code(reply.error()));
      return kExitFailed;
    }
    if (!reply->is_object() || !reply->value("flashed", false)) {
      fail_line(console_, "no firmware file was chosen");
      return kExitFailed;
    }
    const Json backup = reply->value("backup", Json());
    facts_.backup = backup.is_string() ? std::optional(backup.get<std::string>()) : std::nullopt;
    record_flash(std::nullopt);
    console_.err(
        fmt::format("firmware sent: {} lines; the module restarts with it\n", view_.lines()));
    if (backup.is_string()) {
      console_.err(
          fmt::format("the settings from before are stored as {}\n", json::to_text(backup)));
    }
    return kExitOk;
  }

  // With --json: {"flashed", "backup", "backup_skipped" (when there is none:
  // "no_backup" or "bootloader"), "port", "file", "records" (the file's),
  // "records_sent", "error" (the failure's record)}.
  void print_outcome(const CommandReply& reply) {
    if (!r_.json) return;
    Json outcome = reply && reply->is_object() ? *reply : Json::object();
    if (!outcome.contains("flashed")) outcome["flashed"] = false;
    if (!outcome.contains("backup")) {
      outcome["backup"] = facts_.backup ? Json(*facts_.backup) : Json(nullptr);
    }
    if (outcome["backup"].is_null() && no_backup_)
      outcome["backup_skipped"] = json_name(*no_backup_);
    outcome["port"] = r_.port;
    outcome["file"] = facts_.file_name;
    outcome["records"] = facts_.records;
    outcome["records_sent"] = view_.sent();
    if (!reply) outcome["error"] = reply.error();
    console_.out(pretty(outcome));
  }

  void record_flash(std::optional<std::string> error) {
    facts_.records = std::max(facts_.records, view_.lines());
    journal_.record(flash_entry(journal_.origin(), r_.port, module_, facts_, error));
  }

  const FlashRequest& r_;
  Env& env_;
  Console& console_;
  JournalLog journal_;
  FlashFacts facts_;
  ModuleIdentity module_;
  std::optional<NoBackup> no_backup_;
  CoreSession core_;
  FlashProgressView view_;
  HeadlessApp::Subscription progress_;  // after the view it draws on
  ModuleWatch watch_;
};

}  // namespace

int run_flash(const FlashRequest& r, Env& env) {
  if (!r.yes && !env.read_answer) {
    env.console.err(usage_error_text(
        {"flash asks before it replaces the module's firmware, and stdin is not a terminal; "
         "add --yes to flash without asking",
         "flash"}));
    return kExitUsage;
  }
  // A file that cannot be sent is refused before the module is touched. The
  // flasher checks it again when it reads it for sending.
  auto records = load_hex_file(r.file);
  if (!records) {
    fail_line(env.console, error_sentence(to_json(wire(records.error()))));
    return kExitFailed;
  }
  // The journal names exactly which file went onto the module.
  FlashFacts facts{r.file.filename().string(), sha256_of_file(r.file).value_or(""), records->size(),
                   std::nullopt};
  FlashSteps steps(r, env, std::move(facts));
  return steps.run();
}

}  // namespace orlan::cli::verb
