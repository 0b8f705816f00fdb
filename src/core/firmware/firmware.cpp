#include "core/firmware/firmware.hpp"

#include <termios.h>

#include <array>
#include <cerrno>
#include <optional>
#include <span>

#include <asio/buffer.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/serial_port.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/write.hpp>

#include "core/base/regular_file.hpp"
#include "core/link/low_latency_linux.hpp"
#include "core/link/serial_port_linux.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

constexpr std::string_view kRestart = "X\r";
constexpr std::uint8_t kProbe = 0xEA;
constexpr std::uint8_t kProbeReply = 0xEB;
constexpr char kRecordStart = '\xE3';
constexpr char kRecordEnd = '\r';

constexpr auto kAfterRelease = 500ms;  // the link's port closes, the module settles
constexpr auto kAfterOpen = 500ms;
constexpr auto kAfterRestart = 200ms;
constexpr auto kBetweenProbes = 100ms;
constexpr auto kBeforeFinalRestart = 200ms;
// A bootloader that waits answers the first probe; a few more allow for noise.
constexpr int kBootloaderProbes = 4;

bool is_accepted(std::uint8_t status) {
  switch (status) {
    case 0xE0:
    case 0xE1:
    case 0xE7:
    case 0xEB:
    case 0xED: return true;
    default: return false;
  }
}

// Why a read of the port failed, in words a user can act on.
std::string read_failure_reason(const std::error_code& ec) {
  // A serial device that has gone (an adapter pulled out) reads as the end
  // of its data, or fails with EIO, ENODEV or ENXIO, depending on the driver
  // and on when the read was made.
  if (ec == asio::error::eof || ec == std::errc::io_error || ec == std::errc::no_such_device ||
      ec == std::errc::no_such_device_or_address) {
    return "the port went away (device unplugged?)";
  }
  return reason_text(ec);
}

// Drops whatever the module sent that nobody read yet (reports from before
// the restart, late answers to earlier probes), so that the next byte read
// is the answer to what is sent next.
void discard_input(asio::serial_port& port) { (void)::tcflush(port.native_handle(), TCIFLUSH); }

// Writes all of `bytes`. The port has no buffer of its own above the driver,
// so once the write has completed the bytes are flushed to it.
Task<std::expected<void, FlashError>> send(asio::serial_port& port, std::string_view bytes) {
  auto [ec, written] = co_await asio::async_write(port, asio::buffer(bytes), use_task);
  if (ec) co_return std::unexpected(flash_error::WriteFailed{reason_text(ec)});
  if (written != bytes.size()) {
    // The driver took nothing more without saying why.
    co_return std::unexpected(
        flash_error::WriteFailed{reason_text(std::make_error_code(std::errc::io_error))});
  }
  co_return std::expected<void, FlashError>{};
}

// One byte from the port, nothing when none came within `limit`, or the
// read's error. The timer races the read: whichever ends first cancels the
// other.
Task<std::expected<std::optional<std::uint8_t>, std::error_code>> read_byte_within(
    asio::serial_port& port, std::chrono::milliseconds limit) {
  std::uint8_t byte = 0;
  asio::steady_timer timer(port.get_executor(), limit);
  auto outcome = co_await (port.async_read_some(asio::buffer(&byte, 1), use_task) ||
                           timer.async_wait(use_task));
  if (outcome.index() == 1) co_return std::nullopt;
  auto [ec, n] = std::get<0>(outcome);
  if (ec) co_return std::unexpected(ec);
  if (n == 0) co_return std::unexpected(make_error_code(asio::error::eof));
  co_return byte;
}

bool cancelled(const FlashCancel& cancel) { return cancel.requested.load(); }

// From the freshly opened port to the final restart; the caller closes it.
Task<std::expected<bool, FlashError>> run_bootloader_session(
    AppHandle& app, asio::serial_port& port, const std::string& port_name,
    const FlashCancel& cancel, const Delay& delay, const FlashTimings& timings,
    std::span<const std::string> records, bool& answered) {
  discard_input(port);
  co_await delay(kAfterOpen);
  if (auto sent = co_await send(port, kRestart); !sent) co_return std::unexpected(sent.error());
  co_await delay(kAfterRestart);
  // Front ends that wait for the bootloader start their clocks here, once a
  // backup is stored and the port is the flasher's.
  app.emit("flash://searching", json::Json(port_name));

  // Probe until the bootloader answers; the module may take any time to get
  // there, so only a cancel (or a caller that stops waiting) ends the search. Other bytes and read
  // errors (the restart may leave noise on the line) just mean "not yet". The module's firmware may
  // have sent reports until the restart: each probe starts from an empty input, so a stale byte is
  // never taken for an answer and an answer never stays queued for a record.
  const char probe = static_cast<char>(kProbe);
  for (;;) {
    if (cancelled(cancel)) co_return std::unexpected(flash_error::Cancelled{});
    if (cancel.give_up_search.load()) {
      co_return std::unexpected(flash_error::NoBootloader{port_name});
    }
    discard_input(port);
    if (auto sent = co_await send(port, {&probe, 1}); !sent) {
      co_return std::unexpected(sent.error());
    }
    auto reply = co_await read_byte_within(port, timings.probe_reply);
    if (reply && *reply && **reply == kProbeReply) break;
    co_await delay(kBetweenProbes);
  }
  answered = true;
  // From here the bootloader speaks only when spoken to: each record's
  // answer is the one byte that follows it.
  discard_input(port);
  if (cancelled(cancel)) co_return std::unexpected(flash_error::Cancelled{});

  std::string packet;  // reused: 0xE3, the line as it stands, CR
  const std::size_t total = records.size();
  for (std::size_t n = 1; n <= total; ++n) {
    if (cancelled(cancel)) co_return std::unexpected(flash_error::Cancelled{});
    const std::string& line = records[n - 1];
    packet.clear();
    packet += kRecordStart;
    packet += line;
    packet += kRecordEnd;
    if (auto sent = co_await send(port, packet); !sent) co_return std::unexpected(sent.error());

    auto reply = co_await read_byte_within(port, timings.record_reply);
    if (!reply) {
      co_return std::unexpected(flash_error::ReadFailed{read_failure_reason(reply.error())});
    }
    if (!*reply) co_return std::unexpected(flash_error::Timeout{n});
    if (!is_accepted(**reply)) {
      co_return std::unexpected(flash_error::UnexpectedResponse{**reply, n});
    }
    app.emit("flash://progress", to_json(FlashProgress{n, total}));
  }

  co_await delay(kBeforeFinalRestart);
  if (auto sent = co_await send(port, kRestart); !sent) co_return std::unexpected(sent.error());
  co_return true;
}

// Why the HEX file at `path` was not read: what it is (a pipe, a device) and
// its size are the user's to put right, each with its own code.
FlashError hex_read_error(const std::filesystem::path& path, const std::error_code& ec) {
  if (auto kind = not_regular_kind(ec)) {
    return flash_error::NotRegularFile{path.string(), std::string(kind_word(*kind))};
  }
  if (is_file_too_large(ec)) return flash_error::FileTooLarge{path.string(), kHexFileLimit};
  return flash_error::FileReadFailed{reason_text(ec)};
}

// The records of the HEX file at `path`; a file without data is named.
std::expected<std::vector<std::string>, FlashError> records_of(const std::filesystem::path& path,
                                                               std::string_view content) {
  auto records = hex_records(content);
  if (!records) {
    if (auto* empty = std::get_if<flash_error::NoData>(&records.error())) {
      empty->path = path.string();
    }
  }
  return records;
}

// The port opened with the flasher's settings, on `strand`; it closes the
// device on every way out.
std::expected<asio::serial_port, FlashError> open_flasher_port(const std::string& port_name,
                                                               const Strand& strand) {
  auto fd = open_serial_device(port_name, kFlasherSettings);
  if (!fd) {
    return std::unexpected(
        flash_error::OpenFailed{port_name, reason_text(fd.error()), open_failure(fd.error())});
  }
  asio::serial_port port(strand);
  asio::error_code assigned;
  port.assign(fd->get(), assigned);
  if (assigned) return std::unexpected(flash_error::OpenFailed{port_name, reason_text(assigned)});
  fd->release();  // the port owns it now
  return port;
}

// A few probes, without the restart: whether a bootloader answers now.
Task<std::expected<bool, FlashError>> probe_session(asio::serial_port& port, const Delay& delay,
                                                    const FlashTimings& timings) {
  const char probe = static_cast<char>(kProbe);
  for (int attempt = 0; attempt < kBootloaderProbes; ++attempt) {
    discard_input(port);
    if (auto sent = co_await send(port, {&probe, 1}); !sent) {
      co_return std::unexpected(sent.error());
    }
    auto reply = co_await read_byte_within(port, timings.probe_reply);
    if (reply && *reply && **reply == kProbeReply) co_return true;
    co_await delay(kBetweenProbes);
  }
  co_return false;
}

}  // namespace

Task<std::expected<bool, FlashError>> probe_bootloader(AppHandle& app, SerialState& serial,
                                                       const Delay& delay, FlashTimings timings) {
  auto port_name = co_await serial.connected_port();
  if (!port_name) co_return std::unexpected(flash_error::NotConnected{});
  // Let go for a moment, untold: to the page the connection stays as it was.
  (void)co_await serial.disconnect(false);

  std::expected<bool, FlashError> found = false;
  {
    const Strand strand = asio::make_strand(co_await asio::this_coro::executor);
    auto port = open_flasher_port(*port_name, strand);
    if (!port) {
      found = std::unexpected(port.error());
    } else {
      const LowLatencyGuard low_latency(port->native_handle());
      found = co_await on_strand(strand, probe_session(*port, delay, timings));
    }
  }  // the flasher's port is closed here

  if (auto back = co_await serial.connect(app, *port_name); !back) {
    // The link has ended after all: told as the reader tells it.
    app.emit("serial://disconnected", *port_name);
    co_return std::unexpected(flash_error::NotConnected{});
  }
  // A module in its application took the probes as the start of a line: the
  // lone CR ends that line, which it then drops as a command it does not know.
  (void)co_await serial.send_line("");
  co_return found;
}

json::Json to_json(const FlashProgress& progress) {
  json::Json out = json::Json::object();
  out["current"] = progress.current;
  out["total"] = progress.total;
  return out;
}

std::expected<std::vector<std::string>, FlashError> load_hex_file(
    const std::filesystem::path& path) {
  // Without waiting at the open and only a regular file: a named pipe chosen
  // in the dialog would otherwise hold a runtime thread (and the exit) for
  // ever.
  auto content = read_regular_file(path, kHexFileLimit);
  if (!content) return std::unexpected(hex_read_error(path, content.error()));
  return records_of(path, *content);
}

Task<std::expected<std::optional<CheckedFirmware>, FlashError>> choose_firmware(
    AppHandle& app, SerialState& serial) {
  auto port_name = co_await serial.connected_port();
  if (!port_name) co_return std::unexpected(flash_error::NotConnected{});

  FileFilter filter{"Intel HEX", {"hex"}};
  auto path = co_await app.pick_file_to_open(std::move(filter));
  if (!path) co_return std::nullopt;

  // Check the whole file while the module still runs its firmware and the
  // link is up: a file that cannot be sent then costs nothing. (Found only
  // after the restart, it would leave the module stuck in its bootloader.)
  // Without waiting at the open and only a regular file: a named pipe chosen
  // in the dialog would otherwise hold a runtime thread (and the exit) for
  // ever.
  auto content = read_regular_file(*path, kHexFileLimit);
  if (!content) co_return std::unexpected(hex_read_error(*path, content.error()));
  auto records = records_of(*path, *content);
  if (!records) co_return std::unexpected(records.error());
  co_return CheckedFirmware{std::move(*port_name), std::move(*path), content->size(),
                            std::move(*records)};
}

Task<FlashEnd> flash_checked_ended(AppHandle& app, SerialState& serial, FlashCancel& cancel,
                                   const Delay& delay, const CheckedFirmware& firmware,
                                   FlashTimings timings) {
  // Returns once the link's reader has ended and its port is closed. Its
  // only failure is that the link has gone meanwhile, which is fine too.
  (void)co_await serial.disconnect();
  co_await delay(kAfterRelease);

  // A cancel from before this flash does not count.
  cancel.requested.store(false);
  cancel.give_up_search.store(false);

  // The port on a strand of its own, and the session with it: its reads race
  // timers, whose completions must not run on two runtime threads at once.
  const Strand strand = asio::make_strand(co_await asio::this_coro::executor);
  auto port = open_flasher_port(firmware.port, strand);
  if (!port) co_return FlashEnd{std::unexpected(port.error())};

  const LowLatencyGuard low_latency(port->native_handle());
  FlashEnd end{false};
  end.outcome = co_await on_strand(
      strand, run_bootloader_session(app, *port, firmware.port, cancel, delay, timings,
                                     firmware.records, end.bootloader_answered));
  co_return end;
}

Task<std::expected<bool, FlashError>> flash_checked(AppHandle& app, SerialState& serial,
                                                    FlashCancel& cancel, const Delay& delay,
                                                    const CheckedFirmware& firmware,
                                                    FlashTimings timings) {
  co_return (co_await flash_checked_ended(app, serial, cancel, delay, firmware, timings)).outcome;
}

Task<std::expected<bool, FlashError>> flash_firmware(AppHandle& app, SerialState& serial,
                                                     FlashCancel& cancel, const Delay& delay,
                                                     FlashTimings timings) {
  auto chosen = co_await choose_firmware(app, serial);
  if (!chosen) co_return std::unexpected(chosen.error());
  if (!*chosen) co_return false;
  co_return co_await flash_checked(app, serial, cancel, delay, **chosen, timings);
}

}  // namespace orlan
