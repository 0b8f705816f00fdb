#include "orlanctl/cli_args.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/commands/command_table.hpp"

namespace orlan::cli {
namespace {

constexpr std::string_view kToolHelp = R"(Usage: orlanctl [--help | --version] VERB [OPTIONS] [ARGS]

Configures Orlan modules from scripts, production lines and tests, through the
same commands and the same configuration library as Orlan Config.

Verbs:
  ports                   list the serial ports
  read --port P           read the module and print its configuration as JSON
  write --port P FILE     write a configuration file to the module
  flash --port P FILE     update the module's firmware from an Intel HEX file
  monitor --port P        show the live inputs, outputs and received lines
  configs ACTION ...      the stored configurations: list, show, save, delete,
                          export, import, import-legacy
  invoke COMMAND [JSON]   run any command by name (invoke --list shows them)

Run 'orlanctl VERB --help' for the options of a verb.

Stored configurations live in $XDG_CONFIG_HOME/net.orlan.config/configs
(~/.config when XDG_CONFIG_HOME is unset), shared with Orlan Config.

Exit status: 0 success, 1 the command failed, 2 usage error.
)";

constexpr std::string_view kInvokeHelp = R"(Usage: orlanctl invoke [OPTIONS] COMMAND [JSON-ARGS]
       orlanctl invoke --list

Runs one command of the command table with a JSON object of arguments
(default {}) and prints its JSON result on stdout. A failing command prints
its error value on stderr (an error record {"code", "message", "values"}, or
a plain JSON string for arguments that do not convert) and exits with 1.

Options:
  --port P      connect to P first; disconnect when the command has finished
  --file PATH   the answer of the command's file dialog (export_config,
                import_config, import_legacy_config, flash_firmware);
                without it the dialog counts as cancelled
  --events      print every event on stderr, one JSON line each:
                {"event": NAME, "payload": ...}
  --list        list the command names and how each runs (inline or task)

Example:
  orlanctl invoke --port /dev/ttyUSB0 write_watchdog \
      '{"watchdog": {"timeout_tenths": 50, "outputs": 1}}'
)";

constexpr std::string_view kPortsHelp = R"(Usage: orlanctl ports [--json]

Lists the serial ports: name and description. Pseudo-terminals are not listed.

Options:
  --json   print the list as a JSON array of {"name", "description"}
)";

constexpr std::string_view kReadHelp = R"(Usage: orlanctl read --port P [--timeout S] [--events]

Connects to P, collects the module's reports (identity, firmware version,
serial number, name, the 8 channels, watchdog, inputs, outputs) and prints
them as one JSON document. Its first keys form a stored configuration
("version", "module_name", "channels", "watchdog"), so the output can be given
to 'orlanctl write' or 'orlanctl configs import' as it is; "module", "inputs"
and "outputs" follow.

Options:
  --port P      the serial port of the module (required)
  --timeout S   how long to wait for all reports, in seconds (default 3);
                what is still missing then is named and the exit status is 1
  --events      print every event on stderr as JSON lines
)";

constexpr std::string_view kWriteHelp = R"(Usage: orlanctl write --port P [OPTIONS] FILE

Writes a stored configuration file (JSON, as saved, exported or printed by
'orlanctl read') to the module on P. Reads the module first and writes only
what differs: the name, the watchdog, and the channels that differ (a channel
write ends with a reboot of the module). After a reboot, waits until the
module reports its identity again.

Options:
  --port P               the serial port of the module (required)
  --timeout S            how long to wait for the module's reports before
                         writing, in seconds (default 3)
  --reboot-timeout S     how long to wait for the module after its reboot,
                         in seconds (default 10)
  --events               print every event on stderr as JSON lines
)";

constexpr std::string_view kFlashHelp = R"(Usage: orlanctl flash --port P [--events] FILE

Updates the firmware of the module on P from an Intel HEX file through the
module's bootloader. Shows a progress bar on a terminal and "line n of N"
lines otherwise. Ctrl+C cancels (exit status 1, error flash_cancelled).
The module is left disconnected afterwards.

Options:
  --port P   the serial port of the module (required)
  --events   print every event on stderr as JSON lines
)";

constexpr std::string_view kMonitorHelp = R"(Usage: orlanctl monitor --port P [--events]

Connects to P and prints every line the module sends, and its inputs and
outputs as bit strings (I0..I7 and O0..O7, left to right), until Ctrl+C.

Options:
  --port P   the serial port of the module (required)
  --events   print every event on stderr as JSON lines
)";

constexpr std::string_view kConfigsHelp = R"(Usage: orlanctl configs ACTION [ARGS]

The stored configurations, the same library as in Orlan Config.

Actions:
  list [--json]                  names and save times, newest first
  show NAME                      print a stored configuration as JSON
  save NAME FILE                 store a configuration file under NAME
                                 (replaces a configuration of that name)
  delete NAME                    delete a stored configuration
  export NAME FILE               write a stored configuration to FILE
  import FILE [--save [NAME]]    read a configuration file (JSON) and print it
  import-legacy FILE [--save [NAME]]
                                 convert a legacy .cfg file and print it

With --save an import is also stored: under NAME, else the file name without
its extension (import) or the module name in the file, trimmed, or
"legacy-import" when that is empty (import-legacy). A name that is already
stored is refused; pick another with --save NAME.
)";

struct Topic {
  std::string_view name;
  std::string_view text;
};

constexpr Topic kTopics[] = {
    {"", kToolHelp},          {"invoke", kInvokeHelp}, {"ports", kPortsHelp},
    {"read", kReadHelp},      {"write", kWriteHelp},   {"flash", kFlashHelp},
    {"monitor", kMonitorHelp}, {"configs", kConfigsHelp},
};

bool is_verb(std::string_view word) {
  for (const auto& t : kTopics) {
    if (!t.name.empty() && t.name == word) return true;
  }
  return false;
}

// ---- tokens ------------------------------------------------------------------

enum class Takes { Nothing, Value, OptionalValue };

struct OptionSpec {
  std::string_view name;  // with the dashes
  Takes takes;
};

struct Tokens {
  std::map<std::string, std::optional<std::string>, std::less<>> options;
  std::vector<std::string> positionals;
  std::set<std::string, std::less<>> attached;  // given as --name=value

  bool has(std::string_view name) const { return options.contains(name); }
  std::optional<std::string> value(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : it->second;
  }
};

bool looks_like_option(std::string_view token) {
  return token.size() > 1 && token.front() == '-';
}

std::expected<Tokens, UsageError> tokenize(std::span<const std::string_view> args,
                                           std::span<const OptionSpec> specs,
                                           std::string_view topic) {
  auto fail = [&](std::string message) {
    return std::unexpected(UsageError{std::move(message), std::string(topic)});
  };
  Tokens out;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view token = args[i];
    if (options_done || !looks_like_option(token)) {
      out.positionals.emplace_back(token);
      continue;
    }
    if (token == "--") {
      options_done = true;
      continue;
    }
    const std::size_t eq = token.find('=');
    const std::string_view name = token.substr(0, eq);
    const OptionSpec* spec = nullptr;
    for (const auto& s : specs) {
      if (s.name == name) spec = &s;
    }
    if (spec == nullptr) {
      return fail(topic.empty() ? fmt::format("unknown option {}", name)
                                : fmt::format("unknown option {} for '{}'", name, topic));
    }
    std::optional<std::string> value;
    switch (spec->takes) {
      case Takes::Nothing:
        if (eq != std::string_view::npos) return fail(fmt::format("{} takes no value", name));
        break;
      case Takes::Value:
        if (eq != std::string_view::npos) {
          value = std::string(token.substr(eq + 1));
        } else if (i + 1 < args.size()) {
          value = std::string(args[++i]);
        } else {
          return fail(fmt::format("{} needs a value", name));
        }
        break;
      case Takes::OptionalValue:
        if (eq != std::string_view::npos) {
          value = std::string(token.substr(eq + 1));
        } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
          value = std::string(args[++i]);
        }
        break;
    }
    if (spec->takes != Takes::Nothing && out.options.contains(name)) {
      return fail(fmt::format("{} given more than once", name));
    }
    if (eq != std::string_view::npos) out.attached.emplace(name);
    out.options[std::string(name)] = std::move(value);
  }
  return out;
}

std::expected<std::chrono::milliseconds, UsageError> seconds(const Tokens& tokens,
                                                             std::string_view option,
                                                             std::chrono::milliseconds fallback,
                                                             std::string_view topic) {
  auto text = tokens.value(option);
  if (!text) return fallback;
  double value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc{} || ptr != end || !std::isfinite(value) || value <= 0 || value > 86400) {
    return std::unexpected(UsageError{
        fmt::format("{} wants a number of seconds above 0, got '{}'", option, *text),
        std::string(topic)});
  }
  const auto ms = static_cast<std::int64_t>(std::llround(value * 1000));
  return std::chrono::milliseconds(std::max<std::int64_t>(ms, 1));
}

std::expected<std::string, UsageError> required_port(const Tokens& tokens,
                                                     std::string_view topic) {
  auto port = tokens.value("--port");
  if (!port || port->empty()) {
    return std::unexpected(UsageError{"--port is required", std::string(topic)});
  }
  return *port;
}

std::expected<void, UsageError> positional_count(const Tokens& tokens, std::size_t least,
                                                 std::size_t most, std::string_view what,
                                                 std::string_view topic) {
  const std::size_t n = tokens.positionals.size();
  if (n < least) {
    return std::unexpected(UsageError{fmt::format("missing {}", what), std::string(topic)});
  }
  if (n > most) {
    return std::unexpected(UsageError{
        fmt::format("unexpected argument '{}'", tokens.positionals[most]), std::string(topic)});
  }
  return {};
}

// ---- verbs ---------------------------------------------------------------------

constexpr OptionSpec kInvokeOptions[] = {{"--list", Takes::Nothing},
                                         {"--port", Takes::Value},
                                         {"--file", Takes::Value},
                                         {"--events", Takes::Nothing}};

std::expected<Request, UsageError> parse_invoke(const Tokens& t) {
  InvokeRequest r;
  r.events = t.has("--events");
  r.port = t.value("--port");
  if (auto file = t.value("--file")) r.file = std::filesystem::path(*file);
  if (t.has("--list")) {
    if (auto n = positional_count(t, 0, 0, "", "invoke"); !n) return std::unexpected(n.error());
    r.list = true;
    return r;
  }
  if (auto n = positional_count(t, 1, 2, "COMMAND", "invoke"); !n) {
    return std::unexpected(n.error());
  }
  r.command = t.positionals[0];
  bool known = false;
  for (const auto& c : command_list()) known = known || c.name == r.command;
  if (!known) {
    return std::unexpected(UsageError{
        fmt::format("unknown command '{}'; 'orlanctl invoke --list' lists the commands",
                    r.command),
        "invoke"});
  }
  if (t.positionals.size() == 2) {
    auto parsed = json::parse(t.positionals[1]);
    if (!parsed) {
      return std::unexpected(
          UsageError{fmt::format("JSON-ARGS is not valid JSON: {}", parsed.error()), "invoke"});
    }
    if (!parsed->is_object()) {
      return std::unexpected(UsageError{
          R"(JSON-ARGS must be a JSON object, for example '{"name": "Pump 1"}')", "invoke"});
    }
    r.args = std::move(*parsed);
  }
  return r;
}

constexpr OptionSpec kPortsOptions[] = {{"--json", Takes::Nothing}};

std::expected<Request, UsageError> parse_ports(const Tokens& t) {
  if (auto n = positional_count(t, 0, 0, "", "ports"); !n) return std::unexpected(n.error());
  return PortsRequest{t.has("--json")};
}

constexpr OptionSpec kReadOptions[] = {
    {"--port", Takes::Value}, {"--timeout", Takes::Value}, {"--events", Takes::Nothing}};

std::expected<Request, UsageError> parse_read(const Tokens& t) {
  ReadRequest r;
  auto port = required_port(t, "read");
  if (!port) return std::unexpected(port.error());
  r.port = *port;
  auto timeout = seconds(t, "--timeout", kDefaultReadTimeout, "read");
  if (!timeout) return std::unexpected(timeout.error());
  r.timeout = *timeout;
  r.events = t.has("--events");
  if (auto n = positional_count(t, 0, 0, "", "read"); !n) return std::unexpected(n.error());
  return r;
}

constexpr OptionSpec kWriteOptions[] = {{"--port", Takes::Value},
                                        {"--timeout", Takes::Value},
                                        {"--reboot-timeout", Takes::Value},
                                        {"--events", Takes::Nothing}};

std::expected<Request, UsageError> parse_write(const Tokens& t) {
  WriteRequest r;
  auto port = required_port(t, "write");
  if (!port) return std::unexpected(port.error());
  r.port = *port;
  auto timeout = seconds(t, "--timeout", kDefaultReadTimeout, "write");
  if (!timeout) return std::unexpected(timeout.error());
  r.timeout = *timeout;
  auto reboot = seconds(t, "--reboot-timeout", kDefaultRebootTimeout, "write");
  if (!reboot) return std::unexpected(reboot.error());
  r.reboot_timeout = *reboot;
  r.events = t.has("--events");
  if (auto n = positional_count(t, 1, 1, "FILE", "write"); !n) return std::unexpected(n.error());
  r.file = t.positionals[0];
  return r;
}

constexpr OptionSpec kFlashOptions[] = {{"--port", Takes::Value}, {"--events", Takes::Nothing}};

std::expected<Request, UsageError> parse_flash(const Tokens& t) {
  FlashRequest r;
  auto port = required_port(t, "flash");
  if (!port) return std::unexpected(port.error());
  r.port = *port;
  r.events = t.has("--events");
  if (auto n = positional_count(t, 1, 1, "FILE", "flash"); !n) return std::unexpected(n.error());
  r.file = t.positionals[0];
  return r;
}

constexpr OptionSpec kMonitorOptions[] = {{"--port", Takes::Value},
                                          {"--events", Takes::Nothing}};

std::expected<Request, UsageError> parse_monitor(const Tokens& t) {
  MonitorRequest r;
  auto port = required_port(t, "monitor");
  if (!port) return std::unexpected(port.error());
  r.port = *port;
  r.events = t.has("--events");
  if (auto n = positional_count(t, 0, 0, "", "monitor"); !n) return std::unexpected(n.error());
  return r;
}

constexpr OptionSpec kConfigsOptions[] = {{"--json", Takes::Nothing},
                                          {"--save", Takes::OptionalValue}};

std::expected<Request, UsageError> parse_configs(Tokens t) {
  using Action = ConfigsRequest::Action;
  auto fail = [](std::string message) {
    return std::unexpected(UsageError{std::move(message), "configs"});
  };
  if (t.positionals.empty()) return fail("missing ACTION");
  struct Shape {
    std::string_view word;
    Action action;
    std::size_t args;  // positionals after the action word
    std::string_view what;
  };
  constexpr Shape kShapes[] = {
      {"list", Action::List, 0, ""},
      {"show", Action::Show, 1, "NAME"},
      {"save", Action::Save, 2, "NAME and FILE"},
      {"delete", Action::Delete, 1, "NAME"},
      {"export", Action::Export, 2, "NAME and FILE"},
      {"import", Action::Import, 1, "FILE"},
      {"import-legacy", Action::ImportLegacy, 1, "FILE"},
  };
  const std::string word = t.positionals.front();
  const Shape* shape = nullptr;
  for (const auto& s : kShapes) {
    if (s.word == word) shape = &s;
  }
  if (shape == nullptr) return fail(fmt::format("unknown action '{}'", word));
  t.positionals.erase(t.positionals.begin());

  ConfigsRequest r;
  r.action = shape->action;
  const bool imports = r.action == Action::Import || r.action == Action::ImportLegacy;
  if (t.has("--json") && r.action != Action::List) return fail("--json is only for 'configs list'");
  if (t.has("--save") && !imports) return fail("--save is only for the imports");
  if (imports && t.has("--save")) {
    r.save = true;
    r.save_name = t.value("--save");
    // "--save FILE" with no FILE after it: the word was the file, not a name.
    if (r.save_name && t.positionals.empty() && !t.attached.contains("--save")) {
      t.positionals.push_back(*r.save_name);
      r.save_name.reset();
    }
  }
  if (auto n = positional_count(t, shape->args, shape->args, shape->what, "configs"); !n) {
    return std::unexpected(n.error());
  }
  r.json = t.has("--json");
  switch (r.action) {
    case Action::List: break;
    case Action::Show:
    case Action::Delete: r.name = t.positionals[0]; break;
    case Action::Save:
    case Action::Export:
      r.name = t.positionals[0];
      r.file = t.positionals[1];
      break;
    case Action::Import:
    case Action::ImportLegacy: r.file = t.positionals[0]; break;
  }
  return r;
}

}  // namespace

std::expected<Request, UsageError> parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return std::unexpected(UsageError{"no verb given", ""});
  const std::string_view first = args.front();
  if (first == "--help" || first == "-h") return HelpRequest{};
  if (first == "--version" || first == "-V") return VersionRequest{};
  if (first == "help") {
    if (args.size() == 1) return HelpRequest{};
    if (args.size() == 2 && is_verb(args[1])) return HelpRequest{std::string(args[1])};
    return std::unexpected(UsageError{fmt::format("no help on '{}'", args[1]), ""});
  }
  if (looks_like_option(first)) {
    return std::unexpected(UsageError{fmt::format("unknown option {}", first), ""});
  }
  if (!is_verb(first)) {
    return std::unexpected(UsageError{fmt::format("unknown verb '{}'", first), ""});
  }

  const auto rest = args.subspan(1);
  const std::string verb(first);
  std::span<const OptionSpec> specs;
  if (verb == "invoke") specs = kInvokeOptions;
  if (verb == "ports") specs = kPortsOptions;
  if (verb == "read") specs = kReadOptions;
  if (verb == "write") specs = kWriteOptions;
  if (verb == "flash") specs = kFlashOptions;
  if (verb == "monitor") specs = kMonitorOptions;
  if (verb == "configs") specs = kConfigsOptions;

  // --help anywhere wins over every other problem of the line.
  for (auto token : rest) {
    if (token == "--") break;
    if (token == "--help" || token == "-h") return HelpRequest{verb};
  }
  auto tokens = tokenize(rest, specs, verb);
  if (!tokens) return std::unexpected(tokens.error());

  if (verb == "invoke") return parse_invoke(*tokens);
  if (verb == "ports") return parse_ports(*tokens);
  if (verb == "read") return parse_read(*tokens);
  if (verb == "write") return parse_write(*tokens);
  if (verb == "flash") return parse_flash(*tokens);
  if (verb == "monitor") return parse_monitor(*tokens);
  return parse_configs(std::move(*tokens));
}

std::string_view help_text(std::string_view topic) {
  for (const auto& t : kTopics) {
    if (t.name == topic) return t.text;
  }
  return kToolHelp;
}

std::string usage_error_text(const UsageError& error) {
  const std::string help =
      error.topic.empty() ? "orlanctl --help" : fmt::format("orlanctl {} --help", error.topic);
  return fmt::format("orlanctl: {}\nTry '{}'.\n", error.message, help);
}

}  // namespace orlan::cli
