/*
 * Creates a named pipe, gathers what is written to it and cuts that into lines, removing the pipe
 * at the end. The non-empty path_ marks the one object that must unlink the FIFO, so moving
 * empties it in the source.
 */
#include "sim/control_fifo.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orlan::sim {

std::expected<ControlFifo, std::string> ControlFifo::create(std::string path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link at the path is refused, even one to a FIFO.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISFIFO(st.st_mode)) {
      return std::unexpected(fmt::format("{} exists and is not a FIFO", path));
    }
    ::unlink(path.c_str());
  }
  if (::mkfifo(path.c_str(), 0600) != 0) {
    return std::unexpected(fmt::format("mkfifo {}: {}", path, std::strerror(errno)));
  }
  // From here on the destructor removes the FIFO, also when an open below fails.
  ControlFifo fifo(path);
  fifo.read_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // The read end must be open first: a non-blocking open for writing fails when there is no
  // reader.
  if (fifo.read_) fifo.keep_open_.reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fifo.read_ || !fifo.keep_open_) {
    return std::unexpected(fmt::format("open {}: {}", path, std::strerror(errno)));
  }
  return fifo;
}

ControlFifo::ControlFifo(ControlFifo&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      read_(std::move(other.read_)),
      keep_open_(std::move(other.keep_open_)),
      pending_(std::move(other.pending_)) {}

ControlFifo& ControlFifo::operator=(ControlFifo&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::exchange(other.path_, {});
    read_ = std::move(other.read_);
    keep_open_ = std::move(other.keep_open_);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

ControlFifo::~ControlFifo() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::vector<std::string> ControlFifo::read_lines() {
  std::array<char, 1024> buf;
  while (true) {
    const ssize_t n = ::read(read_.get(), buf.data(), buf.size());
    // Being non-blocking, read returns -1 once the pipe is empty, which ends the loop.
    if (n <= 0) break;
    pending_.append(buf.data(), static_cast<std::size_t>(n));
  }
  std::vector<std::string> lines;
  // From "plug\nunpl" this returns "plug" and keeps "unpl" for the next call. Empty lines are
  // returned as well.
  for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
    std::string line = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace orlan::sim
