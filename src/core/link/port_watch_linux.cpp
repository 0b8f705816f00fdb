// The port watch on a udev monitor. With a udev daemon running we listen to
// its announcements (the device node and its links are in place by then);
// without one, to the kernel's.
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/strand.hpp>

#include "core/base/async.hpp"
#include "core/link/port_watch.hpp"

namespace orlan {

struct PortWatch::Inner {
  struct Deleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
  };

  Inner(const asio::any_io_executor& ex, OnChange change)
      : strand(asio::make_strand(ex)), descriptor(strand), on_change(std::move(change)) {}

  asio::strand<asio::any_io_executor> strand;
  std::unique_ptr<udev, Deleter> context;
  std::unique_ptr<udev_monitor, Deleter> monitor;
  asio::posix::stream_descriptor descriptor;  // a duplicate of the monitor's socket
  std::mutex mutex;                           // guards on_change against stop
  OnChange on_change;
  std::optional<std::vector<PortInfo>> last;

  // Reads what the monitor has; true when a port came or went. The device
  // nodes of removed ports are kept in `gone`: a port whose removal was
  // announced is not listed even if its sysfs entry lingers a moment.
  bool drain(std::vector<std::string>& gone) {
    bool changed = false;
    while (auto* raw = udev_monitor_receive_device(monitor.get())) {
      std::unique_ptr<udev_device, Deleter> device(raw);
      const char* action = udev_device_get_action(device.get());
      if (action == nullptr) continue;
      if (std::strcmp(action, "remove") == 0) {
        if (const char* node = udev_device_get_devnode(device.get())) gone.emplace_back(node);
        changed = true;
      } else if (std::strcmp(action, "add") == 0) {
        changed = true;
      }
    }
    return changed;
  }

  void report(const std::vector<std::string>& gone) {
    auto ports = list_ports();
    if (!ports) return;
    std::erase_if(*ports, [&](const PortInfo& p) { return std::ranges::count(gone, p.name) > 0; });
    if (last && *last == *ports) return;
    last = *ports;
    std::lock_guard lock(mutex);
    if (on_change) on_change(std::move(*ports));
  }

  static Task<void> run(std::shared_ptr<Inner> self) {
    for (;;) {
      auto [ec] =
          co_await self->descriptor.async_wait(asio::posix::stream_descriptor::wait_read, use_task);
      if (ec) break;
      std::vector<std::string> gone;
      if (self->drain(gone)) self->report(gone);
    }
  }
};

std::expected<std::unique_ptr<PortWatch>, std::string> PortWatch::start(
    const asio::any_io_executor& executor, OnChange on_change) {
  auto inner = std::make_shared<Inner>(executor, std::move(on_change));
  inner->context.reset(udev_new());
  if (!inner->context)
    return std::unexpected(std::string("could not open udev: ") + std::strerror(errno));
  const bool daemon_runs = ::access("/run/udev/control", F_OK) == 0;
  inner->monitor.reset(
      udev_monitor_new_from_netlink(inner->context.get(), daemon_runs ? "udev" : "kernel"));
  if (!inner->monitor) {
    return std::unexpected(std::string("could not watch the ports: ") + std::strerror(errno));
  }
  if (int rc =
          udev_monitor_filter_add_match_subsystem_devtype(inner->monitor.get(), "tty", nullptr);
      rc < 0) {
    return std::unexpected(std::string("could not watch the ports: ") + std::strerror(-rc));
  }
  if (int rc = udev_monitor_enable_receiving(inner->monitor.get()); rc < 0) {
    return std::unexpected(std::string("could not watch the ports: ") + std::strerror(-rc));
  }
  const int fd = ::fcntl(udev_monitor_get_fd(inner->monitor.get()), F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return std::unexpected(std::string("could not watch the ports: ") + std::strerror(errno));
  inner->descriptor.assign(fd);
  asio::co_spawn(inner->strand, Inner::run(inner), asio::detached);
  return std::make_unique<PortWatch>(std::move(inner));
}

PortWatch::~PortWatch() {
  {
    std::lock_guard lock(inner_->mutex);
    inner_->on_change = nullptr;
  }
  // The wait is cancelled on the strand; the loop then ends and lets go.
  asio::post(inner_->strand, [inner = inner_] {
    asio::error_code ignored;
    inner->descriptor.close(ignored);
  });
}

}  // namespace orlan
