// monitor: the module's lines and its inputs and outputs as they come.
#include <fmt/format.h>

#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

void show_monitor_event(Console& console, std::string_view event, const Json& payload) {
  if (event == "serial://line") {
    console.out(fmt::format("line     {}\n", printable(payload.get<std::string>())));
  } else if (event == "module://inputs" || event == "module://outputs") {
    if (auto mask = json::read_u8(payload)) {
      console.out(fmt::format("{:<9}{}\n", event.substr(event.find("//") + 2), bit_string(*mask)));
    }
  } else if (event == "module://parse-error") {
    console.out(fmt::format("unparsed {}\n", payload.get<std::string>()));
  }
}

}  // namespace

int run_monitor(const MonitorRequest& r, Env& env) {
  CoreSession core(env.console, {r.events, std::nullopt, env.delay});
  Console& console = env.console;
  ModuleWatch watch(core.app(), [&console](std::string_view event, const Json& payload) {
    show_monitor_event(console, event, payload);
  });
  console.err(
      fmt::format("monitoring {}: inputs I0..I7 and outputs O0..O7 from left to right; "
                  "Ctrl+C stops\n",
                  r.port));
  JournalLog journal(env);
  if (!connect(core, console, r.port, journal)) return kExitFailed;
  // The connect goes into the journal with the identity, once the module has
  // told it (or has stayed silent for as long as a read would wait).
  watch.wait([](const Observed& o) { return o.identified || o.link_lost; },
             Clock::now() + kDefaultReadTimeout, env.interrupted);
  journal.record(connect_entry(journal.origin(), r.port,
                               watch.with([](const Observed& o) { return o.report.identity(); })));
  watch.wait([](const Observed& o) { return o.link_lost; }, std::nullopt, env.interrupted);
  if (watch.with([](const Observed& o) { return o.link_lost; })) {
    fail_line(console, fmt::format("the connection to {} was lost", r.port));
    return kExitFailed;
  }
  disconnect(core);
  return kExitOk;
}

}  // namespace orlan::cli::verb
