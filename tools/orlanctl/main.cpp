// orlanctl: the command-line front door onto the Orlan Config core.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "orlanctl/verbs.hpp"

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");

extern "C" void on_sigint(int) { g_interrupted.store(true); }

bool take_ctrl_c() {
  struct sigaction action {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orlan::cli;
  try {
    ::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Console console(std::cout, std::cerr);
    Env env{console, &g_interrupted, ::isatty(STDERR_FILENO) == 1};
    if (::isatty(STDIN_FILENO) == 1) {
      env.read_answer = []() -> std::optional<std::string> {
        std::string line;
        // Ctrl+C interrupts the read (the handler does not restart it).
        if (!std::getline(std::cin, line)) return std::nullopt;
        return line;
      };
    }

    auto request = parse_command_line(args);
    if (!request) {
      console.err(usage_error_text(request.error()));
      return kExitUsage;
    }
    // Elsewhere Ctrl+C ends the process as usual; the port closes with it.
    if (handles_interrupt(*request) && !take_ctrl_c()) {
      console.err("orlanctl: could not install the Ctrl+C handler\n");
      return kExitFailed;
    }
    const int status = run(*request, env);
    // Output that the terminal has not taken yet is still written before the
    // process ends; a Ctrl+C meanwhile ends it as usual.
    ::signal(SIGINT, SIG_DFL);
    return status;
  } catch (const std::exception& e) {
    fmt::print(stderr, "orlanctl: internal error: {}\n", e.what());
  } catch (...) {
    fmt::print(stderr, "orlanctl: internal error\n");
  }
  return kExitFailed;
}
