#pragma once
// A pseudo-terminal pair standing in for a serial device: the code under
// test opens `device()`; the test plays the module on the master side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base/unique_fd.hpp"

namespace orlan::test {

class Pty {
 public:
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw std::runtime_error("ptsname");
    device_ = name;
  }

  const std::string& device() const { return device_; }

  void write(std::string_view bytes) {
    if (::write(master_.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write failed");
    }
  }

  // Reads until `count` bytes arrived or the timeout passed.
  std::string read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_.get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      ssize_t n = ::read(master_.get(), buf, std::min(sizeof buf, count - out.size()));
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  // Everything that arrives within `window`.
  std::string drain(std::chrono::milliseconds window) { return read(1 << 20, window); }

  // The device side's line settings (a pty master reads and sets its slave's).
  termios settings() const {
    termios tio{};
    if (::tcgetattr(master_.get(), &tio) != 0) throw std::runtime_error("tcgetattr");
    return tio;
  }

  // Makes the device pass XON and XOFF on untouched, whatever its opener
  // asked for, as the driver of many USB adapters does: what the opener
  // handed over goes out even after an XOFF.
  void ignore_flow_control() {
    termios tio = settings();
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (::tcsetattr(master_.get(), TCSANOW, &tio) != 0) throw std::runtime_error("tcsetattr");
  }

  // Closes the master: the device side sees a hang-up, as when unplugged.
  void unplug() { master_.reset(); }

 private:
  UniqueFd master_;
  std::string device_;
};

}  // namespace orlan::test
