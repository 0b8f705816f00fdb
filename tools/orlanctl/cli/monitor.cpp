/*
 * Declares the verb that follows a module live; it needs nothing but a port, and its request goes
 * out as CLI11 filled it.
 */
#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_monitor(CLI::App& tool) {
  auto r = std::make_shared<MonitorRequest>();
  auto* verb = tool.add_subcommand("monitor", R"(show the live inputs, outputs and received lines

Connects to P and prints every line the module sends, and its inputs and
outputs as bit strings (I0..I7 and O0..O7, left to right), until Ctrl+C.)");
  add_port(*verb, r->port);
  add_events(*verb, r->events);
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
