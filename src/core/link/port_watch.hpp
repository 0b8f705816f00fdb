#pragma once
// Follows serial ports as they are plugged in and pulled out. The platform
// tells us (udev on Linux); nothing polls. Each time a port appears or goes
// away, the new port list is handed to `on_change` on a runtime thread.
//
// start() and the destructor may be called from any one thread; on_change
// runs on the watch's own strand, one call at a time.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "core/link/serial_ports.hpp"

namespace orlan {

class PortWatch {
 public:
  using OnChange = std::function<void(std::vector<PortInfo>)>;

  static std::expected<std::unique_ptr<PortWatch>, std::string> start(
      const asio::any_io_executor& executor, OnChange on_change);

  // Stops watching; on_change is not called once this has returned.
  ~PortWatch();
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  struct Inner;
  explicit PortWatch(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

 private:
  std::shared_ptr<Inner> inner_;
};

}  // namespace orlan
