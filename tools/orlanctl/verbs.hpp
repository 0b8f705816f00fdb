#pragma once
// The verbs of orlanctl. Each runs on the calling thread, talks to the core
// only through the command table (CoreSession), writes through a Console and
// returns the exit status. Nothing here touches the process: signals, the
// terminal and the real streams are main's.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "core/base/async.hpp"
#include "orlanctl/cli_args.hpp"
#include "orlanctl/console.hpp"

namespace orlan {
class Journal;
}

namespace orlan::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// Ctrl+C stopped a write before its end, as a shell reports a process ended
// by SIGINT.
inline constexpr int kExitInterrupted = 130;

struct Env {
  Console& console;
  // Set by Ctrl+C (main's signal handler) or by a test; may be null. Flash
  // turns it into cancel_flash; monitor and the port watch stop on it; write,
  // apply and replace send no further line and say what went.
  const std::atomic<bool>* interrupted = nullptr;
  // Draw the flash progress as a bar on one line (stderr is a terminal).
  bool progress_bar = false;
  // The fixed waits of the commands (tests may shorten them).
  Delay delay = real_delay;
  // One line typed in answer to a question, without its line end; nothing
  // at the end of the input or on Ctrl+C. Null when stdin is no terminal:
  // then nobody can be asked.
  std::function<std::optional<std::string>()> read_answer = nullptr;
  // Where the verbs record what they do to a module; when null, run() opens
  // the user's journal (default_journal_path()) for the run.
  Journal* journal = nullptr;
};

// Whether Ctrl+C during `request` should only set Env::interrupted instead of
// ending the process.
bool handles_interrupt(const Request& request);

int run(const Request& request, Env& env);

// Parses `args` (without the program name) and runs the request; usage
// errors print their text and give kExitUsage.
int run_cli(std::span<const std::string_view> args, Env& env);

}  // namespace orlan::cli
