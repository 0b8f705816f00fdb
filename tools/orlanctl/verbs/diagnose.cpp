// diagnose: what stands in the way of opening a port, and of talking to the
// module behind it.
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/bootloader_probe.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

// What the module on a port that opens does: "answers", "in_bootloader" or
// "silent"; empty when the port could not be connected after all (said on
// stderr).
std::string module_state(CoreSession& core, const std::string& port, Env& env) {
  ModuleWatch watch(core.app());
  JournalLog journal(env);
  if (!connect(core, env.console, port, journal)) return "";
  const bool answered = watch.wait(
      [](const Observed& o) { return o.last_line != Clock::time_point{} || o.link_lost; },
      Clock::now() + kFirstAnswer, env.interrupted);
  const bool lost = watch.with([](const Observed& o) { return o.link_lost; });
  std::string state = "silent";
  if (answered && !lost) {
    state = "answers";
  } else if (!lost && !interrupted(env) && waits_in_bootloader(core)) {
    state = "in_bootloader";
  }
  disconnect(core);
  return state;
}

// A sentence of its own on stdout, as the diagnosis's are.
std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text + ".\n";
}

}  // namespace

int run_diagnose(const DiagnoseRequest& r, Env& env) {
  CoreSession core(env.console, {false, std::nullopt, env.delay});
  auto reply = call(core, "diagnose_port", {{"port", r.port}});
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  const bool opens = reply->value("problem", "") == "none";
  // Nothing stands in the way of the port: whether a module answers behind it.
  const std::string module = opens ? module_state(core, r.port, env) : "";
  if (r.json) {
    Json record = *reply;
    if (!module.empty()) record["module"] = module;
    env.console.out(pretty(record));
  } else {
    env.console.out(diagnosis_text(*reply));
    if (module == "in_bootloader") {
      env.console.out(sentence(in_bootloader_sentence(r.port)));
    } else if (module == "silent") {
      env.console.out(sentence(silent_sentence(r.port)));
    }
  }
  return module == "answers" ? kExitOk : kExitFailed;
}

}  // namespace orlan::cli::verb
