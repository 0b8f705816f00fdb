#pragma once
// Command line of orlan-sim.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/module.hpp"

namespace orlan::sim {

struct Options {
  ModuleConfig module;
  std::optional<std::string> link;         // symbolic link to the device
  std::optional<std::string> control;      // control FIFO
  std::optional<std::string> log;          // log of what the module received
  std::optional<std::string> record_file;  // bootloader records, appended
  std::optional<std::string> stamp_file;   // when each line sent reached the device
  std::optional<Millis> unplug_after;
  bool help = false;
};

// `args` without the program name. The error text names the offending option.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

std::string usage();

// A number 0..255, decimal or with a leading "0x".
std::optional<std::uint8_t> parse_byte(std::string_view text);

}  // namespace orlan::sim
