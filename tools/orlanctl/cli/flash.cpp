#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_flash(CLI::App& tool) {
  auto r = std::make_shared<FlashRequest>();
  auto* verb = tool.add_subcommand("flash", R"(update the module's firmware from an Intel HEX file

Updates the firmware of the module on P from an Intel HEX file through the
module's bootloader. Shows a progress bar on a terminal and "line n of N"
lines otherwise. Ctrl+C cancels (exit status 1, error flash_cancelled).
The module is left disconnected afterwards.)");
  verb->add_option("FILE", r->file, "the firmware (Intel HEX)")->required();
  add_port(*verb, r->port);
  add_events(*verb, r->events);
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
