/*
 * Fills one shared ApplyRequest from a CLI11 subcommand and returns it through a closure that runs
 * once the line has parsed. CLI11 writes straight into the request's fields by reference, so the
 * closure's copy of the shared pointer is what keeps them alive; the Verb has to be kept until
 * parsing is over. The closure adds the one check CLI11 is not given here: no port may appear
 * twice.
 */
#include <algorithm>

#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_apply(CLI::App& tool) {
  auto r = std::make_shared<ApplyRequest>();
  auto* verb = tool.add_subcommand("apply", R"(write a configuration file to several modules at once

Writes a stored configuration file to the module on each port given, all at
the same time, each as 'orlanctl write' does: reads every module, prints what
will change on each, then asks once on the terminal whether to write to all
of them (without a terminal on stdin, --yes is required). Writes only what
differs, waits for each reboot and checks what each module reports back.

Prints one line per module (port, serial number, and verified, differs, not
answered or failed with the reason) and a summary line. A module that fails
does not stop the others. Exit status 0 only when every module was verified.

Ctrl+C stops every write before its next line (a line on its way is
finished); each module's line then says what it got: not written, partly
written (which parts) or written but not checked. The exit status is 130.)");
  verb->add_option("FILE", r->file,
                   "the configuration file: a regular file of at most 1 MiB\n"
                   "(a pipe such as <(...) or a device is refused)")
      ->required();
  add_ports(*verb, r->ports);
  add_switch(*verb, "--yes", r->yes, "write without asking");
  add_switch(*verb, "--json", r->json,
             "print the changes and the outcome of every module as\n"
             "one JSON document");
  auto request = [r]() -> std::expected<Request, UsageError> {
    for (auto at = r->ports.begin(); at != r->ports.end(); ++at) {
      // Searches only the ports before this one, so a first occurrence finds nothing and the
      // repeat is the one reported: for A, B, A the third entry finds the first. At the first port
      // the range is empty and the search returns `at` itself.
      if (std::find(r->ports.begin(), at, *at) != at) {
        return std::unexpected(UsageError{
            fmt::format("the port {} is given twice; name each module once", *at), "apply"});
      }
    }
    return *r;
  };
  return {verb, request};
}

}  // namespace orlan::cli::line
