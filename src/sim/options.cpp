/*
 * Turns the command line into an Options value or one error message. parse_options hands the words
 * to Line, whose handlers, registered with CLI11, check each value and write it straight into the
 * Options through references. A handler reports a problem as text, value() throws it as a CLI11
 * error, and Line::parse turns CLI11's errors back into a returned string. Words that CLI11 does
 * not know are collected rather than refused, so they can be reported in the same style. The help
 * text in usage() is kept by hand, apart from the declarations.
 */
#include "sim/options.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstdint>
#include <limits>
#include <vector>

namespace orlan::sim {

namespace {

using Error = std::unexpected<std::string>;

// Decimal, or hexadecimal with a leading "0x".
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) {
  int radix = 10;
  // from_chars does not take the prefix itself, so it is cut off here. A bare "0x" leaves nothing
  // and is refused below.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    radix = 16;
  }
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, radix);
  // ptr != end refuses trailing characters, as in "12ab". Signs and blanks fail too, and a number
  // too large for 64 bits comes back in ec.
  if (text.empty() || ec != std::errc{} || ptr != end || value > max) return std::nullopt;
  return value;
}

std::optional<std::vector<std::uint8_t>> parse_bytes(std::string_view text, std::size_t count) {
  std::vector<std::uint8_t> out;
  while (true) {
    // Each round takes the text up to the next comma. An empty part is no number, so "1,,2" and
    // "1,2," are refused, as is an empty text.
    const auto comma = text.find(',');
    auto value = parse_number(text.substr(0, comma), 255);
    if (!value) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*value));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// What is wrong with a value, or nothing.
using Problem = std::optional<std::string>;

std::expected<Millis, std::string> parse_ms(std::string_view text) {
  // Zero is allowed, as several timings use it to switch something off. The limit is 2147483647
  // ms, a little under 25 days.
  auto value = parse_number(text, std::numeric_limits<std::int32_t>::max());
  if (!value) return Error(fmt::format("expected milliseconds, got '{}'", text));
  return Millis(static_cast<Millis::rep>(*value));
}

std::expected<std::size_t, std::string> parse_record_number(std::string_view text) {
  auto value = parse_number(text, std::numeric_limits<std::uint32_t>::max());
  // The bootloader counts records from 1, so a fault set for record 0 could never take effect.
  if (!value || *value == 0) {
    return Error(fmt::format("expected a record number from 1, got '{}'", text));
  }
  return static_cast<std::size_t>(*value);
}

// Reads a number of milliseconds into `field`.
auto millis(Millis& field) {
  // The handler keeps a reference, so the field must outlive it. A refused text leaves the field
  // as it was.
  return [&field](std::string_view text) -> Problem {
    auto ms = parse_ms(text);
    if (!ms) return ms.error();
    field = *ms;
    return std::nullopt;
  };
}

// The simulator's options as CLI11 reads them. Each value is taken as it
// comes, so that the first mistake on the line is the one named; an option
// given twice keeps the last value, or every value for the repeatable ones.
class Line {
 public:
  // The handlers point into opts, so it must stay alive and in place until parsing is done.
  explicit Line(Options& opts) { declare(opts); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Reads `args`; the error names the offending word or option.
  std::expected<void, std::string> parse(std::span<const std::string_view> args) {
    // CLI11 takes words from the back of the vector, hence the reversed order. The program name
    // must not be among them, or it would be reported as an unexpected argument.
    std::vector<std::string> words(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
      app_.parse(words);
    } catch (const CLI::ValidationError& error) {
      // The options word their problems, and CLI11 puts "NAME: " in front.
      return Error(unexpected_word().value_or(error.what()));
    } catch (const CLI::ArgumentMismatch& error) {
      return Error(unexpected_word().value_or(mismatch(error.what(), args)));
    } catch (const CLI::ParseError& error) {
      return Error(unexpected_word().value_or(error.what()));
    }
    // Extras are allowed, so CLI11 reports success even when unknown words are left over; they
    // become an error here.
    if (auto word = unexpected_word()) return Error(*word);
    return {};
  }

 private:
  void declare(Options& opts) {
    ModuleConfig& m = opts.module;
    // Removes CLI11's own help option, which would end parsing with an exception. Help is then a
    // plain flag, and mistakes elsewhere on the line are still reported.
    app_.set_help_flag();
    app_.allow_extras();  // named by unexpected_word, in the simulator's words
    flag("-h,--help", opts.help);
    text("--link", opts.link);
    text("--control", opts.control);
    text("--log", opts.log);
    text("--record-file", opts.record_file);
    text("--stamp-file", opts.stamp_file);
    value("--unplug-after-ms", [&opts](std::string_view text) -> Problem {
      auto ms = parse_ms(text);
      if (!ms) return ms.error();
      opts.unplug_after = *ms;
      return std::nullopt;
    });
    value("--model", [&m](std::string_view text) -> Problem {
      if (text.size() < 2) return "needs at least two characters";
      m.model = text;
      return std::nullopt;
    });
    value("--suffix", [&m](std::string_view text) -> Problem {
      // The size counts bytes, so a character that takes several bytes in UTF-8 is refused.
      if (text.size() != 1) return "needs exactly one character";
      m.suffix = text[0];
      return std::nullopt;
    });
    value("--firmware", [&m](std::string_view text) -> Problem {
      m.firmware = text;
      return std::nullopt;
    });
    value("--name", [&m](std::string_view text) -> Problem {
      m.name = text;
      return std::nullopt;
    });
    value("--serial", [&m](std::string_view text) -> Problem {
      auto bytes = parse_bytes(text, 6);
      if (!bytes) return "expected six numbers 0..255 separated by commas";
      // parse_bytes has made sure of exactly six values, which fill the array. They stay in the
      // order given; the module reverses them when it builds its "S" line.
      std::copy(bytes->begin(), bytes->end(), m.serial.begin());
      return std::nullopt;
    });
    value("--serial-record-ends", [&m](std::string_view text) -> Problem {
      auto bytes = parse_bytes(text, 2);
      if (!bytes) return "expected two numbers 0..255";
      m.serial_record_ends = {(*bytes)[0], (*bytes)[1]};
      return std::nullopt;
    });
    value("--watchdog", [&m](std::string_view text) -> Problem {
      auto bytes = parse_bytes(text, 2);
      if (!bytes) return "expected TENTHS,OUTPUTS (each 0..255)";
      m.watchdog = Watchdog{(*bytes)[0], (*bytes)[1]};
      return std::nullopt;
    });
    flag("--watchdog-p", m.watchdog_p);
    flag("--flash-clears-settings", m.flash_clears_settings);
    flag("--start-in-bootloader", m.start_in_bootloader);
    flag("--keep-name", m.keep_name);
    value("--inputs", [&m](std::string_view text) -> Problem {
      auto v = parse_number(text, 255);
      if (!v) return "expected a number 0..255";
      // This value holds until the first tick puts the walking pattern in its place; with
      // --tick-ms 0 it stays.
      m.inputs = static_cast<std::uint8_t>(*v);
      return std::nullopt;
    });
    value("--tick-ms", millis(m.tick));
    value("--reboot-ms", millis(m.reboot));
    value("--boot-window-ms", millis(m.boot_window));
    value("--line-idle-ms", millis(m.line_idle));
    flag("--boot-never-answer", m.boot.never_answer);
    value("--boot-silent-on", [&m](std::string_view text) -> Problem {
      auto n = parse_record_number(text);
      if (!n) return n.error();
      // Repeated options add to the set, and naming the same record twice changes nothing.
      m.boot.silent_on.insert(*n);
      return std::nullopt;
    });
    value("--boot-reply-on", [&m](std::string_view text) -> Problem {
      const auto eq = text.find('=');
      // The text is split at the first "=", so "3=0xE1" gives record 3 the status byte 225, and
      // "3=1=2" fails because "1=2" is no number. The byte is checked before the record number, so
      // if both are wrong the message is about the N=BYTE form.
      auto byte =
          eq == std::string_view::npos ? std::nullopt : parse_number(text.substr(eq + 1), 255);
      if (!byte) return fmt::format("expected N=BYTE, got '{}'", text);
      auto n = parse_record_number(text.substr(0, eq));
      if (!n) return n.error();
      // A later option for the same record replaces the earlier byte.
      m.boot.reply_on[*n] = static_cast<std::uint8_t>(*byte);
      return std::nullopt;
    });
  }

  // An option with a value, which `take` reads into the options.
  void value(const std::string& name, std::function<Problem(std::string_view)> take) {
    // trigger_on_parse runs the handler as soon as the option is read, not after the whole line.
    // That makes the first mistake the one reported, and it gives repeatable options one call for
    // each value. The name and the handler are stored in the callback because they are needed
    // after this method has returned.
    app_.add_option_function<std::string>(name,
                                          [name, take = std::move(take)](const std::string& text) {
                                            if (auto problem = take(text))
                                              throw CLI::ValidationError(name, *problem);
                                          })
        ->trigger_on_parse();
  }

  void text(const std::string& name, std::optional<std::string>& field) {
    value(name, [&field](std::string_view text) -> Problem {
      field = std::string(text);
      return std::nullopt;
    });
  }

  void flag(const std::string& name, bool& field) {
    // A flag takes no value: "--watchdog-p=1" raises an ArgumentMismatch, which mismatch() puts
    // into words.
    app_.add_flag(name, field)->disable_flag_override();
  }

  // The first word that is no option of the simulator's, if any.
  std::optional<std::string> unexpected_word() const {
    const auto left = app_.remaining();
    if (left.empty()) return std::nullopt;
    // Only words with two dashes count as options here; an unknown "-x" is reported as an
    // unexpected argument.
    if (left.front().starts_with("--")) return fmt::format("unknown option '{}'", left.front());
    return fmt::format("unexpected argument '{}'", left.front());
  }

  // An option without its value, or a flag given one ("--watchdog-p=1").
  // CLI11 names the option first: with its dashes before a colon, or
  // without them before a blank.
  static std::string mismatch(std::string_view what, std::span<const std::string_view> args) {
    // This relies on the wording of CLI11's messages, so check it when the library changes. A text
    // such as "--name: ..." becomes "--name: missing value".
    if (const auto colon = what.find(':'); colon != std::string_view::npos) {
      return fmt::format("{}: missing value", what.substr(0, colon));
    }
    // For a flag given a value the message starts with the bare name: "watchdog-p ..." gives the
    // prefix "--watchdog-p=", which finds the word as it was typed, "--watchdog-p=1". If no word
    // matches, CLI11's message is quoted instead.
    const std::string prefix = fmt::format("--{}=", what.substr(0, what.find(' ')));
    const auto word = std::ranges::find_if(
        args, [&prefix](std::string_view arg) { return arg.starts_with(prefix); });
    return fmt::format("unknown option '{}'", word != args.end() ? *word : what);
  }

  CLI::App app_{"", "orlan-sim"};
};

}  // namespace

std::optional<std::uint8_t> parse_byte(std::string_view text) {
  // Follows the same number rules as the options, so "255" and "0xFF" give the same byte and "256"
  // gives nothing.
  auto value = parse_number(text, 255);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
  Options opts;
  // The handlers run only inside parse, so opts can be returned afterwards although line still
  // refers to it. After an error the partly filled opts is dropped.
  Line line(opts);
  if (auto read = line.parse(args); !read) return Error(read.error());
  return opts;
}

std::string usage() {
  // The defaults quoted here repeat the initial values in ModuleConfig, so a change there has to
  // be made here too. A new option needs an entry both here and in Line::declare.
  return R"(Usage: orlan-sim [--link PATH] [options]

An emulated module on a pseudo-terminal. Prints the device path on stdout,
runs until SIGTERM or SIGINT, then removes the link (and control FIFO) and exits 0.

Device:
  --link PATH               symbolic link PATH -> the device (an existing link is
                            replaced); removed at exit and on unplug
  --control PATH            control FIFO; one command per line:
                              unplug | replug | say TEXT | inputs N |
                              xoff | xon (hold and release the peer's output;
                                what comes past the XOFF's room is lost) |
                              store LINE (take a write line silently, e.g. z2...) |
                              ignore-reset on|off (take "X" without restarting) |
                              boot-faults-off (the next bootloader session takes
                                every record, whatever --boot-* faults said)
  --log PATH                log of everything the module receives, one line each
  --record-file PATH        append every bootloader record received, one per line
  --stamp-file PATH         write "NANOSECONDS LINE" for every line the module sent, once
                            its last byte is on the device (CLOCK_REALTIME; for benchmarks)
  --unplug-after-ms MS      unplug the adapter MS after start

Module:
  --model TEXT              model, at least two characters (default R8IO)
  --suffix CHAR             model suffix (default A)
  --firmware TEXT           firmware version text (default 2.14)
  --serial A,B,C,D,E,F      serial number bytes as the tool shows them
                            (default 0,0,1,35,69,103)
  --serial-record-ends A,B  bytes 0 and 7 of the serial report (default 0,0)
  --name TEXT               module name (default "Bench module")
  --watchdog TENTHS,MASK    watchdog time-out and outputs (default 50,1)
  --watchdog-p              end the watchdog report with "P"
  --flash-clears-settings   after a flash, start with every channel off and
                            the watchdog at 0, as a new firmware does
  --start-in-bootloader     power up in the bootloader, as after an update that
                            did not finish: no reports, probes answered
  --inputs MASK             inputs at start (default 0)
  --keep-name               take no name write: answer it with the name held

Timing:
  --tick-ms MS              step the inputs and report I/O every MS; 0: never
                            (default 1000)
  --boot-window-ms MS       after "X", how long the bootloader waits for a probe;
                            0: no bootloader (default 1500)
  --reboot-ms MS            then the silence before the module announces itself
                            (default 300)
  --line-idle-ms MS         forget a partial line after MS without a byte;
                            0: never (default 250)

Bootloader faults (records are counted from 1 in each session):
  --boot-never-answer       leave probes unanswered
  --boot-reply-on N=BYTE    answer record N with BYTE instead of 0xE0 (repeatable)
  --boot-silent-on N        leave record N unanswered (repeatable)

Numbers may be decimal or 0x-prefixed hexadecimal.
)";
}

}  // namespace orlan::sim
