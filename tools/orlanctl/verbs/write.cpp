// write: a configuration file onto the module, only what differs, then read
// back and compared.
#include <fmt/format.h>

#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/write_steps.hpp"

namespace orlan::cli::verb {
namespace {

// With --json nothing is said along the way: the outcome is printed as one
// document when the write ends (unless it failed before anything could be
// judged).
class WriteView {
 public:
  WriteView(const WriteRequest& r, Console& console) : r_(r), console_(console) {}

  void say(const std::string& text) {
    if (!r_.json) console_.out(text);
  }

  int finish(const WriteSteps& steps, int status) {
    if (r_.json) console_.out(pretty(steps.outcome(r_.dry_run)));
    return status;
  }

 private:
  const WriteRequest& r_;
  Console& console_;
};

int write_file(const WriteRequest& r, Env& env, StoredConfig wanted) {
  WriteView view(r, env.console);
  WriteSteps steps({r.port, r.timeout, r.reboot_timeout, r.events, false}, env, std::move(wanted));
  if (!steps.read_and_plan()) return interrupted(env) ? kExitInterrupted : kExitFailed;
  if (steps.changes().empty()) {
    steps.leave();
    view.say(fmt::format("No changes: the module on {} already holds the settings of {}.\n", r.port,
                         r.file.string()));
    return view.finish(steps, kExitOk);
  }
  view.say(changes_block(fmt::format("Changes to the module on {} (module value → value in {}):",
                                     r.port, r.file.string()),
                         steps.changes()));
  if (r.dry_run) {
    steps.leave();
    view.say("Dry run: nothing was sent to the module.\n");
    return view.finish(steps, kExitOk);
  }
  const WriteResult result = steps.write_and_check();
  const std::string said = outcome_text(steps);
  if (said.empty()) return kExitFailed;  // said on stderr, no document
  view.say(said);
  if (result == WriteResult::Verified) return view.finish(steps, kExitOk);
  if (result == WriteResult::Interrupted) return view.finish(steps, kExitInterrupted);
  return view.finish(steps, kExitFailed);
}

}  // namespace

int run_write(const WriteRequest& r, Env& env) {
  auto wanted = read_config_file(r.file);
  if (!wanted) {
    fail_line(env.console, wanted.error());
    return kExitFailed;
  }
  return write_file(r, env, std::move(*wanted));
}

}  // namespace orlan::cli::verb
