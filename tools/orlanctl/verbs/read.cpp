// read: everything the module reports, as one JSON document.
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/bootloader_probe.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {

int run_read(const ReadRequest& r, Env& env) {
  CoreSession core(env.console, {r.events, std::nullopt, env.delay});
  ModuleWatch watch(core.app());
  JournalLog journal(env);
  if (!read_module(
          core, watch, r.port, r.timeout,
          [](const ModuleReport& report) { return report.complete(); }, env, journal)) {
    // Not a line at all: a module in its bootloader is silent too. The port is
    // free again (read_module let it go), so it is taken once more for the probe.
    // (Its end shows as lost now: read_module has disconnected.)
    const bool silent =
        watch.with([](const Observed& o) { return o.last_line == Clock::time_point{}; });
    if (silent && !interrupted(env) && call(core, "connect", {{"port", r.port}})) {
      if (waits_in_bootloader(core)) fail_line(env.console, in_bootloader_sentence(r.port));
      disconnect(core);
    }
    return kExitFailed;
  }
  disconnect(core);
  env.console.out(pretty(watch.with([](const Observed& o) { return o.report.document(); })));
  return kExitOk;
}

}  // namespace orlan::cli::verb
