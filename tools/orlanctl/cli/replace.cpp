/*
 * Collects the port of the new module and the serial number of the old one into a shared
 * ReplaceRequest. The serial number may be typed in several forms; a validator refuses what
 * serial_of cannot read, and the closure then rewrites it in the one form used from there on. The
 * journal lookup and the write are not done here.
 */
#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_replace(CLI::App& tool) {
  auto r = std::make_shared<ReplaceRequest>();
  auto* verb =
      tool.add_subcommand("replace", R"(give a new module the configuration of the one it replaces

Writes to the module on P the configuration (name, channels, watchdog) that
the module with serial number SERIAL was last verified to hold, as the
service journal on this computer knows it: the configuration of its newest
write whose check was verified. Refuses, sending nothing, when the journal
does not know SERIAL, has no verified write of it, or when the module on P
is of another model.

Then as 'orlanctl write': shows what will change, asks on the terminal
(without a terminal on stdin, --yes is required), writes only what differs
and checks what the module reports back. The journal records the
replacement ("module NEW replaced OLD") with the outcome of the check.
Ctrl+C stops the write as it stops 'orlanctl write' (exit status 130).)");
  add_port(*verb, r->port);
  verb->add_option("--old", r->old_serial,
                   "the serial number of the module replaced\n"
                   "(00:00:01:23:45:67, or its 12 hex digits)")
      ->required()
      ->type_name("SERIAL")
      ->check(validator([](const std::string& text) {
        return serial_of(text)
                   ? std::string()
                   : fmt::format("--old wants 12 hex digits, as 00:00:01:23:45:67; got '{}'", text);
      }));
  add_switch(*verb, "--yes", r->yes, "write without asking");
  add_switch(*verb, "--json", r->json, "print the changes and the outcome as one JSON document");
  auto request = [r]() -> std::expected<Request, UsageError> {
    ReplaceRequest out = *r;
    // Brings each accepted spelling to upper case with colons: "0000012345ab" becomes
    // "00:00:01:23:45:AB". The validator has already accepted the text, so the fallback to the
    // typed value is not expected to be used.
    out.old_serial = serial_of(r->old_serial).value_or(r->old_serial);
    return out;
  };
  return {verb, request};
}

}  // namespace orlan::cli::line
