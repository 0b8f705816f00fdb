/*
 * Declares the verb that lists serial ports, once or continuously; it takes no arguments, and its
 * two switches fill a shared request independently.
 */
#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_ports(CLI::App& tool) {
  auto r = std::make_shared<PortsRequest>();
  auto* verb = tool.add_subcommand("ports", R"(list the serial ports

Lists the serial ports: name and description, with the USB serial number of
the adapter when it has one. Pseudo-terminals are not listed.)");
  add_switch(*verb, "--json", r->json,
             "print the list as a JSON array of\n"
             R"({"name", "description", "by_id",)"
             "\n"
             R"( "serial_number", "vendor_id", "product_id"})");
  // Nothing here excludes --json: the two together are a valid line and both flags reach the
  // request.
  add_switch(*verb, "--watch", r->watch,
             "print the list again each time a port comes\n"
             "or goes, until Ctrl+C; with --json one JSON\n"
             "array per line");
  return {verb, as_is(r)};
}

}  // namespace orlan::cli::line
