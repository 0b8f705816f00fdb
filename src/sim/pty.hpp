#pragma once
// The device side of the simulator: a pseudo-terminal whose slave is the
// "serial port" the tool opens, and the symbolic link that names it.
//
// The simulator keeps a slave descriptor of its own open for the pty's whole
// life, so the master never sees a hang-up when the tool closes its side and
// the device stays usable for the next connection. Who else has the slave open
// is tracked with inotify open/close notifications: while nobody does, what the
// module sends is dropped, as on a real port that nobody holds open. When the
// last user closes, the exclusive mode it may have set is cleared and unread
// input is flushed, as a real port's close would.
//
// Not thread-safe; one owner.
#include <expected>
#include <string>
#include <vector>

#include "sim/unique_fd.hpp"

namespace orlan::sim {

enum class PortEvent { Opened, Closed };

class Pty {
 public:
  static std::expected<Pty, std::string> open();

  int master() const { return master_.get(); }
  const std::string& device() const { return device_; }
  // Readable when the slave was opened or closed by someone; -1 without tracking.
  int watch_fd() const { return watch_.get(); }

  // Reads the pending notifications and returns them in order.
  std::vector<PortEvent> read_port_events();
  // Whether someone besides the simulator has the slave open (always true
  // when tracking is unavailable).
  bool in_use() const { return !watch_ || users_ > 0 || lost_track_; }

 private:
  Pty() = default;

  UniqueFd master_;
  UniqueFd slave_;
  UniqueFd watch_;
  std::string device_;
  int users_ = 0;
  bool lost_track_ = false;
};

// A symbolic link `path` -> `target`, replaced atomically if one exists, and
// removed when this object goes (unless it meanwhile points elsewhere).
class DeviceLink {
 public:
  static std::expected<DeviceLink, std::string> create(std::string path, std::string target);

  DeviceLink(DeviceLink&& other) noexcept;
  DeviceLink& operator=(DeviceLink&& other) noexcept;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;
  ~DeviceLink();

 private:
  DeviceLink(std::string path, std::string target)
      : path_(std::move(path)), target_(std::move(target)) {}
  void remove() noexcept;

  std::string path_;
  std::string target_;
};

}  // namespace orlan::sim
