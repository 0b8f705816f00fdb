#include "core/link/serial_link.hpp"

#include <fcntl.h>
#include <termios.h>

#include <array>

#include <asio/buffer.hpp>
#include <asio/strand.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/write.hpp>

#include "core/link/line_framer.hpp"
#include "core/link/serial_port_linux.hpp"

namespace orlan {

using namespace asio::experimental::awaitable_operators;

namespace {

using namespace std::chrono_literals;

// A line that is going out is taken by the driver at once; one still
// waiting this long after the link ended is held back by the module.
constexpr auto kGraceAfterEnd = 50ms;

// The longest a disconnect waits for the device to be closed.
constexpr auto kCloseWait = 2s;

// Ends once the link has ended and a moment has passed.
Task<void> link_ended(std::shared_ptr<Connection> connection) {
  co_await connection->ended.async_receive(use_task);
  co_await real_delay(kGraceAfterEnd);
}

// Drops what the driver still holds of a line that did not go out whole, so
// that it does not go out later glued to the front of the next line.
void drop_unsent(asio::serial_port& writer) { (void)::tcflush(writer.native_handle(), TCOFLUSH); }

}  // namespace

Connection::~Connection() {
  if (writer.is_open()) {
    drop_held_output(writer.native_handle());
    asio::error_code ignored;
    writer.close(ignored);
  }
  closed->signal();
}

struct SerialState::Inner {
  Inner(asio::any_io_executor ex, LineHook hook, Delay limit)
      : executor(ex), lock(ex), on_line(hook), write_limit(std::move(limit)) {}
  asio::any_io_executor executor;
  AsyncMutex lock;
  std::shared_ptr<Connection> connection;  // guarded by lock
  LineHook on_line;
  Delay write_limit;
};

SerialState::SerialState(asio::any_io_executor executor, LineHook on_line, Delay write_limit)
    : inner_(std::make_shared<Inner>(executor, on_line, std::move(write_limit))) {}

Task<std::expected<void, SerialError>> SerialState::connect(AppHandle& app, std::string port) {
  auto guard = co_await inner_->lock.lock();
  if (inner_->connection) {
    co_return std::unexpected(serial_error::AlreadyConnected{inner_->connection->port});
  }
  auto fd = open_serial_device(port, kLinkSettings);
  if (!fd) {
    co_return std::unexpected(
        serial_error::CouldNotOpen{port, reason_text(fd.error()), open_failure(fd.error())});
  }
  // Close-on-exec: a helper process started meanwhile (the web view starts
  // several) must not keep the port open and locked.
  UniqueFd write_fd(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0));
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
  asio::co_spawn(
      asio::make_strand(inner_->executor),
      read_loop(inner_, app, std::move(port), std::move(read_half), std::move(connection)),
      asio::detached);
  co_return std::expected<void, SerialError>{};
}

Task<std::expected<void, SerialError>> SerialState::disconnect() {
  std::shared_ptr<StopSignal> closed;
  {
    auto guard = co_await inner_->lock.lock();
    auto connection = std::move(inner_->connection);
    inner_->connection.reset();
    if (!connection) co_return std::unexpected(serial_error::NotConnected{});
    connection->stop.signal();
    connection->ended.close();
    closed = connection->closed;
  }
  // The reader ends at once on the stop, a held write shortly after the
  // end; waiting for the close means an immediate open of the port (a
  // reconnect, the flasher) does not find it still locked. A share still
  // unwinding elsewhere may close it later: that is not waited for beyond
  // kCloseWait, so a disconnect always answers.
  co_await (closed->wait() || real_delay(kCloseWait));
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
  // Only XOFF from the module keeps a line from going out; it may never
  // send the XON, so the wait is bounded, and it ends with the link.
  auto outcome = co_await (asio::async_write(connection->writer, asio::buffer(bytes), use_task) ||
                           inner_->write_limit(kWriteLimit) || link_ended(connection));
  if (outcome.index() == 1) {
    drop_unsent(connection->writer);
    co_return std::unexpected(serial_error::WriteFailed{std::string(kHeldByXoff)});
  }
  if (outcome.index() == 2) {
    drop_unsent(connection->writer);
    co_return std::unexpected(serial_error::NotConnected{});
  }
  auto [ec, written] = std::get<0>(outcome);
  if (ec) co_return std::unexpected(serial_error::WriteFailed{reason_text(ec)});
  if (written != bytes.size()) {
    co_return std::unexpected(
        serial_error::WriteFailed{reason_text(std::make_error_code(std::errc::io_error))});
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
  connection->ended.close();  // a write the module holds back gives up

  {
    auto guard = co_await inner->lock.lock();
    if (inner->connection == connection) inner->connection.reset();
    app.emit("serial://disconnected", port);
  }
  connection.reset();  // the write half closes with the last share
}

}  // namespace orlan
