/*
 * Turns a command name, a JSON object and a few options into an InvokeRequest. The name is checked
 * against the command table and the arguments are parsed while CLI11 reads the line, so mistakes
 * in either become usage errors before a command runs. The closure returned at the end settles
 * what depends on two inputs together, namely --list and COMMAND.
 */
#include <fmt/format.h>

#include "core/commands/command_table.hpp"
#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {
namespace {

// Empty means the name is known, as validator() expects; other text becomes the usage error. The
// comparison is exact, so case matters.
std::string unknown_command(const std::string& name) {
  for (const auto& command : command_list()) {
    if (command.name == name) return {};
  }
  return fmt::format("unknown command '{}'; 'orlanctl invoke --list' lists the commands", name);
}

// Valid JSON is not enough, since a command takes its arguments by name: '[1]' parses but is
// refused because it is an array.
std::string not_an_object(const std::string& text) {
  auto parsed = json::parse(text);
  if (!parsed) return fmt::format("JSON-ARGS is not valid JSON: {}", parsed.error());
  if (!parsed->is_object()) {
    return R"(JSON-ARGS must be a JSON object, for example '{"name": "Pump 1"}')";
  }
  return {};
}

}  // namespace

Verb add_invoke(CLI::App& tool) {
  auto r = std::make_shared<InvokeRequest>();
  auto* verb = tool.add_subcommand("invoke", R"(run any command by name (invoke --list shows them)

Runs one command of the command table with a JSON object of arguments
(default {}) and prints its JSON result on stdout. A failing command prints
its error value on stderr (an error record {"code", "message", "values"}, or
a plain JSON string for arguments that do not convert) and exits with 1.

The module's commands (ping, query, read_inputs, read_outputs, write_name,
write_watchdog) only send: they print null and exit with 0 once the line is
sent, whether a module answers or not. 'orlanctl read' is the way to know
that the module answered.)");
  // Not marked as required, because --list goes without it; the closure below asks for it
  // otherwise. It has to be declared before JSON-ARGS, as CLI11 fills positionals in the order of
  // declaration.
  verb->add_option("COMMAND", r->command, "the name of the command")
      ->check(validator(unknown_command));
  verb->add_option_function<std::string>(
          "JSON-ARGS",
          [r](const std::string& text) {
            // Parses the text a second time, as a validator can only accept or refuse. CLI11 runs
            // the check first, so text that is not a JSON object does not get this far.
            if (auto parsed = json::parse(text)) r->args = std::move(*parsed);
          },
          "its arguments, a JSON object")
      ->check(validator(not_an_object));
  // Optional here, unlike in add_port, as a command may need no connection. The field is set only
  // when the option is given.
  verb->add_option_function<std::string>(
          "--port", [r](const std::string& port) { r->port = port; },
          "connect to P first; disconnect when the command\nhas finished")
      ->type_name("P");
  verb->add_option_function<std::string>(
          "--file", [r](const std::string& file) { r->file = file; },
          "the answer of the command's file dialog\n"
          "(export_config, export_text, import_config,\n"
          "import_legacy_config, flash_firmware); without\n"
          "it the dialog counts as cancelled")
      ->type_name("PATH");
  add_events(*verb, r->events);
  add_switch(*verb, "--list", r->list,
             "list the command names and how each runs\n(inline or task)");
  verb->footer(R"(Example:
  orlanctl invoke --port /dev/ttyUSB0 write_watchdog \
      '{"watchdog": {"timeout_tenths": 50, "outputs": 1}}')");

  // Exactly one of --list and COMMAND must be present: "invoke --list ping" is refused for the
  // extra 'ping', and a bare "invoke" for the missing name.
  return {verb, [r]() -> std::expected<Request, UsageError> {
            if (r->list && !r->command.empty()) {
              return std::unexpected(
                  UsageError{fmt::format("unexpected argument '{}'", r->command), "invoke"});
            }
            if (!r->list && r->command.empty()) {
              return std::unexpected(UsageError{"missing COMMAND", "invoke"});
            }
            return *r;
          }};
}

}  // namespace orlan::cli::line
