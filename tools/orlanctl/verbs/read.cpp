// read: everything the module reports, as one JSON document.
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {

int run_read(const ReadRequest& r, Env& env) {
  CoreSession core(env.console, {r.events, std::nullopt, env.delay});
  ModuleWatch watch(core.app());
  JournalLog journal(env);
  if (!read_module(
          core, watch, r.port, r.timeout,
          [](const ModuleReport& report) { return report.complete(); }, env, journal)) {
    return kExitFailed;
  }
  disconnect(core);
  env.console.out(pretty(watch.with([](const Observed& o) { return o.report.document(); })));
  return kExitOk;
}

}  // namespace orlan::cli::verb
