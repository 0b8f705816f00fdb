#include "core/link/serial_link.hpp"

#include <array>

#include <asio/buffer.hpp>
#include <asio/strand.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/write.hpp>

#include "core/link/line_framer.hpp"
#include "core/link/serial_port_linux.hpp"

namespace orlan {

using namespace asio::experimental::awaitable_operators;

struct SerialState::Inner {
  Inner(asio::any_io_executor ex, LineHook hook) : executor(ex), lock(ex), on_line(hook) {}
  asio::any_io_executor executor;
  AsyncMutex lock;
  std::shared_ptr<Connection> connection;  // guarded by lock
  LineHook on_line;
};

SerialState::SerialState(asio::any_io_executor executor, LineHook on_line)
    : inner_(std::make_shared<Inner>(executor, on_line)) {}

Task<std::expected<void, SerialError>> SerialState::connect(AppHandle& app, std::string port) {
  auto guard = co_await inner_->lock.lock();
  if (inner_->connection) {
    co_return std::unexpected(serial_error::AlreadyConnected{inner_->connection->port});
  }
  auto fd = open_serial_device(port, kLinkSettings);
  if (!fd) co_return std::unexpected(serial_error::CouldNotOpen{port, reason_text(fd.error())});
  UniqueFd write_fd(::dup(fd->get()));
  if (!write_fd) {
    co_return std::unexpected(
        serial_error::CouldNotOpen{port, reason_text({errno, std::system_category()})});
  }
  asio::serial_port read_half(inner_->executor, fd->release());
  asio::serial_port write_half(inner_->executor, write_fd.release());
  auto connection = std::make_shared<Connection>(port, std::move(write_half), inner_->executor);
  inner_->connection = connection;
  guard.unlock();

  // On a strand of its own: the read and the stop signal race in one
  // operation, and their completions must not run on two threads at once.
  asio::co_spawn(asio::make_strand(inner_->executor),
                 read_loop(inner_, app, std::move(port), std::move(read_half),
                           std::move(connection)),
                 asio::detached);
  co_return std::expected<void, SerialError>{};
}

Task<std::expected<void, SerialError>> SerialState::disconnect() {
  std::shared_ptr<StopSignal> ended;
  {
    auto guard = co_await inner_->lock.lock();
    auto connection = std::move(inner_->connection);
    inner_->connection.reset();
    if (!connection) co_return std::unexpected(serial_error::NotConnected{});
    connection->stop.signal();
    ended = connection->reader_ended;
  }
  // The reader ends at once on the stop; waiting for it means the port is
  // closed when this returns, so an immediate open of it (a reconnect, the
  // flasher) does not find it still locked.
  co_await ended->wait();
  co_return std::expected<void, SerialError>{};
}

Task<std::optional<std::string>> SerialState::connected_port() {
  auto guard = co_await inner_->lock.lock();
  if (!inner_->connection) co_return std::nullopt;
  co_return inner_->connection->port;
}

Task<std::expected<void, SerialError>> SerialState::send_line(std::string_view line) {
  std::shared_ptr<Connection> connection;
  {
    auto guard = co_await inner_->lock.lock();
    connection = inner_->connection;
  }
  if (!connection) co_return std::unexpected(serial_error::NotConnected{});

  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes.append(line);
  bytes += '\r';
  auto write_guard = co_await connection->write_lock.lock();
  auto [ec, written] = co_await asio::async_write(connection->writer, asio::buffer(bytes), use_task);
  if (ec) co_return std::unexpected(serial_error::WriteFailed{reason_text(ec)});
  if (written != bytes.size()) {
    co_return std::unexpected(serial_error::WriteFailed{
        reason_text(std::make_error_code(std::errc::io_error))});
  }
  co_return std::expected<void, SerialError>{};
}

Task<void> SerialState::read_loop(std::shared_ptr<Inner> inner, AppHandle& app, std::string port,
                                  asio::serial_port reader,
                                  std::shared_ptr<Connection> connection) {
  std::array<std::uint8_t, 256> buffer{};
  LineFramer framer;
  for (;;) {
    // A stop that is already pending wins over data that is already there.
    if (connection->stop.raised()) break;
    auto outcome = co_await (connection->stop.wait() ||
                             reader.async_read_some(asio::buffer(buffer), use_task));
    if (outcome.index() == 0) break;
    auto [ec, n] = std::get<1>(outcome);
    if (ec || n == 0) break;
    framer.feed(std::span(buffer.data(), n), [&](const std::string& line) {
      app.emit("serial://line", line);
      inner->on_line(app, line);
    });
  }
  asio::error_code ignored;
  reader.close(ignored);

  {
    auto guard = co_await inner->lock.lock();
    if (inner->connection == connection) inner->connection.reset();
    app.emit("serial://disconnected", port);
  }
  auto ended = connection->reader_ended;
  connection.reset();  // the write half closes with the last share
  ended->signal();
}

}  // namespace orlan
