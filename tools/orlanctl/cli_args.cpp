#include "orlanctl/cli_args.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli {
namespace {

// The tool's command line: CLI11's app with every verb declared on it.
struct Tool {
  CLI::App app{R"(Configures Orlan modules from scripts, production lines and tests, through the
same commands and the same configuration library as Orlan Config.)",
               "orlanctl"};
  std::vector<line::Verb> verbs;

  Tool() {
    app.formatter(line::help_format("VERB"));  // before the verbs, which take it over
    app.require_subcommand(1);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("-V,--version", std::string(kVersionText), "print the version and exit");
    for (auto add : {line::add_ports, line::add_diagnose, line::add_read, line::add_write,
                     line::add_flash, line::add_monitor, line::add_configs, line::add_invoke,
                     line::add_help}) {
      verbs.push_back(add(app));
      verbs.back().app->group("Verbs");
    }
    // After the verbs, which would take it over.
    app.footer(R"(Run 'orlanctl VERB --help' for the options of a verb.

Stored configurations live in $XDG_CONFIG_HOME/net.orlan.config/configs
(~/.config when XDG_CONFIG_HOME is unset), shared with Orlan Config.

Exit status: 0 success, 1 the command failed, 2 usage error.)");
  }

  // The verb that `app` is or belongs to; none for the tool itself.
  const line::Verb* verb_of(const CLI::App& app) const {
    for (const CLI::App* part = &app; part != nullptr; part = part->get_parent()) {
      for (const auto& verb : verbs) {
        if (verb.app == part) return &verb;
      }
    }
    return nullptr;
  }
};

// Whose help a usage error points at: the verb's, or "" for the tool's.
std::string topic(const line::Verb* verb) { return verb != nullptr ? verb->app->get_name() : ""; }

// ---- CLI11's complaints as usage errors ------------------------------------------
//
// CLI11's own messages are written for another audience, so each usage error
// is told again from what CLI11 has read so far: the subcommands chosen, the
// words left over and the options given.

// The apps the line went through: the tool, the verb, the verb's action.
std::vector<const CLI::App*> chosen_apps(const CLI::App& tool) {
  std::vector<const CLI::App*> chain{&tool};
  for (auto subs = tool.get_subcommands(); !subs.empty(); subs = subs.front()->get_subcommands()) {
    chain.push_back(subs.front());
  }
  return chain;
}

bool looks_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// "verb", "action": what the subcommands of `app` are called.
std::string subcommand_word(const CLI::App& app) {
  std::string word = app.get_formatter()->get_label("SUBCOMMAND");
  std::ranges::transform(word, word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word;
}

// A word that `app`, part of `verb`, did not expect.
std::string unexpected_word(const CLI::App& app, const line::Verb* verb, std::string_view word) {
  if (looks_like_option(word)) {
    const std::string_view name = word.substr(0, word.find('='));
    if (verb == nullptr) return fmt::format("unknown option {}", name);
    if (auto it = verb->only_for.find(name); it != verb->only_for.end()) {
      return fmt::format("{} is only for {}", name, it->second);
    }
    return fmt::format("unknown option {} for '{}'", name, topic(verb));
  }
  if (app.get_require_subcommand_min() > 0 && app.get_subcommands().empty()) {
    return fmt::format("unknown {} '{}'", subcommand_word(app), word);
  }
  return fmt::format("unexpected argument '{}'", word);
}

// What a RequiredError misses in `app`: an option, arguments or a subcommand.
std::optional<std::string> missing(const CLI::App& app) {
  std::vector<std::string> arguments;
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_required() || option->count() > 0) continue;
    if (option->nonpositional()) return fmt::format("{} is required", option->get_name());
    arguments.push_back(option->get_name());
  }
  if (!arguments.empty()) return fmt::format("missing {}", fmt::join(arguments, " and "));
  if (app.get_require_subcommand_min() > 0 && app.get_subcommands().empty()) {
    if (app.get_parent() == nullptr) return "no verb given";
    return fmt::format("missing {}", app.get_formatter()->get_label("SUBCOMMAND"));
  }
  return std::nullopt;
}

// The option of `app` that a CLI11 message is about: CLI11 starts its
// messages with the option's name, with or without the dashes.
const CLI::Option* subject(const CLI::App& app, std::string_view message) {
  const auto names = [&message](std::string_view name) {
    return message.starts_with(name) && message.size() > name.size() &&
           (message[name.size()] == ':' || message[name.size()] == ' ');
  };
  for (const CLI::Option* option : app.get_options()) {
    if (names(option->get_name())) return option;
    for (const auto& name : option->get_lnames()) {
      if (names(name)) return option;
    }
  }
  return nullptr;
}

// An option that got the wrong number of values.
std::optional<std::string> mismatch(const std::vector<const CLI::App*>& chain,
                                    std::string_view message) {
  for (auto app = chain.rbegin(); app != chain.rend(); ++app) {
    const CLI::Option* option = subject(**app, message);
    if (option == nullptr) continue;
    const std::string name = option->get_name();
    if (option->get_expected_max() == 0) return fmt::format("{} takes no value", name);
    if (option->count() > 1) return fmt::format("{} given more than once", name);
    return fmt::format("{} needs a value", name);
  }
  return std::nullopt;
}

std::expected<Request, UsageError> explain(const CLI::ParseError& error, const Tool& tool) {
  const auto chain = chosen_apps(tool.app);
  const line::Verb* verb = tool.verb_of(*chain.back());

  // --help wins over anything else wrong on the line.
  for (const CLI::App* app : chain) {
    if (app->get_help_ptr() != nullptr && app->get_help_ptr()->count() > 0) {
      return HelpRequest{topic(verb)};
    }
  }
  if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) return VersionRequest{};

  // A word that nobody expected comes first: it is most likely a typo, and
  // what else seems wrong follows from it.
  for (const CLI::App* app : chain) {
    if (auto left = app->remaining(); !left.empty()) {
      const line::Verb* owner = tool.verb_of(*app);
      return std::unexpected(UsageError{unexpected_word(*app, owner, left.front()), topic(owner)});
    }
  }
  std::optional<std::string> message;
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    message = missing(*chain.back());
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    message = mismatch(chain, error.what());
  } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    // Our checks word their messages whole; CLI11 puts "NAME: " in front.
    const std::string_view text = error.what();
    if (const auto colon = text.find(": "); colon != text.npos) {
      message = std::string(text.substr(colon + 2));
    }
  }
  return std::unexpected(UsageError{message.value_or(error.what()), topic(verb)});
}

}  // namespace

std::expected<Request, UsageError> parse_command_line(std::span<const std::string_view> args) {
  Tool tool;
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  try {
    tool.app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return explain(error, tool);
  }
  const line::Verb* verb = tool.verb_of(*chosen_apps(tool.app).back());
  if (verb == nullptr) return std::unexpected(UsageError{"no verb given", ""});  // CLI11 saw to it
  return verb->request();
}

std::string help_text(std::string_view topic) {
  const Tool tool;
  for (const auto& verb : tool.verbs) {
    if (verb.app->get_name() != topic) continue;
    // A verb with actions shows each of them in full.
    const bool actions = !verb.app->get_subcommands({}).empty();
    return verb.app->help("orlanctl",
                          actions ? CLI::AppFormatMode::All : CLI::AppFormatMode::Normal);
  }
  return tool.app.help();
}

std::string usage_error_text(const UsageError& error) {
  const std::string help =
      error.topic.empty() ? "orlanctl --help" : fmt::format("orlanctl {} --help", error.topic);
  return fmt::format("orlanctl: {}\nTry '{}'.\n", error.message, help);
}

}  // namespace orlan::cli
