#include "orlanctl/cli_args.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli {
namespace {

// ---- CLI11's errors as usage errors --------------------------------------------
//
// CLI11's own messages are written for another audience, so the tool tells
// each error again, one small formatter per kind, from what CLI11 has read
// so far: the subcommands chosen, the words left over and the options given.

// The apps the line went through: the tool, the verb, the verb's action.
std::vector<const CLI::App*> chosen_apps(const CLI::App& tool) {
  std::vector<const CLI::App*> chain{&tool};
  for (auto subs = tool.get_subcommands(); !subs.empty(); subs = subs.front()->get_subcommands()) {
    chain.push_back(subs.front());
  }
  return chain;
}

// The verb that `app` is or belongs to; none for the tool itself.
const line::Verb* verb_of(const std::vector<line::Verb>& verbs, const CLI::App& app) {
  for (const CLI::App* part = &app; part != nullptr; part = part->get_parent()) {
    for (const auto& verb : verbs) {
      if (verb.app == part) return &verb;
    }
  }
  return nullptr;
}

// Whose help a usage error points at: the verb's, or "" for the tool's.
std::string topic(const line::Verb* verb) { return verb != nullptr ? verb->app->get_name() : ""; }

bool looks_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// "verb", "action": what the subcommands of `app` are called.
std::string subcommand_word(const CLI::App& app) {
  std::string word = app.get_formatter()->get_label("SUBCOMMAND");
  std::ranges::transform(word, word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word;
}

bool lacks_subcommand(const CLI::App& app) {
  return app.get_require_subcommand_min() > 0 && app.get_subcommands().empty();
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
  if (lacks_subcommand(app)) return fmt::format("unknown {} '{}'", subcommand_word(app), word);
  return fmt::format("unexpected argument '{}'", word);
}

// The option a CLI11 error is about. CLI11 starts the text of every error on
// an option with the option's name, or for a flag given a value with the name
// as typed, without its dashes.
const CLI::Option* subject(const std::vector<const CLI::App*>& chain, std::string_view what) {
  const auto names = [what](std::string_view name) {
    return what.starts_with(name) && what.size() > name.size() &&
           (what[name.size()] == ':' || what[name.size()] == ' ');
  };
  for (auto app = chain.rbegin(); app != chain.rend(); ++app) {
    for (const CLI::Option* option : (*app)->get_options()) {
      if (names(option->get_name()) || std::ranges::any_of(option->get_lnames(), names)) {
        return option;
      }
    }
  }
  return nullptr;
}

// RequiredError: what `app` misses, an option, arguments or a subcommand.
std::optional<std::string> tell_required(const CLI::App& app) {
  std::vector<std::string> arguments;
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_required() || option->count() > 0) continue;
    if (option->nonpositional()) return fmt::format("{} is required", option->get_name());
    arguments.push_back(option->get_name());
  }
  if (!arguments.empty()) return fmt::format("missing {}", fmt::join(arguments, " and "));
  if (lacks_subcommand(app)) {
    if (app.get_parent() == nullptr) return "no verb given";
    return fmt::format("missing {}", app.get_formatter()->get_label("SUBCOMMAND"));
  }
  return std::nullopt;
}

// ArgumentMismatch: an option that got the wrong number of values.
std::optional<std::string> tell_mismatch(const CLI::Option* option) {
  if (option == nullptr) return std::nullopt;
  const std::string name = option->get_name();
  if (option->get_expected_max() == 0) return fmt::format("{} takes no value", name);
  if (option->count() > 1) return fmt::format("{} given more than once", name);
  return fmt::format("{} needs a value", name);
}

// ValidationError: the tool's checks word their messages whole (see
// line::validator); CLI11 puts "NAME: " in front.
std::optional<std::string> tell_invalid(const CLI::Option* option, std::string_view what) {
  if (option == nullptr) return std::nullopt;
  return std::string(what.substr(option->get_name().size() + 2));
}

// The usage error for what CLI11 stopped on. A word that nobody expected comes
// first, whatever CLI11 stopped on: it is most likely a typo, and what else
// seems wrong follows from it.
UsageError tell(const std::vector<line::Verb>& verbs, const CLI::App& tool,
                const CLI::Error& error) {
  const auto chain = chosen_apps(tool);
  for (const CLI::App* part : chain) {
    if (auto left = part->remaining(); !left.empty()) {
      const line::Verb* owner = verb_of(verbs, *part);
      return {unexpected_word(*part, owner, left.front()), topic(owner)};
    }
  }
  std::optional<std::string> message;
  const std::string_view what = error.what();
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    message = tell_required(*chain.back());
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    message = tell_mismatch(subject(chain, what));
  } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    message = tell_invalid(subject(chain, what), what);
  }
  return {message.value_or(std::string(what)), topic(verb_of(verbs, *chain.back()))};
}

// Whether --help was given anywhere on the line: it wins over anything else
// wrong there.
bool asks_for_help(const CLI::App& tool) {
  return std::ranges::any_of(chosen_apps(tool), [](const CLI::App* app) {
    return app->get_help_ptr() != nullptr && app->get_help_ptr()->count() > 0;
  });
}

// The tool's command line: CLI11's app with every verb declared on it.
struct Tool {
  CLI::App app{R"(Configures Orlan modules from scripts, production lines and tests, through the
same commands and the same configuration library as Orlan Config.)",
               "orlanctl"};
  std::vector<line::Verb> verbs;
  // The usage error CLI11's failure message was made from.
  std::optional<UsageError> told;

  Tool() {
    app.formatter(line::help_format("VERB"));  // before the verbs, which take it over
    app.require_subcommand(1);
    app.failure_message([this](const CLI::App*, const CLI::Error& error) {
      told = tell(verbs, app, error);
      return usage_error_text(*told);
    });
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("-V,--version", std::string(kVersionText), "print the version and exit");
    for (auto add : {line::add_ports, line::add_diagnose, line::add_read, line::add_write,
                     line::add_apply, line::add_replace, line::add_flash, line::add_monitor,
                     line::add_configs, line::add_journal, line::add_invoke, line::add_help}) {
      verbs.push_back(add(app));
      verbs.back().app->group("Verbs");
    }
    // After the verbs, which would take it over.
    app.footer(R"(Run 'orlanctl VERB --help' for the options of a verb.

Stored configurations live in $XDG_CONFIG_HOME/net.orlan.config/configs
(~/.config when XDG_CONFIG_HOME is unset), shared with Orlan Config; the
service journal in $XDG_DATA_HOME/net.orlan.config/journal.sqlite3
(~/.local/share when XDG_DATA_HOME is unset).

Exit status: 0 success, 1 the command failed, 2 usage error.)");
  }

  Tool(const Tool&) = delete;  // the failure message holds on to it
  Tool& operator=(const Tool&) = delete;
};

}  // namespace

std::expected<Request, UsageError> parse_command_line(std::span<const std::string_view> args) {
  Tool tool;
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  try {
    tool.app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (asks_for_help(tool.app)) {
      return HelpRequest{topic(verb_of(tool.verbs, *chosen_apps(tool.app).back()))};
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) return VersionRequest{};
    std::ostringstream out;
    std::ostringstream err;
    tool.app.exit(error, out, err);
    return std::unexpected(tool.told.value_or(tell(tool.verbs, tool.app, error)));
  }
  const line::Verb* verb = verb_of(tool.verbs, *chosen_apps(tool.app).back());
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
