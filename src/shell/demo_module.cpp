/*
 * Runs a simulator on its own thread and stops it through an eventfd. The eventfd and the
 * simulator are made first, so a failure of either returns before a thread exists; the destructor
 * signals, then joins.
 */
#include "shell/demo_module.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/simulator.hpp"

namespace orlan::shell {

std::expected<std::unique_ptr<DemoModule>, std::string> DemoModule::start() {
  auto demo = std::make_unique<DemoModule>(Token{});
  demo->stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!demo->stop_) return std::unexpected(std::string("eventfd: ") + std::strerror(errno));

  sim::Options options;
  options.module.name = "Demo module";
  auto simulator = sim::Simulator::create(std::move(options), [](const std::string&) {});
  if (!simulator) return std::unexpected(simulator.error());
  demo->device_ = simulator->device();
  // The thread owns the simulator but only borrows the descriptor number, so stop_ must stay open
  // until the join.
  demo->thread_ = std::thread(
      [sim = std::move(*simulator), fd = demo->stop_.get()]() mutable { (void)sim.run(fd); });
  return demo;
}

DemoModule::~DemoModule() {
  const std::uint64_t one = 1;
  if (::write(stop_.get(), &one, sizeof one) < 0) {
    // Nothing more to do: the thread ends with the process.
  }
  // Not joinable when start() failed before making the thread.
  if (thread_.joinable()) thread_.join();
}

}  // namespace orlan::shell
