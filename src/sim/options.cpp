/*
 * Turns the argument list into an `Options` that starts from the defaults in its structs, so an
 * option left out keeps its default. Arguments are taken left to right and the first bad one ends
 * the parse with an error text, with no partial result. Numeric values pass through
 * `parse_number`, which the helpers wrap with a range, a count or an error text of their own.
 * Nothing is opened or started here; paths are just stored. When a plain setting is repeated the
 * last one wins, while boot faults for different records add up.
 */
#include "sim/options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace orlan::sim {

namespace {

using Error = std::unexpected<std::string>;

// Decimal, or hexadecimal with a leading "0x".
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) {
  // The prefix has to be stripped by hand, as `from_chars` does not accept "0x" in base 16. "0x1F"
  // is read as "1F" and gives 31.
  int radix = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    radix = 16;
  }
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, radix);
  // The whole text must be consumed, so "12ms", "-1", " 5" and a bare "0x" are refused. Values too
  // large for 64 bits fail through `ec`, smaller ones above the caller's limit through `max`.
  if (text.empty() || ec != std::errc{} || ptr != end || value > max) return std::nullopt;
  return value;
}

// Reads exactly `count` comma-separated bytes, each in either number form: "50,0x01" with `count`
// 2 gives 50 and 1. Callers index or copy the result without checking its size again, so the count
// check must stay.
std::optional<std::vector<std::uint8_t>> parse_bytes(std::string_view text, std::size_t count) {
  std::vector<std::uint8_t> out;
  while (true) {
    const auto comma = text.find(',');
    // Without a comma `find` returns `npos`, and `substr` then takes all the remaining text as the
    // last number. An empty piece, as in "1,,2" or after a trailing comma, fails in
    // `parse_number`.
    auto value = parse_number(text.substr(0, comma), 255);
    if (!value) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*value));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// `option` is used for the error text alone. Zero passes, as several timings give it a meaning of
// its own. The limit of 2147483647 ms, about 24.8 days, leaves ample room when the value is later
// added to a clock time.
std::expected<Millis, std::string> parse_ms(std::string_view option, std::string_view text) {
  auto value = parse_number(text, std::numeric_limits<std::int32_t>::max());
  if (!value) return Error(fmt::format("{}: expected milliseconds, got '{}'", option, text));
  return Millis(static_cast<Millis::rep>(*value));
}

// Records are counted from 1, so 0 could never match one and is refused here instead of being
// silently without effect. The 32-bit limit keeps the cast to `size_t` lossless on 32-bit targets
// too.
std::expected<std::size_t, std::string> parse_record_number(std::string_view option,
                                                            std::string_view text) {
  auto value = parse_number(text, std::numeric_limits<std::uint32_t>::max());
  if (!value || *value == 0) {
    return Error(fmt::format("{}: expected a record number from 1, got '{}'", option, text));
  }
  return static_cast<std::size_t>(*value);
}

// Options that take a value.
// clang-format off
constexpr std::array<std::string_view, 19> kValued{
    "--link",           "--control",       "--log",          "--record-file",
    "--model",          "--suffix",        "--firmware",     "--name",
    "--serial",         "--serial-record-ends",              "--watchdog",
    "--inputs",         "--tick-ms",       "--reboot-ms",    "--boot-window-ms",
    "--line-idle-ms",   "--unplug-after-ms",                 "--boot-silent-on",
    "--boot-reply-on"};
// clang-format on

}  // namespace

// Uses the same number parser as the options, so both accept the same spellings. The limit of 255
// makes the narrowing cast lossless.
std::optional<std::uint8_t> parse_byte(std::string_view text) {
  auto value = parse_number(text, 255);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// Switches without a value are handled first and skip the rest of the loop. Everything else must
// be listed in `kValued` before its value is taken, then is matched in the chain below. A new
// valued option therefore needs both: missing from `kValued` it is reported as unknown, missing
// from the chain its value is swallowed without effect.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
  Options opts;
  // An alias into the result, so module settings land directly in `opts`.
  ModuleConfig& m = opts.module;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view opt = args[i];
    const auto flag = [&](std::string_view name) { return opt == name; };
    if (flag("--help") || flag("-h")) {
      // Parsing goes on after help, so a later bad argument still returns an error instead of
      // these options.
      opts.help = true;
      continue;
    }
    if (flag("--watchdog-p")) {
      m.watchdog_p = true;
      continue;
    }
    if (flag("--boot-never-answer")) {
      m.boot.never_answer = true;
      continue;
    }
    if (!opt.starts_with("--")) return Error(fmt::format("unexpected argument '{}'", opt));
    // Checked before the value is fetched, so an unknown option at the end of the line is reported
    // as unknown, not as missing a value.
    if (std::find(kValued.begin(), kValued.end(), opt) == kValued.end()) {
      return Error(fmt::format("unknown option '{}'", opt));
    }
    if (i + 1 >= args.size()) return Error(fmt::format("{}: missing value", opt));
    // The next argument is taken whatever it looks like: "--name --log" names the module "--log".
    // The increment makes the loop skip it.
    const std::string_view value = args[++i];

    if (flag("--link")) {
      opts.link = std::string(value);
    } else if (flag("--control")) {
      opts.control = std::string(value);
    } else if (flag("--log")) {
      opts.log = std::string(value);
    } else if (flag("--record-file")) {
      opts.record_file = std::string(value);
    } else if (flag("--model")) {
      if (value.size() < 2) return Error("--model: needs at least two characters");
      m.model = value;
    } else if (flag("--suffix")) {
      if (value.size() != 1) return Error("--suffix: needs exactly one character");
      m.suffix = value[0];
    } else if (flag("--firmware")) {
      m.firmware = value;
    } else if (flag("--name")) {
      m.name = value;
    } else if (flag("--serial")) {
      auto bytes = parse_bytes(value, 6);
      if (!bytes) return Error("--serial: expected six numbers 0..255 separated by commas");
      // `parse_bytes` has guaranteed six bytes, the size of `serial`. They stay in the order shown
      // to the user; no reversal happens here.
      std::copy(bytes->begin(), bytes->end(), m.serial.begin());
    } else if (flag("--serial-record-ends")) {
      auto bytes = parse_bytes(value, 2);
      if (!bytes) return Error("--serial-record-ends: expected two numbers 0..255");
      m.serial_record_ends = {(*bytes)[0], (*bytes)[1]};
    } else if (flag("--watchdog")) {
      auto bytes = parse_bytes(value, 2);
      if (!bytes) return Error("--watchdog: expected TENTHS,OUTPUTS (each 0..255)");
      // "50,1" gives `timeout_tenths` 50 and `outputs` 1.
      m.watchdog = Watchdog{(*bytes)[0], (*bytes)[1]};
    } else if (flag("--inputs")) {
      auto v = parse_number(value, 255);
      if (!v) return Error("--inputs: expected a number 0..255");
      m.inputs = static_cast<std::uint8_t>(*v);
    } else if (flag("--tick-ms") || flag("--reboot-ms") || flag("--boot-window-ms") ||
               flag("--line-idle-ms") || flag("--unplug-after-ms")) {
      // The five timings share one parse, and `opt` puts the right name in the error. Just one of
      // the tests below can match.
      auto ms = parse_ms(opt, value);
      if (!ms) return Error(ms.error());
      if (flag("--tick-ms")) m.tick = *ms;
      if (flag("--reboot-ms")) m.reboot = *ms;
      if (flag("--boot-window-ms")) m.boot_window = *ms;
      if (flag("--line-idle-ms")) m.line_idle = *ms;
      if (flag("--unplug-after-ms")) opts.unplug_after = *ms;
    } else if (flag("--boot-silent-on")) {
      auto n = parse_record_number(opt, value);
      if (!n) return Error(n.error());
      // Adds to the records named by earlier uses of the option.
      m.boot.silent_on.insert(*n);
    } else if (flag("--boot-reply-on")) {
      const auto eq = value.find('=');
      auto byte =
          eq == std::string_view::npos ? std::nullopt : parse_number(value.substr(eq + 1), 255);
      if (!byte) return Error(fmt::format("--boot-reply-on: expected N=BYTE, got '{}'", value));
      auto n = parse_record_number(opt, value.substr(0, eq));
      if (!n) return Error(n.error());
      // "3=0x15" stores byte 21 for record 3. Naming the same record again replaces its byte.
      m.boot.reply_on[*n] = static_cast<std::uint8_t>(*byte);
    }
  }
  return opts;
}

// The defaults quoted in this text are written out by hand, not read from `ModuleConfig`; a
// changed default must be changed here as well.
std::string usage() {
  return R"(Usage: orlan-sim [--link PATH] [options]

An emulated module on a pseudo-terminal. Prints the device path on stdout,
runs until SIGTERM or SIGINT, then removes the link (and control FIFO) and exits 0.

Device:
  --link PATH               symbolic link PATH -> the device (an existing link is
                            replaced); removed at exit and on unplug
  --control PATH            control FIFO; one command per line:
                              unplug | replug | say TEXT | inputs N |
                              xoff | xon (hold and release the peer's output)
                              channel N HEX (store channel N from the 16 hex
                              characters of its "z" line, unannounced)
  --log PATH                log of everything the module receives, one line each
  --record-file PATH        append every bootloader record received, one per line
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
  --inputs MASK             inputs at start (default 0)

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
