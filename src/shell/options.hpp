#pragma once
// Command-line options of the application.
#include <expected>
#include <string>
#include <vector>

namespace orlan::shell {

struct Options {
  std::vector<std::string> extra_ports;  // --extra-port PATH, repeatable
  bool automation = false;               // --automation: allow WebDriver
  bool demo = false;                     // --demo: start the simulated module
  bool developer_tools = false;          // --devtools
  bool help = false;
  bool version = false;
};

std::expected<Options, std::string> parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace orlan::shell
