/*
 * Maps a file, a port, two time limits and three switches onto one shared WriteRequest. Each value
 * is checked by itself as CLI11 reads it, and as_is then passes the request on without comparing
 * options with each other. The closure it returns owns a share of the request, which the options
 * need because they write into its fields by reference.
 */
#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_write(CLI::App& tool) {
  auto r = std::make_shared<WriteRequest>();
  auto* verb = tool.add_subcommand("write", R"(write a configuration file to the module

Writes a stored configuration file (JSON, as saved, exported or printed by
'orlanctl read') to the module on P. Reads the module first, prints what will
change (one line per field: module value -> value in FILE) and writes only
what differs: the name, the watchdog, and the channels that differ (a channel
write ends with a reboot of the module). After a reboot, waits until the
module reports its identity again.

Then asks the module for its settings and compares them with what was sent:
prints "Written and verified", or the fields that differ (sent -> reported)
and exits with 1; a module that does not report back within 5 s also gives 1.
With nothing to change, says so and sends nothing.

Ctrl+C stops the write before its next line (a line on its way is finished)
and says what the module got: not written, partly written (which parts) or
written but not checked; the exit status is then 130.)");
  verb->add_option("FILE", r->file,
                   "the configuration file: a regular file of at most 1 MiB\n"
                   "(a pipe such as <(...) or a device is refused)")
      ->required();
  add_port(*verb, r->port);
  // Both limits are kept in milliseconds and never become 0: "0.0004" rounds to 0 ms and is raised
  // to 1. The help prints the default through seconds_text, so it follows the constant, with 1500
  // ms shown as 1.5.
  add_seconds(*verb, "--timeout", r->timeout,
              fmt::format("how long to wait for the module's reports before\n"
                          "writing, in seconds (default {})",
                          seconds_text(kDefaultReadTimeout)));
  add_seconds(*verb, "--reboot-timeout", r->reboot_timeout,
              fmt::format("how long to wait for the module after its reboot,\n"
                          "in seconds (default {})",
                          seconds_text(kDefaultRebootTimeout)));
  // Recorded in the request only; whoever carries it out has to hold back the write.
  add_switch(*verb, "--dry-run", r->dry_run,
             "print what would change and send nothing; the module\n"
             "is only read");
  add_switch(*verb, "--json", r->json, "print the changes and the outcome as one JSON document");
  add_events(*verb, r->events);
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
