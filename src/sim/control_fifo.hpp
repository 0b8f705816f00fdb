#pragma once
// The control FIFO: other processes write command lines into it
// (`echo unplug > PATH`). The FIFO is created anew (an old FIFO at the path is
// replaced) and removed when this object goes. A write end is kept open here
// so that writers coming and going never leave the read end at end-of-file.
//
// Not thread-safe; one owner.
#include <expected>
#include <string>
#include <vector>

#include "sim/unique_fd.hpp"

namespace orlan::sim {

class ControlFifo {
 public:
  static std::expected<ControlFifo, std::string> create(std::string path);

  ControlFifo(ControlFifo&& other) noexcept;
  ControlFifo& operator=(ControlFifo&& other) noexcept;
  ControlFifo(const ControlFifo&) = delete;
  ControlFifo& operator=(const ControlFifo&) = delete;
  ~ControlFifo();

  int fd() const { return read_.get(); }
  // The complete lines that arrived since the last call (without "\n"; a
  // trailing "\r" is removed too).
  std::vector<std::string> read_lines();

 private:
  explicit ControlFifo(std::string path) : path_(std::move(path)) {}

  std::string path_;
  UniqueFd read_;
  UniqueFd keep_open_;
  std::string pending_;
};

}  // namespace orlan::sim
