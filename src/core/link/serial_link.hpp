#pragma once
// The one connection between the tool and a module.
//
// SerialState is a cheap shared handle. disconnect() returns once the
// reader has ended and the port is closed (or after 2 s, should output still
// be draining), so the device is free for the next open.
//
// Flow control is the link's own, not the driver's: the reader takes the
// module's XOFF and XON out of what it reads and sets `held` on the
// Connection; send_line waits while the module holds the line (at most
// kWriteLimit) and hands the line to the driver one byte at a time, at the
// pace of the line, so that its output stops at the next byte once an XOFF
// has been read. A held line never holds up a disconnect: it gives up when
// the link ends. The tool sends no XOFF of its own: the reader always drains.
//
// Its state lock is an AsyncMutex held by connect (for the whole
// check-and-open), disconnect, connected_port, the reader's final clean-up,
// and by send_line only while it takes its share of the Connection. Each
// Connection has its own write lock, held for one whole line; the state lock
// is never held while waiting for a write lock. All operations may be called
// concurrently from any task of the runtime.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/serial_port.hpp>

#include "core/base/app_handle.hpp"
#include "core/base/async.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

// Receives each non-empty line after it went out as "serial://line".
using LineHook = void (*)(AppHandle& app, const std::string& line);

// How long one line may take to be handed to the port. At 9600 baud a line
// takes milliseconds; only a module that holds the line with XOFF makes a
// write wait, and after this long the write fails (the link stays up).
inline constexpr std::chrono::milliseconds kWriteLimit{5000};
// What a write that ran into kWriteLimit reports.
inline constexpr std::string_view kHeldByXoff = "the module held the line with XOFF for 5 s";

// One open port, shared by the state, the reader and writers in flight. It
// lives on a strand of its own: both halves (duplicate descriptors of the
// same open device) are made on it, and the reader, every write and the
// stop run there, so operations raced against each other on the port never
// complete on two runtime threads at once, whatever executor the caller was
// spawned on.
struct Connection {
  // Both halves start closed; the opener assigns them.
  Connection(std::string port_name, Strand port_strand)
      : port(std::move(port_name)),
        strand(std::move(port_strand)),
        reader(strand),
        writer(strand),
        released(strand),
        write_lock(strand),
        ended(strand, 0),
        closed(strand) {}
  // Closes what is still open without waiting for output still queued (only
  // reached when the runtime stops before the reader has ended).
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string port;
  const Strand strand;
  asio::serial_port reader;  // only used by the reader
  asio::serial_port writer;  // only used under write_lock
  bool stopping = false;     // set on the strand: the reader ends at its next turn
  // Set with `stopping`: the end goes out as an event. Atomic: a reader that
  // ended by itself reads it off the strand, while a stop may still set it.
  std::atomic<bool> told{true};
  // Set by the reader at the module's XOFF, cleared at its XON (on the
  // strand); `released` is signalled at each XON to wake a held write. A new
  // connection starts released, as the port's output is started at open.
  bool held = false;
  StopSignal released;
  // When the last byte handed to the driver has had its time on the line;
  // the next byte is handed over no sooner (under write_lock).
  std::chrono::steady_clock::time_point line_free_at{};
  AsyncMutex write_lock;
  // Closed (never sent on) when the link ends, by disconnect or by the
  // reader: a write the module holds back then gives up. Every wait on it
  // ends at once after that.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> ended;
  // Signalled once both halves are closed and the end is told.
  StopSignal closed;
};
class SerialState {
 public:
  // `write_limit` waits kWriteLimit for send_line (tests pass a shorter one).
  SerialState(asio::any_io_executor executor, LineHook on_line, Delay write_limit = real_delay);

  Task<std::expected<void, SerialError>> connect(AppHandle& app, std::string port);
  // `told`: the end goes out as "serial://disconnected". Untold, the port is
  // only let go for a moment (the bootloader probe) and taken back by the
  // caller, who tells the end if that fails.
  Task<std::expected<void, SerialError>> disconnect(bool told = true);
  Task<std::optional<std::string>> connected_port();
  Task<std::expected<void, SerialError>> send_line(std::string_view line);

 private:
  struct Inner;
  static Task<void> read_loop(std::shared_ptr<Inner> inner, AppHandle& app,
                              std::shared_ptr<Connection> connection);
  static Task<std::expected<void, SerialError>> write_line(std::shared_ptr<Inner> inner,
                                                           std::shared_ptr<Connection> connection,
                                                           std::string bytes);
  std::shared_ptr<Inner> inner_;
};

}  // namespace orlan
