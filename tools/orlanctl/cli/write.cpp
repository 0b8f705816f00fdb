#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_write(CLI::App& tool) {
  auto r = std::make_shared<WriteRequest>();
  auto* verb = tool.add_subcommand("write", R"(write a configuration file to the module

Writes a stored configuration file (JSON, as saved, exported or printed by
'orlanctl read') to the module on P. Reads the module first and writes only
what differs: the name, the watchdog, and the channels that differ (a channel
write ends with a reboot of the module). After a reboot, waits until the
module reports its identity again.)");
  verb->add_option("FILE", r->file, "the configuration file")->required();
  add_port(*verb, r->port);
  add_seconds(*verb, "--timeout", r->timeout,
              fmt::format("how long to wait for the module's reports before\n"
                          "writing, in seconds (default {})",
                          seconds_text(kDefaultReadTimeout)));
  add_seconds(*verb, "--reboot-timeout", r->reboot_timeout,
              fmt::format("how long to wait for the module after its reboot,\n"
                          "in seconds (default {})",
                          seconds_text(kDefaultRebootTimeout)));
  add_events(*verb, r->events);
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
