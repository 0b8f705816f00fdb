#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_ports(CLI::App& tool) {
  auto r = std::make_shared<PortsRequest>();
  auto* verb = tool.add_subcommand("ports", R"(list the serial ports

Lists the serial ports: name and description. Pseudo-terminals are not listed.)");
  add_switch(*verb, "--json", r->json,
             "print the list as a JSON array of\n"
             R"({"name", "description"})");
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
