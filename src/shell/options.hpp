#pragma once
// The command line of orlan-config. Pure: no I/O, no environment; `run`
// prints the texts and picks the exit status.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlan::shell {

// Exit status of a command line that could not be read.
inline constexpr int kExitUsage = 2;

struct Options {
  std::vector<std::string> extra_ports;  // --extra-port PATH, repeatable
  bool automation = false;               // --automation: allow WebDriver
  bool demo = false;                     // --demo: start the simulated module
  bool developer_tools = false;          // --devtools
  bool help = false;                     // -h, --help: wins over anything else on the line
  bool version = false;                  // -V, --version
};

// `args` without the program name. The error says what is wrong with the
// line, naming the word at fault.
std::expected<Options, std::string> parse_options(std::span<const std::string> args);

// What --help prints.
std::string usage_text();

// What --version prints: "orlan-config 1.0.0".
std::string version_text();

// The two lines printed for a line that could not be read.
std::string usage_error_text(std::string_view message);

}  // namespace orlan::shell
