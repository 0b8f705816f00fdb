#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_diagnose(CLI::App& tool) {
  auto r = std::make_shared<DiagnoseRequest>();
  auto* verb = tool.add_subcommand("diagnose", R"(say what stands in the way of opening a port

Looks at P: whether it is there and a serial port (a terminal device),
whether you may open it (and every folder on its way), and which programs
have it open; prints what to do about it and, where there is one, the command
to run. Exit status 0 when nothing stands in the way, 1 otherwise.)");
  add_port(*verb, r->port);
  add_switch(*verb, "--json", r->json,
             "print the diagnosis as JSON:\n"
             R"({"port", "problem", "fix", "command", "facts"})");
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
