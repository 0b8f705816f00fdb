/*
 * Creates the pseudo-terminal that stands in for a serial port, and the symbolic link that gives
 * it a stable path. `Pty` keeps the device side open itself and follows other programs' opens and
 * closes through inotify, counting them in `users_`. When that count falls to zero it imitates the
 * last close of a real port. `DeviceLink` owns the link and removes it on destruction, unless it
 * has come to point elsewhere.
 */
#include "sim/pty.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orlan::sim {

namespace {

// Reads `errno`, so call it before anything else can overwrite it.
std::string sys_error(std::string_view what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

}  // namespace

std::expected<Pty, std::string> Pty::open() {
  Pty pty;
  pty.master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pty.master_) return std::unexpected(sys_error("posix_openpt"));
  // The device side can be opened only after `grantpt` and `unlockpt`.
  if (::grantpt(pty.master()) != 0) return std::unexpected(sys_error("grantpt"));
  if (::unlockpt(pty.master()) != 0) return std::unexpected(sys_error("unlockpt"));
  std::array<char, 128> name{};
  if (::ptsname_r(pty.master(), name.data(), name.size()) != 0) {
    return std::unexpected(sys_error("ptsname_r"));
  }
  pty.device_ = name.data();

  // Held open from here on: on Linux, reads from the master fail with EIO once no one has the
  // device side open.
  pty.slave_.reset(::open(pty.device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.slave_) return std::unexpected(sys_error("open " + pty.device_));
  // Raw from the start: a CR must not turn into a LF before the tool sets its own mode.
  termios tio{};
  if (::tcgetattr(pty.slave_.get(), &tio) != 0) return std::unexpected(sys_error("tcgetattr"));
  ::cfmakeraw(&tio);
  if (::tcsetattr(pty.slave_.get(), TCSANOW, &tio) != 0) {
    return std::unexpected(sys_error("tcsetattr"));
  }

  // Watched only after our own open, so every notification is someone else's.
  pty.watch_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // Without a watch the port still works; `read_port_events` then reports nothing.
  if (pty.watch_ && ::inotify_add_watch(pty.watch_.get(), pty.device_.c_str(),
                                        IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    pty.watch_.reset();
  }
  return pty;
}

std::vector<PortEvent> Pty::read_port_events() {
  std::vector<PortEvent> events;
  alignas(inotify_event) std::array<char, 4096> buf;
  while (watch_) {
    const ssize_t n = ::read(watch_.get(), buf.data(), buf.size());
    // The descriptor is non-blocking, so an empty queue ends the loop here.
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      inotify_event ev;
      std::memcpy(&ev, buf.data() + off, sizeof ev);
      // Records vary in length: a header, then `ev.len` bytes of name.
      off += static_cast<ssize_t>(sizeof ev + ev.len);
      // The kernel dropped events, so `users_` may no longer be right.
      if (ev.mask & IN_Q_OVERFLOW) lost_track_ = true;
      if (ev.mask & IN_OPEN) {
        ++users_;
        events.push_back(PortEvent::Opened);
      }
      if (ev.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
        // Keeps the count from going below zero on a close whose open was not seen.
        if (users_ > 0) --users_;
        events.push_back(PortEvent::Closed);
        // What a real port's last close does: unread input is gone...
        if (users_ == 0) ::tcflush(slave_.get(), TCIFLUSH);
      }
    }
  }
  // ... and exclusivity ends; unless someone has opened it again meanwhile, who
  // may have asked for exclusivity already.
  if (!events.empty() && users_ == 0) ::ioctl(slave_.get(), TIOCNXCL);
  return events;
}

// ---- DeviceLink -------------------------------------------------------------

std::expected<DeviceLink, std::string> DeviceLink::create(std::string path, std::string target) {
  struct stat st {};
  // `lstat` looks at the link itself, so a dangling link can be replaced too.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    return std::unexpected(fmt::format("{} exists and is not a symbolic link", path));
  }
  // Built beside the final path, so the rename stays on one file system and swaps the link in
  // atomically.
  const std::string temp = fmt::format("{}.{}.tmp", path, ::getpid());
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) {
    return std::unexpected(sys_error("symlink " + path));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // The text is made before `unlink`, which may change `errno`.
    auto err = sys_error("rename to " + path);
    ::unlink(temp.c_str());
    return std::unexpected(err);
  }
  return DeviceLink(std::move(path), std::move(target));
}

// Empties the source path, so the source's destructor leaves the link alone.
DeviceLink::DeviceLink(DeviceLink&& other) noexcept
    : path_(std::exchange(other.path_, {})), target_(std::exchange(other.target_, {})) {}

DeviceLink& DeviceLink::operator=(DeviceLink&& other) noexcept {
  if (this != &other) {
    // The link held so far goes first, or nothing would remove it later.
    remove();
    path_ = std::exchange(other.path_, {});
    target_ = std::exchange(other.target_, {});
  }
  return *this;
}

DeviceLink::~DeviceLink() { remove(); }

void DeviceLink::remove() noexcept {
  if (path_.empty()) return;
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink(path_.c_str(), buf.data(), buf.size() - 1);
  // Compares by length, as `readlink` adds no terminator. A link since pointed at another device
  // stays.
  if (n >= 0 && std::string_view(buf.data(), static_cast<std::size_t>(n)) == target_) {
    ::unlink(path_.c_str());
  }
  // Makes a second call do nothing.
  path_.clear();
}

}  // namespace orlan::sim
