/*
 * Declares the help verb, whose optional argument must name a verb of the tool; without one the
 * topic stays empty, for which help_text returns the help of the whole tool.
 */
#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_help(CLI::App& tool) {
  auto topic = std::make_shared<std::string>();
  auto* verb = tool.add_subcommand("help", "show the help of orlanctl or of a verb");
  verb->add_option("VERB", *topic, "the verb")->check(validator([&tool](const std::string& word) {
    const auto named = [&word](const CLI::App* sub) { return sub->get_name() == word; };
    // With a filter, CLI11 searches the declared subcommands, not the ones chosen on the line.
    return tool.get_subcommands(named).empty()
               ? fmt::format("no help on '{}'; 'orlanctl --help' lists the verbs", word)
               : std::string();
  }));
  return {verb, [topic]() -> std::expected<Request, UsageError> { return HelpRequest{*topic}; }};
}

}  // namespace orlan::cli::line
