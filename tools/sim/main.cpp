// orlan-sim: an emulated module on a pseudo-terminal. See `orlan-sim --help`.
#include <fmt/format.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "sim/options.hpp"
#include "sim/simulator.hpp"
#include "sim/unique_fd.hpp"

int main(int argc, char** argv) {
  using namespace orlan::sim;
  // Descriptors inherited from the parent (a test's open port, say) would keep
  // the parent's devices open for as long as the simulator runs.
  ::close_range(3, ~0u, 0);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    fmt::print(stderr, "orlan-sim: {}\nTry 'orlan-sim --help'.\n", options.error());
    return 2;
  }
  if (options->help) {
    fmt::print("{}", usage());
    return 0;
  }

  // SIGTERM and SIGINT arrive through a signalfd that ends the loop.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  if (sigprocmask(SIG_BLOCK, &stop_signals, nullptr) != 0) {
    std::perror("orlan-sim: sigprocmask");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  UniqueFd stop_fd(signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!stop_fd) {
    std::perror("orlan-sim: signalfd");
    return 1;
  }

  auto sim = Simulator::create(std::move(*options), [](const std::string& device) {
    fmt::print("{}\n", device);
    std::fflush(stdout);
  });
  if (!sim) {
    fmt::print(stderr, "orlan-sim: {}\n", sim.error());
    return 1;
  }
  if (auto ran = sim->run(stop_fd.get()); !ran) {
    fmt::print(stderr, "orlan-sim: {}\n", ran.error());
    return 1;
  }
  return 0;
}
