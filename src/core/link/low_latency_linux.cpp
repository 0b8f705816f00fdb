#include "core/link/low_latency_linux.hpp"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace orlan {

LowLatencyGuard::LowLatencyGuard(int fd) {
  serial_struct info{};
  if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return;   // no such driver setting
  if ((info.flags & ASYNC_LOW_LATENCY) != 0) return;  // already on: leave it to its owner
  info.flags |= ASYNC_LOW_LATENCY;
  if (::ioctl(fd, TIOCSSERIAL, &info) != 0) return;
  fd_ = fd;
}

LowLatencyGuard::~LowLatencyGuard() {
  if (fd_ < 0) return;
  // Read again and give back only our bit, in case something else changed.
  serial_struct info{};
  if (::ioctl(fd_, TIOCGSERIAL, &info) != 0) return;
  info.flags &= ~static_cast<int>(ASYNC_LOW_LATENCY);
  ::ioctl(fd_, TIOCSSERIAL, &info);
}

}  // namespace orlan
