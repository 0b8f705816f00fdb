// replace: a new module takes the place of an old one and gets the
// configuration the old one was last verified to hold, from the journal.
#include <fmt/format.h>

#include "core/journal/journal.hpp"
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/write_steps.hpp"

namespace orlan::cli::verb {
namespace {

// Why the journal gives no configuration for `serial`.
std::string no_config_text(NoVerifiedConfig why, const std::string& serial) {
  // Each text can say that nothing was sent because run_replace asks for it before a Replace
  // exists.
  switch (why) {
    case NoVerifiedConfig::UnknownModule:
      return fmt::format("the journal knows no module with the serial number {}; nothing was sent",
                         serial);
    case NoVerifiedConfig::NoVerifiedWrite:
      return fmt::format(
          "the journal has no verified write for the module {}: no write to it was checked as "
          "verified, so what it held is not known; nothing was sent",
          serial);
    case NoVerifiedConfig::NotRecorded:
      return fmt::format(
          "the newest verified write of the module {} was journalled without its whole "
          "configuration (by an older version), so what it held is not known; nothing was sent",
          serial);
  }
  return "nothing was sent";
}

// One run of the verb once the old configuration is known. WriteSteps does the reading, planning,
// writing and checking; this class decides whether the module may be written at all, asks, and
// turns the result into output, a journal entry and an exit status.
class Replace {
 public:
  // steps_ is built from old_.config, so old_ has to be initialised first; the order of the member
  // declarations decides that, not the order of this list.
  Replace(const ReplaceRequest& r, Env& env, VerifiedConfig old)
      : r_(r),
        env_(env),
        old_(std::move(old)),
        journal_(env),
        steps_({r.port, kDefaultReadTimeout, kDefaultRebootTimeout, false, false}, env,
               old_.config) {}

  // Paths that end before the module is accepted and the write confirmed return directly and leave
  // no replacement entry; a module that already matches and a write that was tried both end in
  // finish, which records one.
  int run() {
    if (!steps_.read_and_plan()) return interrupted(env_) ? kExitInterrupted : kExitFailed;
    // This comes before the look at the changes, so the old module itself or one of another model
    // is refused even when its settings already match.
    if (auto refused = refusal()) {
      steps_.leave();
      fail_line(env_.console, *refused);
      return kExitFailed;
    }
    const std::string heading_source =
        fmt::format("the configuration {} last verified", printable(r_.old_serial));
    if (steps_.changes().empty()) {
      steps_.leave();
      say(fmt::format("No changes: the module on {} already holds {}.\n", r_.port, heading_source));
      return finish(kExitOk);
    }
    say(changes_block(fmt::format("Changes to the module on {} ({}) (module value → {}):", r_.port,
                                  new_serial(), heading_source),
                      steps_.changes()));
    // With --yes the question is skipped and env_.read_answer is not touched; without it,
    // run_replace has already made sure that read_answer is there.
    if (!r_.yes && !ask(env_, fmt::format("Write the configuration of {} to the module {}?",
                                          printable(r_.old_serial), new_serial()))) {
      // ask gives false for an interrupt as well as for a no, so the flag is what tells the two
      // exit statuses apart.
      if (interrupted(env_)) {
        steps_.interrupt();
        fail_line(env_.console, "interrupted; nothing was sent to the module");
        return kExitInterrupted;
      }
      steps_.leave();
      fail_line(env_.console, "not confirmed; nothing was sent to the module");
      return kExitFailed;
    }
    const WriteResult result = steps_.write_and_check();
    const std::string said = outcome_text(steps_);
    // An empty text means the failure is already on stderr. The attempt is still journalled, but
    // no JSON document is printed for it.
    if (said.empty()) return finish(kExitFailed, false);  // said on stderr
    say(said);
    if (result == WriteResult::Interrupted) return finish(kExitInterrupted);
    return finish(result == WriteResult::Verified ? kExitOk : kExitFailed);
  }

 private:
  std::string new_serial() const { return printable(steps_.module().serial); }

  // Why the module on the port may not take the old one's place.
  std::optional<std::string> refusal() const {
    const ModuleIdentity& now = steps_.module();
    ModuleIdentity was = old_.write.module;
    // The comparison uses the serial number that was asked for, whatever the recorded identity
    // holds in that field; the model still comes from the journal.
    was.serial = r_.old_serial;
    const auto refused = replace_refusal(now, was);
    if (!refused) return std::nullopt;
    switch (*refused) {
      case ReplaceRefusal::SameModule:
        return fmt::format(
            "the module on {} is {} itself, not a replacement; 'orlanctl write' writes to it; "
            "nothing was sent",
            r_.port, printable(r_.old_serial));
      case ReplaceRefusal::OtherModel:
        return fmt::format(
            "the module on {} is a {}, but {} was a {}: a replacement must be of the same model; "
            "nothing was sent",
            r_.port,
            now.model.empty() ? std::string("module of unknown model") : printable(now.model),
            printable(r_.old_serial), printable(was.model));
    }
    return std::nullopt;
  }

  void say(const std::string& text) {
    if (!r_.json) env_.console.out(text);
  }

  // Journals the replacement with the check's outcome and says it.
  int finish(int status, bool document = true) {
    // The journal entry, the closing sentence and the document all follow steps_.result(), while
    // status is passed through untouched, so the caller has to choose one that agrees with the
    // result.
    const WriteResult result = steps_.result();
    std::string word(json_name(result));
    std::optional<std::string> error;
    // Only these two results carry an error code into the journal; with the others the entry is
    // recorded with its error left empty.
    if (result == WriteResult::Failed || result == WriteResult::Interrupted) {
      error = steps_.failure_code();
    }
    journal_.record(
        replace_entry(journal_.origin(), r_.port, steps_.module(), r_.old_serial, word, error));
    // Unchanged counts as replaced too: the new module already held the configuration, so it can
    // take the old one's place without a write.
    if (result == WriteResult::Verified || result == WriteResult::Unchanged) {
      say(fmt::format("Module {} replaced {}.\n", new_serial(), printable(r_.old_serial)));
    }
    if (r_.json && document) {
      Json outcome = steps_.outcome(false);
      outcome["old_serial"] = r_.old_serial;
      outcome["new_serial"] = steps_.module().serial;
      outcome["result"] = word;
      env_.console.out(pretty(outcome));
    }
    return status;
  }

  // The request and the environment are held by reference and must outlive this object;
  // run_replace keeps both for the whole of run().
  const ReplaceRequest& r_;
  Env& env_;
  const VerifiedConfig old_;
  JournalLog journal_;
  // Must stay declared after old_, whose configuration it is constructed from.
  WriteSteps steps_;
};

}  // namespace

// Checks run from cheapest to most involved: first whether a question could be answered, then
// whether the journal can be read, then whether it holds a verified configuration. A run that
// fails one of them ends before a Replace is built.
int run_replace(const ReplaceRequest& r, Env& env) {
  if (!r.yes && !env.read_answer) {
    env.console.err(usage_error_text(
        {"replace asks before it writes to the module, and stdin is not a terminal; "
         "add --yes to write without asking",
         "replace"}));
    return kExitUsage;
  }
  // Only the old module's entries are asked for; the two empty fields set no further limits.
  auto entries = env.journal->entries({r.old_serial, std::nullopt, std::nullopt});
  if (!entries) {
    fail_line(env.console, fmt::format("the journal could not be read: {}",
                                       journal_error_text(entries.error())));
    return kExitFailed;
  }
  auto old = last_verified_config(*entries);
  if (!old) {
    fail_line(env.console, no_config_text(old.error(), r.old_serial));
    return kExitFailed;
  }
  Replace replace(r, env, std::move(*old));
  return replace.run();
}

}  // namespace orlan::cli::verb
