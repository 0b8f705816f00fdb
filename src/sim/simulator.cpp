#include "sim/simulator.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sim/nibble_hex.hpp"
#include "sim/text_escape.hpp"

namespace orlan::sim {

namespace {

// Output kept while the tool does not read; beyond this it is dropped.
constexpr std::size_t kMaxPending = 64 * 1024;

long long realtime_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Continues after partial writes and interruptions. A negative descriptor writes nothing, and any
// other failure drops the rest silently, so a full disk does not stop the simulation.
void write_all(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::expected<UniqueFd, std::string> open_append(const std::string& path, bool truncate) {
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd) return std::unexpected(fmt::format("open {}: {}", path, std::strerror(errno)));
  return fd;
}

}  // namespace

Simulator::Simulator(Options options, DeviceListener on_device)
    : options_(std::move(options)),
      on_device_(std::move(on_device)),
      module_(options_.module, Clock::now()) {}

std::expected<Simulator, std::string> Simulator::create(Options options, DeviceListener on_device) {
  Simulator sim(std::move(options), std::move(on_device));
  if (sim.options_.log) {
    auto fd = open_append(*sim.options_.log, true);
    if (!fd) return std::unexpected(fd.error());
    sim.log_ = std::move(*fd);
  }
  // Opened without truncation, unlike the log and the stamps, so records from earlier runs stay.
  if (sim.options_.record_file) {
    auto fd = open_append(*sim.options_.record_file, false);
    if (!fd) return std::unexpected(fd.error());
    sim.records_ = std::move(*fd);
  }
  if (sim.options_.stamp_file) {
    auto fd = open_append(*sim.options_.stamp_file, true);
    if (!fd) return std::unexpected(fd.error());
    sim.stamps_ = std::move(*fd);
  }
  if (sim.options_.control) {
    auto fifo = ControlFifo::create(*sim.options_.control);
    if (!fifo) return std::unexpected(fifo.error());
    sim.control_ = std::move(*fifo);
  }
  // Comes after the files and the FIFO because it calls the listener: whoever learns the device
  // path can use them at once.
  if (auto plugged = sim.plug_in(); !plugged) return std::unexpected(plugged.error());
  if (sim.options_.unplug_after) sim.unplug_at_ = Clock::now() + *sim.options_.unplug_after;
  return sim;
}

std::expected<void, std::string> Simulator::plug_in() {
  auto pty = Pty::open();
  if (!pty) return std::unexpected(pty.error());
  if (options_.link) {
    // The link is made before the listener is told, so it already works when the path is
    // announced. If it fails, pty_ stays unset and the new terminal closes on return.
    auto link = DeviceLink::create(*options_.link, pty->device());
    if (!link) return std::unexpected(link.error());
    link_ = std::move(*link);
  }
  pty_ = std::move(*pty);
  if (on_device_) on_device_(pty_->device());
  return {};
}

void Simulator::unplug() {
  if (!pty_) return;
  // Dropped and pumped first, so that anything this logs stands before the "unplug" line.
  module_.drop_partial_line();
  pump();
  log("unplug");
  pending_.clear();
  link_.reset();
  pty_.reset();
}

std::expected<void, std::string> Simulator::run(int stop_fd) {
  while (true) {
    const TimePoint now = Clock::now();
    module_.advance(now);
    if (unplug_at_ && *unplug_at_ <= now) {
      unplug_at_.reset();
      unplug();
    }
    pump();

    std::optional<TimePoint> next = module_.next_deadline();
    if (unplug_at_ && (!next || *unplug_at_ < *next)) next = unplug_at_;
    int timeout = -1;
    if (next) {
      // Rounded up, because 0.3 ms cut to 0 would spin until the deadline. A deadline already past
      // gives 0, and the 60-second cap merely wakes the loop early to compute again.
      const auto wait = std::chrono::ceil<Millis>(*next - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<Millis::rep>(wait, 0, 60'000));
    }

    enum { kStop, kWatch, kMaster, kControl, kCount };
    std::array<pollfd, kCount> fds{};
    fds[kStop] = {stop_fd, POLLIN, 0};
    // poll() skips negative descriptors and reports no events for them, so an absent source keeps
    // its slot. Below, POLLOUT is requested only with output waiting; otherwise a writable
    // terminal would wake the loop at once, every turn.
    fds[kWatch] = {pty_ ? pty_->watch_fd() : -1, POLLIN, 0};
    fds[kMaster] = {pty_ ? pty_->master() : -1,
                    static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
    fds[kControl] = {control_ ? control_->fd() : -1, POLLIN, 0};
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("poll: {}", std::strerror(errno)));
    }
    if (fds[kStop].revents != 0) return {};
    // Opens and closes first, so that the first line after an open finds the
    // port counted as open and its answer is not dropped.
    if (fds[kWatch].revents != 0) handle_port_events();
    if (fds[kMaster].revents & POLLIN) read_master();
    if (fds[kMaster].revents & POLLOUT) write_pending();
    if (fds[kControl].revents != 0) {
      for (const std::string& command : control_->read_lines()) handle_control(command);
    }
  }
}

void Simulator::handle_port_events() {
  if (!pty_) return;
  for (PortEvent event : pty_->read_port_events()) {
    log(event == PortEvent::Opened ? "open" : "close");
  }
  // Output the last user left unread must not reach the next one to open the port.
  if (!pty_->in_use()) pending_.clear();
}

void Simulator::read_master() {
  std::array<char, 4096> buf;
  while (pty_) {
    const ssize_t n = ::read(pty_->master(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    module_.receive(std::string_view(buf.data(), static_cast<std::size_t>(n)), Clock::now());
    // Pumped after each chunk, so answers to it are queued before the next bytes are read.
    pump();
  }
}

void Simulator::write_pending() {
  while (pty_ && !pending_.empty()) {
    // The stamp is taken before the write: taken after, a descheduled simulator could stamp
    // a line later than the app shows it.
    const long long before_write = stamps_ ? realtime_ns() : 0;
    const ssize_t n = ::write(pty_->master(), pending_.data(), pending_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      pending_.clear();
      return;
    }
    if (stamps_)
      stamp_sent(std::string_view(pending_).substr(0, static_cast<std::size_t>(n)), before_write);
    pending_.erase(0, static_cast<std::size_t>(n));
  }
}

void Simulator::stamp_sent(std::string_view written, long long written_at_ns) {
  for (char c : written) {
    if (c != '\r' && c != '\n') {
      stamp_line_ += c;
      continue;
    }
    // The "\n" of a "\r\n" pair finds the line already stamped and adds nothing. A line split over
    // two writes, "ab" then "c\r\n", is stamped once as "abc" with the second write's time.
    if (stamp_line_.empty()) continue;
    write_all(stamps_.get(), fmt::format("{} {}\n", written_at_ns, escape_for_log(stamp_line_)));
    stamp_line_.clear();
  }
}

void Simulator::handle_control(std::string_view command) {
  log("control " + escape_for_log(command));
  const auto space = command.find(' ');
  const std::string_view verb = command.substr(0, space);
  const std::string_view arg = space == std::string_view::npos ? "" : command.substr(space + 1);
  if (verb == "unplug") {
    unplug();
  } else if (verb == "replug") {
    if (pty_) return;
    if (auto plugged = plug_in(); !plugged) {
      fmt::print(stderr, "orlan-sim: replug failed: {}\n", plugged.error());
      return;
    }
    log(fmt::format("replug {}", pty_->device()));
  } else if (verb == "say") {
    module_.say(arg);
  } else if (verb == "store") {
    module_.store(arg);
  } else if (verb == "boot-faults-off") {
    module_.clear_boot_faults();
  } else if (verb == "xoff" || verb == "xon") {
    module_.send_flow(verb == "xoff");
  } else if (verb == "ignore-reset") {
    if (arg == "on" || arg == "off") {
      module_.ignore_reset(arg == "on");
    } else {
      fmt::print(stderr, "orlan-sim: ignore-reset: expected on or off, got '{}'\n", arg);
    }
  } else if (verb == "inputs") {
    if (auto mask = parse_byte(arg)) {
      module_.set_inputs(*mask);
    } else {
      fmt::print(stderr, "orlan-sim: inputs: expected a number 0..255, got '{}'\n", arg);
    }
  } else {
    fmt::print(stderr, "orlan-sim: unknown control command '{}'\n", command);
  }
  pump();
}

// Moves what the module produced to its destinations.
void Simulator::pump() {
  for (const std::string& line : module_.take_log()) log(line);
  // These are read in place, not taken, so records_written_ remembers how far earlier calls got:
  // with 3 of 5 written, indexes 3 and 4 follow. This relies on the list only growing.
  const auto& records = module_.boot_records();
  for (; records_written_ < records.size(); ++records_written_) {
    write_all(records_.get(), records[records_written_] + "\n");
  }
  std::string out = module_.take_output();
  if (out.empty() || !pty_ || !pty_->in_use()) return;  // nobody listens: the bytes are lost
  // Dropped whole, never cut: with 65,000 bytes waiting, 500 more fit under 65,536, but 600 are
  // lost.
  if (pending_.size() + out.size() > kMaxPending) return;
  pending_ += out;
  write_pending();
}

void Simulator::log(std::string_view line) {
  if (log_) write_all(log_.get(), fmt::format("{}\n", line));
}

}  // namespace orlan::sim
