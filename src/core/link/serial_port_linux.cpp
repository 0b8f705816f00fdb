#include "core/link/serial_port_linux.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

namespace orlan {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

speed_t speed_of(unsigned baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
  }
}

}  // namespace

std::expected<UniqueFd, std::error_code> open_serial_device(const std::string& path,
                                                            const LineSettings& settings) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(last_error());

  // Lock first: a port held by someone else must not be reconfigured.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(last_error());
  if (::ioctl(fd.get(), TIOCEXCL) != 0) return std::unexpected(last_error());

  termios tio{};
  if (::tcgetattr(fd.get(), &tio) != 0) return std::unexpected(last_error());
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  // XON and XOFF are ordinary bytes to the driver; the link acts on them.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads are driven by the runtime; a blocking read would time out after
  // 100 ms.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 1;
  const speed_t speed = speed_of(settings.baud);
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
    return std::unexpected(last_error());
  }
  if (::tcsetattr(fd.get(), TCSANOW, &tio) != 0) return std::unexpected(last_error());
  // TCOON alone only undoes a TCOOFF; after one, it also lifts a stop that
  // came from an XOFF while a previous user had IXON set. Failing that, the output simply stays as
  // it was.
  (void)::tcflow(fd.get(), TCOOFF);
  (void)::tcflow(fd.get(), TCOON);
  return fd;
}

int output_queued(int fd) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

}  // namespace orlan
