// What the verbs share: the common options, the checks behind them and the
// layout of the help.
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {
namespace {

// The limit itself is accepted: 86400 passes, and anything above it is refused.
constexpr double kMostSeconds = 24 * 60 * 60;

// Reads `text` as a number of seconds for the option `name`.
std::expected<std::chrono::milliseconds, std::string> seconds(std::string_view name,
                                                              const std::string& text) {
  const auto not_above_zero = [&] {
    return std::unexpected(
        fmt::format("{} wants a number of seconds above 0, got '{}'", name, text));
  };
  const auto too_large = [&] {
    return std::unexpected(fmt::format("{} is too large: at most {} seconds (a day), got '{}'",
                                       name, kMostSeconds, text));
  };
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The number must take up the whole text: "5s" stops before the end and is refused. Empty text
  // does reach the end, so it is caught by its error code. A number out of range is let through to
  // the next test.
  if (ptr != end || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
    return not_above_zero();
  }
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: huge, or so close to 0 that it is 0. The sign of the
    // exponent tells which, or without one whether the number is below 1.
    const auto exponent = text.find_first_of("eE");
    // "1e-999" is tiny and "1e999" is not. Without an exponent, the number is below 1 when the
    // first character other than 0 is the point, as in "0.000...1"; in a long row of digits it is
    // a digit. A character follows the e for certain, because the whole text was read as a number.
    const bool tiny = exponent != std::string::npos ? text[exponent + 1] == '-'
                                                    : text.find_first_not_of('0') == text.find('.');
    // A leading minus decides first: "-1e999" is not above 0, however large it is.
    return text.front() == '-' || tiny ? not_above_zero() : too_large();
  }
  // from_chars also reads "nan", which would slip through both comparisons, hence its own test.
  // "inf" passes this line and is refused as too large by the next.
  if (std::isnan(value) || value <= 0) return not_above_zero();
  if (value > kMostSeconds) return too_large();
  // Rounds to whole milliseconds but never down to 0: "0.0004" gives 0.4, rounds to 0 and becomes
  // 1 ms.
  const auto ms = static_cast<std::int64_t>(std::llround(value * 1000));
  return std::chrono::milliseconds(std::max<std::int64_t>(ms, 1));
}

// The text before the first blank line of a description: what a list of
// subcommands shows; the help of the subcommand itself shows the rest.
std::pair<std::string, std::string> split_description(const std::string& description) {
  // Without a blank line the whole text serves as both parts, so a short description appears in
  // the list and in the subcommand's own help.
  const auto blank = description.find("\n\n");
  if (blank == std::string::npos) return {description, description};
  return {description.substr(0, blank), description.substr(blank + 2)};
}

class HelpFormat : public CLI::Formatter {
 public:
  // The usage line first, then what the app does.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // With mode All, CLI11 asks for the help of each subcommand in mode Sub; those blocks sit
    // inside the parent's help and get CLI11's expanded form.
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_usage(app, std::move(name));
    if (auto text = make_description(app); !text.empty()) out += "\n" + text;
    out += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
    // The parts before may end in several newlines, so they are cut back first and exactly one
    // blank line stands before the footer.
    if (auto footer = make_footer(app); !footer.empty()) {
      out.erase(out.find_last_not_of('\n') + 1);
      out += "\n\n" + footer;
    }
    return out;
  }

  // Arguments show their name alone: whether they are required is in the
  // usage line.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
  }

  std::string make_description(const CLI::App* app) const override {
    // When there is a blank line, the summary above it is left out here; it shows only in the
    // parent's list. An empty result lets make_help skip the separating newline too.
    const std::string details = split_description(app->get_description()).second;
    return details.empty() ? std::string() : details + "\n";
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    std::ostringstream out;
    CLI::detail::format_help(out, sub->get_display_name(true),
                             split_description(sub->get_description()).first, column_width_);
    return out.str();
  }
};

}  // namespace

std::shared_ptr<CLI::Formatter> help_format(std::string subcommand_label) {
  auto format = std::make_shared<HelpFormat>();
  format->column_width(26);
  // The label is read back for usage errors, in lower case: "ACTION" gives "unknown action 'x'".
  format->label("SUBCOMMAND", std::move(subcommand_label));
  format->label("Positionals", "Arguments");
  return format;
}

CLI::Validator validator(std::function<std::string(const std::string&)> problem) {
  // CLI11 takes a returned text as the failure and an empty one as success. It would let a check
  // change the value, but problem sees it as const. The empty description adds nothing to the
  // option's type in the help.
  return CLI::Validator([problem = std::move(problem)](std::string& text) { return problem(text); },
                        "");
}

CLI::Option* add_switch(CLI::App& app, const std::string& name, bool& value,
                        const std::string& description) {
  return app.add_flag(name, value, description)->disable_flag_override();
}

namespace {

std::string port_problem(const std::string& text) {
  return text.empty() ? std::string("--port wants the name of a serial port, got ''")
                      : std::string();
}

}  // namespace

CLI::Option* add_ports(CLI::App& app, std::vector<std::string>& ports) {
  return app
      .add_option("--port", ports,
                  "the serial port of a module: its device (/dev/ttyUSB0)\n"
                  "or its /dev/serial/by-id link; once for each module")
      ->required()
      ->type_name("P")
      ->allow_extra_args(false)  // one port per --port; the words after it are arguments
      ->check(validator(port_problem));
}

CLI::Option* add_port(CLI::App& app, std::string& port) {
  return app
      .add_option("--port", port,
                  "the serial port of the module: its device\n"
                  "(/dev/ttyUSB0) or its /dev/serial/by-id link")
      ->required()
      ->type_name("P")
      ->check(validator(port_problem));
}

CLI::Option* add_events(CLI::App& app, bool& events) {
  return add_switch(app, "--events", events,
                    "print every event on stderr, one JSON line each:\n"
                    R"({"event": NAME, "payload": ...})");
}

CLI::Option* add_seconds(CLI::App& app, const std::string& name, std::chrono::milliseconds& value,
                         const std::string& description) {
  // The check and the callback both go through seconds(): the check reports its error, and the
  // callback, run after it, keeps the result, so "2.5" is stored as 2500 ms. If the option is
  // absent, value keeps what it held. CLI11 holds a reference to value, which must outlive the
  // parse.
  return app
      .add_option_function<std::string>(
          name,
          [name, &value](const std::string& text) {
            if (auto parsed = seconds(name, text)) value = *parsed;
          },
          description)
      ->type_name("S")
      ->check(validator([name](const std::string& text) {
        auto parsed = seconds(name, text);
        return parsed ? std::string() : parsed.error();
      }));
}

// "00:00:01:23:45:67" from twelve hex digits, with or without ":" or "-"
// between the bytes, in either case.
std::optional<std::string> serial_of(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == ':' || c == '-') continue;
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (digits.size() != 12) return std::nullopt;
  std::string serial;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) serial.push_back(':');
    serial.append(digits, i, 2);
  }
  return serial;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  // The g format drops trailing zeros, so 1500 ms reads "1.5", and its six significant digits
  // still show a whole day as "86400".
  return fmt::format("{:g}", static_cast<double>(duration.count()) / 1000.0);
}

}  // namespace orlan::cli::line
