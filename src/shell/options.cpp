/*
 * Turns the words of the command line into an Options value or a single error message, and builds
 * the help, version and error texts as strings. parse_options looks for a help word first, then
 * walks the words before "--" once, handling the port option itself and finding the plain switches
 * in a table. The first word it cannot use ends the parse, and the options gathered so far are
 * dropped.
 */
#include "shell/options.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "core/base/app_info.hpp"

namespace orlan::shell {
namespace {

constexpr std::string_view kExtraPort = "--extra-port";

struct Switch {
  std::string_view name;
  bool Options::*field;
};

// Two names may share a field, as "--version" and "-V" do. A plain switch needs only a row here
// and its field in Options.
constexpr std::array kSwitches{
    Switch{"--automation", &Options::automation}, Switch{"--demo", &Options::demo},
    Switch{"--devtools", &Options::developer_tools}, Switch{"--version", &Options::version},
    Switch{"-V", &Options::version}};

bool is_help(std::string_view word) { return word == "--help" || word == "-h"; }

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string> args) {
  using Error = std::unexpected<std::string>;
  Options options;
  // --help answers whatever else is on the line: whoever asks for it is
  // usually stuck with that very line.
  const auto end_of_options = std::ranges::find(args, "--");
  // Only whole words count, and only before "--". In "--extra-port --help" the help wins over the
  // missing path.
  if (std::any_of(args.begin(), end_of_options, is_help)) {
    options.help = true;
    return options;
  }
  for (auto it = args.begin(); it != end_of_options; ++it) {
    const std::string_view word = *it;
    // A long option may carry its value after "=".
    const auto eq = word.starts_with("--") ? word.find('=') : std::string_view::npos;
    // With no "=", the count is npos and the name is the whole word. "--extra-port=/dev/x" splits
    // into "--extra-port" and "/dev/x".
    const std::string_view name = word.substr(0, eq);
    const std::optional<std::string_view> attached =
        eq == std::string_view::npos ? std::nullopt : std::optional(word.substr(eq + 1));

    if (name == kExtraPort) {
      // "--extra-port --demo" lacks its path rather than listing "--demo".
      if (!attached && (std::next(it) == end_of_options || std::next(it)->starts_with("-"))) {
        return Error("--extra-port needs the path of a device");
      }
      // Stepping the iterator here consumes the path word; the check above has made sure that one
      // exists before end_of_options.
      std::string path(attached ? *attached : std::string_view(*++it));
      // Reached by "--extra-port=" and by an empty next word.
      if (path.empty()) return Error("--extra-port needs the path of a device, got ''");
      options.extra_ports.push_back(std::move(path));
      continue;
    }
    const auto known = std::ranges::find(kSwitches, name, &Switch::name);
    if (known != kSwitches.end()) {
      // Even an empty value counts: "--demo=" is refused.
      if (attached) return Error(fmt::format("{} takes no value", name));
      options.*(known->field) = true;
    } else if (name.size() > 1 && name.front() == '-') {
      return Error(fmt::format("unknown option {}", name));
    } else {
      return Error(fmt::format("unexpected argument '{}'", word));
    }
  }
  // The window takes no arguments, also not after "--".
  if (end_of_options != args.end() && std::next(end_of_options) != args.end()) {
    // A bare "--" at the end of the line is accepted.
    return Error(fmt::format("unexpected argument '{}'", *std::next(end_of_options)));
  }
  return options;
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
