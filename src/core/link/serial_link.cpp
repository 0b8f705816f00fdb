#include "core/link/serial_link.hpp"

#include <fcntl.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <utility>

#include <asio/buffer.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "core/link/line_framer.hpp"
#include "core/link/serial_port_linux.hpp"

namespace orlan {

using namespace asio::experimental::awaitable_operators;

namespace {

using namespace std::chrono_literals;

// How long one byte takes on the line: start bit, 8 data bits, stop bit.
constexpr std::chrono::microseconds kByteTime{(10 * 1'000'000 + kLinkSettings.baud - 1) /
                                              kLinkSettings.baud};

// The longest a disconnect waits for the device to be closed.
constexpr auto kCloseWait = 2s;

// How the output still queued in the driver is given its time before the
// close: checked every kDrainPoll, dropped once it has not moved for
// kDrainStalled (an adapter that no longer gets it out) or after
// kDrainLongest (a full driver buffer at 9600 baud takes about 4 s; the link
// itself keeps at most a byte or so queued).
constexpr auto kDrainPoll = 5ms;
constexpr auto kDrainStalled = 50ms;
constexpr auto kDrainLongest = 5s;

// Drops what the driver still holds of a line that did not go out whole, so
// that it does not go out later glued to the front of the next line.
void drop_unsent(asio::serial_port& writer) { (void)::tcflush(writer.native_handle(), TCOFLUSH); }

// Lets the output still queued go out, on a timer, and drops it once it has
// stopped moving; then closes the write half. Closing with output that does
// not move would make the driver wait its closing time (30 s on most serial
// drivers).
Task<void> drain_and_close(asio::serial_port& writer) {
  if (!writer.is_open()) co_return;
  asio::steady_timer timer(writer.get_executor());
  const auto start = std::chrono::steady_clock::now();
  auto moved_at = start;
  int last = -1;
  for (;;) {
    const int queued = output_queued(writer.native_handle());
    if (queued <= 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (queued != last) {
      last = queued;
      moved_at = now;
    }
    if (now - moved_at >= kDrainStalled || now - start >= kDrainLongest) {
      drop_unsent(writer);
      break;
    }
    timer.expires_after(kDrainPoll);
    co_await timer.async_wait(use_task);
  }
  asio::error_code ignored;
  writer.close(ignored);
}

// Whether the task was cancelled: a write raced against its limit goes no
// further once the limit has passed.
Task<bool> cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// On the connection's strand, under its write lock: hands `bytes` to the
// driver one at a time, each once the one before has had its time on the
// line, and none while the module holds the line. Handed over at once, a
// line would sit in the driver's buffer, which the drivers of many USB
// adapters send whatever the module says; paced, at most the byte on its way
// when the XOFF is read still goes out. Gives up with not_connected when the
// link ends while the module holds the line.
Task<std::expected<void, SerialError>> write_paced(std::shared_ptr<Connection> connection,
                                                   std::string bytes) {
  asio::steady_timer pace(connection->strand);
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (co_await cancelled()) co_return std::unexpected(serial_error::NotConnected{});
    if (connection->held) {
      auto woken =
          co_await (connection->released.wait() || connection->ended.async_receive(use_task));
      if (woken.index() == 1) co_return std::unexpected(serial_error::NotConnected{});
      continue;  // held again, or an XON from before: look again
    }
    if (std::chrono::steady_clock::now() < connection->line_free_at) {
      pace.expires_at(connection->line_free_at);
      co_await pace.async_wait(use_task);
      continue;  // an XOFF may have come meanwhile
    }
    auto [ec, n] =
        co_await connection->writer.async_write_some(asio::buffer(&bytes[at], 1), use_task);
    if (ec) co_return std::unexpected(serial_error::WriteFailed{reason_text(ec)});
    if (n == 0) {
      co_return std::unexpected(
          serial_error::WriteFailed{reason_text(std::make_error_code(std::errc::io_error))});
    }
    at += n;
    connection->line_free_at = std::chrono::steady_clock::now() + kByteTime;
  }
  co_return std::expected<void, SerialError>{};
}

// On the connection's strand: the reader ends at its next turn, and a read
// it is waiting in ends now.
Task<void> stop_reader(std::shared_ptr<Connection> connection, bool told) {
  connection->stopping = true;
  connection->told = told;
  asio::error_code ignored;
  connection->reader.cancel(ignored);
  co_return;
}

}  // namespace

Connection::~Connection() {
  if (writer.is_open()) {
    drop_unsent(writer);
    asio::error_code ignored;
    writer.close(ignored);
  }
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
  auto connection = std::make_shared<Connection>(port, asio::make_strand(inner_->executor));
  asio::error_code assigned;
  connection->reader.assign(fd->get(), assigned);
  if (!assigned) fd->release();  // the read half owns it now
  if (!assigned) connection->writer.assign(write_fd.get(), assigned);
  if (assigned) co_return std::unexpected(serial_error::CouldNotOpen{port, reason_text(assigned)});
  write_fd.release();  // the write half owns it now
  inner_->connection = connection;
  guard.unlock();

  asio::co_spawn(connection->strand, read_loop(inner_, app, connection), asio::detached);
  co_return std::expected<void, SerialError>{};
}

Task<std::expected<void, SerialError>> SerialState::disconnect(bool told) {
  std::shared_ptr<Connection> connection;
  {
    auto guard = co_await inner_->lock.lock();
    connection = std::exchange(inner_->connection, nullptr);
    if (!connection) co_return std::unexpected(serial_error::NotConnected{});
  }
  // The reader ends at once, and so does a write the module holds back (it
  // gives up on `ended`); then the output still queued drains and the device
  // closes. Waiting for the close means an immediate open of the port (a
  // reconnect, the flasher) does not find it still locked; output still
  // draining is not waited for beyond kCloseWait, so a disconnect always
  // answers soon.
  co_await on_strand(connection->strand, stop_reader(connection, told));
  connection->ended.close();
  co_await (connection->closed.wait() || real_delay(kCloseWait));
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
  co_return co_await on_strand(connection->strand,
                               write_line(inner_, connection, std::move(bytes)));
}

Task<std::expected<void, SerialError>> SerialState::write_line(
    std::shared_ptr<Inner> inner, std::shared_ptr<Connection> connection, std::string bytes) {
  auto write_guard = co_await connection->write_lock.lock();
  // The link may have ended while this write waited for its turn.
  if (!connection->writer.is_open()) co_return std::unexpected(serial_error::NotConnected{});
  // Only XOFF from the module keeps a line from going out; it may never
  // send the XON, so the write is bounded.
  auto outcome =
      co_await (write_paced(connection, std::move(bytes)) || inner->write_limit(kWriteLimit));
  if (outcome.index() == 1) {
    drop_unsent(connection->writer);
    co_return std::unexpected(serial_error::WriteFailed{std::string(kHeldByXoff)});
  }
  auto written = std::get<0>(std::move(outcome));
  if (!written) drop_unsent(connection->writer);
  co_return written;
}

// Runs on the connection's strand, as does every stop: a stop either finds
// the read pending and cancels it, or comes between two reads and is seen
// before the next.
Task<void> SerialState::read_loop(std::shared_ptr<Inner> inner, AppHandle& app,
                                  std::shared_ptr<Connection> connection) {
  std::array<std::uint8_t, 256> buffer{};
  LineFramer framer;
  while (!connection->stopping) {
    auto [ec, n] = co_await connection->reader.async_read_some(asio::buffer(buffer), use_task);
    if (ec || n == 0) break;
    framer.feed(
        std::span(buffer.data(), n),
        [&](const std::string& line) {
          app.emit("serial://line", line);
          inner->on_line(app, line);
        },
        [&](Flow flow) {
          connection->held = flow == Flow::Stop;
          if (!connection->held) connection->released.signal();
        });
  }
  asio::error_code ignored;
  connection->reader.close(ignored);
  connection->ended.close();  // a write the module holds back gives up
  {
    // Once the write in flight has given up, nothing else uses the write half.
    auto write_guard = co_await connection->write_lock.lock();
    co_await drain_and_close(connection->writer);
  }
  {
    auto guard = co_await inner->lock.lock();
    if (inner->connection == connection) inner->connection.reset();
    if (connection->told) app.emit("serial://disconnected", connection->port);
  }
  connection->closed.signal();
}

}  // namespace orlan
