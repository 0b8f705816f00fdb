#pragma once
// Runs orlan-sim as a child process for tests: starts it, reads the device
// path it prints, and ends it (SIGTERM, then SIGKILL if it lingers) when the
// object goes.
//
// Not thread-safe; one owner.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "sim/unique_fd.hpp"

namespace orlan::sim {

class SimProcess {
 public:
  // `binary` is the orlan-sim executable; waits up to `timeout` for the device line.
  static std::expected<SimProcess, std::string> start(
      const std::string& binary, const std::vector<std::string>& args,
      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  SimProcess(SimProcess&& other) noexcept;
  SimProcess& operator=(SimProcess&& other) noexcept;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();

  const std::string& device() const { return device_; }
  pid_t pid() const { return pid_; }

  // The next line on its stdout (a new device after "replug"), without "\n".
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);

  // Sends SIGTERM and waits: the exit code, or 128 + the signal that ended it.
  std::expected<int, std::string> stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  SimProcess(pid_t pid, UniqueFd out) : pid_(pid), stdout_(std::move(out)) {}

  pid_t pid_ = -1;
  UniqueFd stdout_;
  std::string buffered_;
  std::string device_;
};

}  // namespace orlan::sim
