/*
 * Declares the verb that reads a module's configuration, with a required port and an optional time
 * limit. The options write into a shared ReadRequest that as_is passes on unchanged.
 */
#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_read(CLI::App& tool) {
  auto r = std::make_shared<ReadRequest>();
  auto* verb = tool.add_subcommand("read", R"(read the module and print its configuration as JSON

Connects to P, collects the module's reports (identity, firmware version,
serial number, name, the 8 channels, watchdog, inputs, outputs) and prints
them as one JSON document. Its first keys form a stored configuration
("version", "module_name", "channels", "watchdog"), so the output can be given
to 'orlanctl write' or 'orlanctl configs import' as it is; "module", "inputs"
and "outputs" follow.)");
  add_port(*verb, r->port);
  // The help takes its number from kDefaultReadTimeout, so it follows a change of that constant.
  // Without --timeout, r->timeout keeps its initial value.
  add_seconds(*verb, "--timeout", r->timeout,
              fmt::format("how long to wait for all reports, in seconds\n"
                          "(default {}); what is still missing then is named\n"
                          "and the exit status is 1",
                          seconds_text(kDefaultReadTimeout)));
  add_events(*verb, r->events);
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
