// apply: one configuration file onto several modules at once. Each port has
// its own core session and its own thread, and runs the steps of write; the
// question in between is asked once for all of them.
#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/write_steps.hpp"

namespace orlan::cli::verb {
namespace {

// Runs `step` on each module, each on a thread of its own, and waits for all.
void on_each(const std::vector<std::unique_ptr<WriteSteps>>& modules,
             const std::function<void(WriteSteps&)>& step) {
  // The jthreads join when this vector is destroyed, so the function returns only after the last
  // step has ended. That is why the lambdas may hold `step` and `module` by reference. A step must
  // not throw: an exception that leaves a thread ends the process.
  std::vector<std::jthread> threads;
  threads.reserve(modules.size());
  for (const auto& module : modules) {
    threads.emplace_back([&step, &module] { step(*module); });
  }
}

std::string serial_text(const WriteSteps& steps) {
  return steps.module().serial.empty() ? std::string("-") : printable(steps.module().serial);
}

// "verified", "differs: Name: Line 3 → Bench module", "failed: REASON"
std::string module_result(const WriteSteps& steps) {
  // Only Differs needs the rows of sent and reported values; the other results are told by
  // result_text() with the failure's reason.
  if (steps.result() != WriteResult::Differs) {
    return result_text(steps.result(), steps.failure());
  }
  std::vector<std::string> rows;
  for (const Change& change : steps.differences()) rows.push_back(change_text(change));
  return fmt::format("differs (sent → reported): {}", fmt::join(rows, "; "));
}

// finish() asks only for the four results that do not count as verified, so there the default
// stands for Failed.
std::string_view summary_word(WriteResult result) {
  switch (result) {
    case WriteResult::Differs: return "differ";
    case WriteResult::NotAnswered: return "not answered";
    case WriteResult::Interrupted: return "interrupted";
    default: return "failed";
  }
}

// A module that already held the settings counts as a success: one Unchanged and two Verified give
// "3 of 3 modules verified".
bool verified(WriteResult result) {
  return result == WriteResult::Verified || result == WriteResult::Unchanged;
}

// Runs in rounds: read and plan in parallel, show and ask on the calling thread, then write in
// parallel. Each round's threads have ended before the next begins, so the code between them reads
// the modules without a lock. modules_ stays as the constructor filled it, index for index with
// r_.ports.
class Apply {
 public:
  Apply(const ApplyRequest& r, Env& env, const StoredConfig& wanted) : r_(r), env_(env) {
    for (const std::string& port : r.ports) {
      modules_.push_back(std::make_unique<WriteSteps>(
          WriteJob{port, kDefaultReadTimeout, kDefaultRebootTimeout, false, true}, env, wanted));
    }
  }

  int run() {
    on_each(modules_, [](WriteSteps& steps) {
      // A failed plan stops at the &&, so changes() is not asked of it. A module with nothing to
      // change leaves before the question.
      if (steps.read_and_plan() && steps.changes().empty()) steps.leave();
    });
    std::size_t to_write = 0;
    for (const auto& steps : modules_) {
      // A module that could not be planned has no changes to show; its failure comes with the
      // result lines.
      if (!steps->planned()) continue;
      say_changes(*steps);
      if (!steps->changes().empty()) ++to_write;
    }
    // Checked with --yes too, so that a Ctrl+C during the reading stops the write even when no
    // question is asked.
    if (interrupted(env_)) return stop_all();
    if (to_write > 0 && !r_.yes &&
        !ask(env_, fmt::format("Write to {} module{}?", to_write, to_write == 1 ? "" : "s"))) {
      // ask() giving false is not yet a "no": after Ctrl+C the modules must end as interrupted,
      // with that exit status.
      if (interrupted(env_)) return stop_all();
      on_each(modules_, [](WriteSteps& steps) { steps.leave(); });
      fail_line(env_.console, "not confirmed; nothing was sent to the modules");
      return kExitFailed;
    }
    // One line per module as it ends, whole: the Console keeps lines apart.
    on_each(modules_, [this](WriteSteps& steps) {
      // Planned modules without changes come through here as well, after their leave(); unplanned
      // ones skip the write but still get their line.
      if (steps.planned()) steps.write_and_check();
      say_result(steps);
    });
    return finish();
  }

 private:
  std::string printable_port(const WriteSteps& steps) const {
    // Found by address, so `steps` must be an element of modules_. The third module gives 2 and
    // thus ports.at(2); a stranger would give the end position, where at() throws.
    const auto at = std::ranges::find_if(
        modules_, [&steps](const auto& module) { return module.get() == &steps; });
    return printable(r_.ports.at(static_cast<std::size_t>(at - modules_.begin())));
  }

  void say(const std::string& text) {
    // With --json, stdout carries only the record that finish() prints.
    if (!r_.json) env_.console.out(text);
  }

  void say_result(const WriteSteps& steps) {
    say(fmt::format("{}  {}  {}\n", printable_port(steps), serial_text(steps),
                    module_result(steps)));
  }

  // Ctrl+C before the write: nothing is sent, and each module's line says so.
  int stop_all() {
    for (const auto& steps : modules_) {
      // Only modules with a write still ahead are marked; the others keep the result they already
      // have.
      if (steps->planned() && !steps->changes().empty()) steps->interrupt();
    }
    for (const auto& steps : modules_) say_result(*steps);
    return finish();
  }

  void say_changes(const WriteSteps& steps) {
    const std::string port = printable_port(steps);
    if (steps.changes().empty()) {
      say(fmt::format("No changes: the module on {} ({}) already holds the settings of {}.\n", port,
                      serial_text(steps), r_.file.string()));
      return;
    }
    say(changes_block(fmt::format("Changes to the module on {} ({}) (module value → value in {}):",
                                  port, serial_text(steps), r_.file.string()),
                      steps.changes()));
  }

  int finish() {
    Json summary = {{"modules", modules_.size()}};
    // Results that did not occur are listed with 0, and the text branch and the exit status read
    // their counts back from here.
    for (const WriteResult result :
         {WriteResult::Verified, WriteResult::Unchanged, WriteResult::Differs,
          WriteResult::NotAnswered, WriteResult::Interrupted, WriteResult::Failed}) {
      summary[std::string(json_name(result))] = std::ranges::count_if(
          modules_, [result](const auto& steps) { return steps->result() == result; });
    }
    const auto good = std::ranges::count_if(
        modules_, [](const auto& steps) { return verified(steps->result()); });
    if (r_.json) {
      Json modules = Json::array();
      for (std::size_t i = 0; i < modules_.size(); ++i) {
        const WriteSteps& steps = *modules_[i];
        Json outcome = steps.outcome(false);
        outcome["port"] = r_.ports[i];
        outcome["serial"] = steps.module().serial;
        outcome["result"] = json_name(steps.result());
        // For an interrupted module the result already says why it ended, so no error is added.
        if (!steps.failure().empty() && steps.result() != WriteResult::Interrupted) {
          outcome["error"] = steps.failure();
        }
        modules.push_back(std::move(outcome));
      }
      summary["all_verified"] = static_cast<std::size_t>(good) == modules_.size();
      env_.console.out(pretty({{"modules", modules}, {"summary", summary}}));
    } else {
      std::vector<std::string> others;
      for (const WriteResult result : {WriteResult::Differs, WriteResult::NotAnswered,
                                       WriteResult::Interrupted, WriteResult::Failed}) {
        const auto count = summary[std::string(json_name(result))].get<std::size_t>();
        if (count > 0) others.push_back(fmt::format("{} {}", count, summary_word(result)));
      }
      // With five modules, three of them good and two differing: "3 of 5 modules verified (2
      // differ)."
      std::string line = fmt::format("{} of {} modules verified", good, modules_.size());
      if (!others.empty()) line += fmt::format(" ({})", fmt::join(others, ", "));
      say(line + ".\n");
    }
    // One interrupted module decides the exit status, even when others failed or were verified.
    if (summary[std::string(json_name(WriteResult::Interrupted))].get<std::size_t>() > 0) {
      return kExitInterrupted;
    }
    return static_cast<std::size_t>(good) == modules_.size() ? kExitOk : kExitFailed;
  }

  const ApplyRequest& r_;
  Env& env_;
  std::vector<std::unique_ptr<WriteSteps>> modules_;  // in the order of the ports
};

}  // namespace

int run_apply(const ApplyRequest& r, Env& env) {
  if (!r.yes && !env.read_answer) {
    env.console.err(usage_error_text(
        {"apply asks before it writes to the modules, and stdin is not a terminal; "
         "add --yes to write without asking",
         "apply"}));
    return kExitUsage;
  }
  // Read once, before any session is made, so an unreadable file ends the command without touching
  // a port.
  auto wanted = read_config_file(r.file);
  if (!wanted) {
    fail_line(env.console, wanted.error());
    return kExitFailed;
  }
  // Apply keeps references to `r` and `env`, which outlive it here because run() returns only when
  // its threads are done.
  Apply apply(r, env, *wanted);
  return apply.run();
}

}  // namespace orlan::cli::verb
