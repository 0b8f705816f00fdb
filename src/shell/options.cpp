#include "shell/options.hpp"

#include <algorithm>
#include <optional>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "core/base/app_info.hpp"

namespace orlan::shell {
namespace {

constexpr std::string_view kExtraPort = "--extra-port";

bool is_help(std::string_view word) { return word == "--help" || word == "-h"; }

bool looks_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// The window's options as CLI11 reads them. Words it does not know are kept
// (in line order, "--" among them) for parse_options to name.
struct Line {
  CLI::App app{"", "orlan-config"};
  Options options;

  Line(const Line&) = delete;  // the option callbacks hold on to it
  Line& operator=(const Line&) = delete;

  Line() {
    app.set_help_flag();  // parse_options answers --help before CLI11 reads the line
    app.allow_extras();
    // Each path is checked as it is read, so that the first word at fault is
    // the one named.
    app.add_option_function<std::string>(
           std::string(kExtraPort),
           [this](const std::string& path) { options.extra_ports.push_back(path); })
        ->type_name("PATH")
        ->trigger_on_parse()
        ->check(CLI::Validator(
            [](std::string& path) -> std::string {
              if (path.empty()) return "--extra-port needs the path of a device, got ''";
              // CLI11 takes the next word whatever it is: "--extra-port --demo"
              // lacks its path rather than listing "--demo".
              if (looks_like_option(path)) return "--extra-port needs the path of a device";
              return {};
            },
            ""));
    add_switch("--automation", options.automation);
    add_switch("--demo", options.demo);
    add_switch("--devtools", options.developer_tools);
    add_switch("-V,--version", options.version);
  }

  // A flag that refuses a value: CLI11 would take "--demo=yes" for true.
  void add_switch(const std::string& name, bool& value) {
    app.add_flag(name, value)->disable_flag_override();
  }

  // The first word the window does not take: an unknown option, or any
  // word that is no option (also after "--").
  std::optional<std::string> unexpected_word() const {
    bool after_mark = false;
    for (const std::string& word : app.remaining()) {
      if (word == "--" && !after_mark) {
        after_mark = true;
      } else if (!after_mark && looks_like_option(word)) {
        return fmt::format("unknown option {}", std::string_view(word).substr(0, word.find('=')));
      } else {
        return fmt::format("unexpected argument '{}'", word);
      }
    }
    return std::nullopt;
  }

  // What CLI11 stopped on, said as the window says it. A word that came
  // before it goes first.
  std::string tell(const CLI::Error& error) const {
    if (auto word = unexpected_word()) return *word;
    const std::string_view what = error.what();
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
      // The check words its message whole; CLI11 puts "NAME: " in front.
      return std::string(what.substr(what.find(": ") + 2));
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
      // A flag given a value (CLI11 names it without its dashes), or
      // --extra-port at the end of the line.
      for (const CLI::Option* option : app.get_options()) {
        const auto named = [what](const std::string& name) { return what.starts_with(name + " "); };
        if (option->get_expected_max() == 0 && std::ranges::any_of(option->get_lnames(), named)) {
          return fmt::format("{} takes no value", option->get_name());
        }
      }
      return fmt::format("{} needs the path of a device", kExtraPort);
    }
    return std::string(what);
  }
};

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string> args) {
  using Error = std::unexpected<std::string>;
  // --help answers whatever else is on the line: whoever asks for it is
  // usually stuck with that very line.
  const auto end_of_options = std::ranges::find(args, "--");
  if (std::any_of(args.begin(), end_of_options, is_help)) {
    Options options;
    options.help = true;
    return options;
  }
  // CLI11 would read "--extra-port=" as "--extra-port" followed by the next
  // word, so its empty path is given as a word of its own.
  std::vector<std::string> words;
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (it < end_of_options && *it == fmt::format("{}=", kExtraPort)) {
      words.emplace_back(kExtraPort);
      words.emplace_back();
    } else {
      words.push_back(*it);
    }
  }
  std::ranges::reverse(words);  // CLI11 takes the last word first
  Line line;
  try {
    line.app.parse(words);
  } catch (const CLI::ParseError& error) {
    return Error(line.tell(error));
  }
  if (auto word = line.unexpected_word()) return Error(*word);
  return std::move(line.options);
}

std::string usage_text() {
  return R"(Usage: orlan-config [OPTION...]
Configure Orlan automation modules over a USB serial adapter: the eight output
channels, the module name and the watchdog, the live inputs and outputs, a
library of stored configurations, firmware updates and the printed protocol.

Options:
  --demo              also list a simulated module to connect to
  --extra-port PATH   also list the device PATH as a port (repeatable)
  --automation        allow WebDriver automation (for tests)
  --devtools          enable the web inspector
  -V, --version       print the version and exit
  -h, --help          print this help and exit

Stored configurations live in $XDG_CONFIG_HOME/net.orlan.config/configs
(~/.config when XDG_CONFIG_HOME is unset), shared with orlanctl.

Exit status: 0 when the window is closed, 2 usage error.
See also orlan-config(1) and orlanctl(1).
)";
}

std::string version_text() {
  return fmt::format("{} {}\n", app_info::package_name, app_info::version);
}

std::string usage_error_text(std::string_view message) {
  return fmt::format("orlan-config: {}\nTry 'orlan-config --help'.\n", message);
}

}  // namespace orlan::shell
