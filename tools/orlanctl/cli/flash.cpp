/*
 * Binds a firmware file, a port, a wait time and several switches to one shared FlashRequest, then
 * hands it out through as_is. Nothing is opened or sent here: the file name is taken as typed, and
 * only the port and the wait time have their values checked. The returned closure keeps the
 * request alive for the options that write into it.
 */
#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_flash(CLI::App& tool) {
  auto r = std::make_shared<FlashRequest>();
  auto* verb = tool.add_subcommand("flash", R"(update the module's firmware from an Intel HEX file

Updates the firmware of the module on P from an Intel HEX file through the
module's bootloader. Shows a progress bar on a terminal and "line n of N"
lines otherwise. Ctrl+C cancels (exit status 1, error flash_cancelled). A
bootloader that has not answered within --wait seconds of the restart ends
the flash (exit status 1, error flash_no_bootloader): the firmware was not
sent. The module is left disconnected afterwards.

Before anything is sent, shows the file (size, records), the module (model,
serial number, firmware) and the backup about to be made, and asks on the
terminal; without a terminal on stdin, --yes is required. The backup is the
module's settings as it reports them, stored in the configuration library
under a name that says what and when ("backup AR88S 2026-12-15 14-03").
A module waiting in its bootloader (an update that did not finish, or no
firmware at all) reports no settings: flash says so and goes ahead without
a backup.)");
  verb->add_option("FILE", r->file, "the firmware (Intel HEX)")->required();
  add_port(*verb, r->port);
  // add_switch takes no value, so "--yes=no" is a usage error rather than a yes.
  add_switch(*verb, "--yes", r->yes, "flash without asking");
  add_switch(*verb, "--no-backup", r->no_backup,
             "do not store the module's settings before flashing");
  add_switch(*verb, "--json", r->json,
             "print the outcome as one JSON document once the flash\n"
             "has ended");
  // Checked and converted by add_seconds: "2.5" is stored as 2500 ms, while 0 or more than 86400
  // is refused. Without the option the field keeps the value it was created with; the constant is
  // used here only for the help text.
  add_seconds(*verb, "--wait", r->wait,
              fmt::format("how long to search for the bootloader, in seconds\n"
                          "(default {}); then the flash ends, nothing sent,\n"
                          "and the exit status is 1",
                          seconds_text(kDefaultBootloaderWait)));
  add_events(*verb, r->events);
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
