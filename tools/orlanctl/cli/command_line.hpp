#pragma once
// The parts of orlanctl's command line, one declaration per verb (cli/*.cpp).
// Each verb adds its subcommand to the tool's CLI11 app: options, arguments,
// checks and help in one place. cli_args.cpp runs CLI11 over the line and
// turns what it throws into usage errors.
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "orlanctl/cli_args.hpp"

namespace orlan::cli::line {

// A verb, as declared on the tool's app.
struct Verb {
  CLI::App* app = nullptr;
  // The request of a line that CLI11 has read without complaint; refuses
  // what CLI11 cannot check on its own.
  std::function<std::expected<Request, UsageError>()> request;
  // Options that only some actions of the verb take, and which ones: said
  // instead of "unknown option" anywhere else in the verb.
  std::map<std::string, std::string, std::less<>> only_for = {};
};

// In the order of the tool's help.
Verb add_ports(CLI::App& tool);
Verb add_diagnose(CLI::App& tool);
Verb add_read(CLI::App& tool);
Verb add_write(CLI::App& tool);
Verb add_apply(CLI::App& tool);
Verb add_replace(CLI::App& tool);
Verb add_flash(CLI::App& tool);
Verb add_monitor(CLI::App& tool);
Verb add_configs(CLI::App& tool);
Verb add_journal(CLI::App& tool);
Verb add_invoke(CLI::App& tool);
Verb add_help(CLI::App& tool);

// ---- what the verbs share ------------------------------------------------------

// The layout of the help. `subcommand_label` names what the subcommands of an
// app are ("VERB", "ACTION"); the usage errors use it too.
std::shared_ptr<CLI::Formatter> help_format(std::string subcommand_label);

// A flag that refuses a value: CLI11 would take "--json=yes" for true.
CLI::Option* add_switch(CLI::App& app, const std::string& name, bool& value,
                        const std::string& description);

// --port P, required and not empty.
CLI::Option* add_port(CLI::App& app, std::string& port);

// --port P, given once or more, each not empty; CLI11 keeps them in order.
CLI::Option* add_ports(CLI::App& app, std::vector<std::string>& ports);

// --events
CLI::Option* add_events(CLI::App& app, bool& events);

// An option that takes a number of seconds (above 0, at most a day), kept in
// milliseconds.
CLI::Option* add_seconds(CLI::App& app, const std::string& name, std::chrono::milliseconds& value,
                         const std::string& description);

// "00:00:01:23:45:67" from twelve hex digits, with or without ":" or "-"
// between the bytes, in either case; nothing for anything else.
std::optional<std::string> serial_of(std::string_view text);

// A duration as it is written on the command line: "3" for 3 s.
std::string seconds_text(std::chrono::milliseconds duration);

// A CLI11 check that refuses a value with the usage error `problem(value)`
// (a whole sentence), or lets it pass when that is empty.
CLI::Validator validator(std::function<std::string(const std::string&)> problem);

// The request of a verb that needs no checks beyond CLI11's.
template <class R>
std::function<std::expected<Request, UsageError>()> as_is(std::shared_ptr<R> request) {
  return [request]() -> std::expected<Request, UsageError> { return *request; };
}

}  // namespace orlan::cli::line
