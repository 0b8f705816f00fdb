#pragma once
// The one connection between the tool and a module.
//
// SerialState is a cheap shared handle. disconnect() returns once the
// reader has ended and let go of the port, so the device is free for the
// next open (unless a write is still in flight; it closes after that).
// Its state lock is an AsyncMutex held
// by connect (for the whole check-and-open), disconnect, connected_port, the
// reader's final clean-up, and by send_line only while it takes its share of
// the Connection. Each Connection has its own write lock, held for one whole
// line; the state lock is never held while waiting for a write lock. All
// operations may be called concurrently from any task of the runtime.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/serial_port.hpp>

#include "core/base/app_handle.hpp"
#include "core/base/async.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

// Receives each non-empty line after it went out as "serial://line".
using LineHook = void (*)(AppHandle& app, const std::string& line);

// One open port, shared by the state, the reader and writers in flight. The
// reader owns the read half; the write half (a duplicate descriptor of the
// same open device) lives here, so the device closes when the reader has
// ended and the last holder of the Connection has let go.
struct Connection {
  Connection(std::string port_name, asio::serial_port write_half, const asio::any_io_executor& ex)
      : port(std::move(port_name)),
        writer(std::move(write_half)),
        write_lock(ex),
        stop(ex),
        reader_ended(std::make_shared<StopSignal>(ex)) {}

  const std::string port;
  asio::serial_port writer;  // only used under write_lock
  AsyncMutex write_lock;
  StopSignal stop;
  // Signalled once the reader has finished and let go of the port.
  const std::shared_ptr<StopSignal> reader_ended;
};

class SerialState {
 public:
  SerialState(asio::any_io_executor executor, LineHook on_line);

  Task<std::expected<void, SerialError>> connect(AppHandle& app, std::string port);
  Task<std::expected<void, SerialError>> disconnect();
  Task<std::optional<std::string>> connected_port();
  Task<std::expected<void, SerialError>> send_line(std::string_view line);

 private:
  struct Inner;
  static Task<void> read_loop(std::shared_ptr<Inner> inner, AppHandle& app, std::string port,
                              asio::serial_port reader,
                              std::shared_ptr<Connection> connection);
  std::shared_ptr<Inner> inner_;
};

}  // namespace orlan
