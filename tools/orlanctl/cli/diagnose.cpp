/*
 * Declares a verb that takes one required, non-empty port and a JSON switch, both read into a
 * shared DiagnoseRequest.
 */
#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_diagnose(CLI::App& tool) {
  auto r = std::make_shared<DiagnoseRequest>();
  auto* verb = tool.add_subcommand(
      "diagnose", R"(say what stands in the way of opening a port and of talking to its module

Looks at P: whether it is there and a serial port (a terminal device),
whether you may open it (and every folder on its way), and which programs
have it open; prints what to do about it and, where there is one, the command
to run. A port that opens is connected to: a module that sends nothing within
3 s is probed for its bootloader, where an update that did not finish leaves
it. Exit status 0 when a module answers, 1 otherwise.)");
  add_port(*verb, r->port);
  add_switch(*verb, "--json", r->json,
             "print the diagnosis as JSON:\n"
             R"({"port", "problem", "fix", "command", "facts"})"
             "\nand, when the port opens, \"module\": \"answers\",\n"
             "\"silent\" or \"in_bootloader\"");
  // CLI11's own checks are enough here, so as_is just copies the request out. Its closure also
  // shares ownership of it, which keeps the fields bound to the options valid during parsing.
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
