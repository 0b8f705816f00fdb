#pragma once
// Opening a serial device on Linux with explicit line settings and exclusive
// access. The device is opened, then locked, then configured, so that a
// second opener never disturbs the settings of the first.
#include <expected>
#include <string>
#include <system_error>

#include "core/base/unique_fd.hpp"

namespace orlan {

struct LineSettings {
  unsigned baud = 9600;  // 8 data bits, no parity, 1 stop bit, no flow control in the driver
};

// The settings of the module link: 9600 8N1. The driver does no flow control
// (no IXON, IXOFF or IXANY): the module's XON and XOFF reach the reader, and
// the link holds its own output on them (serial_link.cpp), since the drivers
// of many USB adapters let out what they already hold whatever the module
// says.
inline constexpr LineSettings kLinkSettings{9600};
// The settings of the bootloader exchange: 9600 8N1, no flow control.
inline constexpr LineSettings kFlasherSettings{9600};

// Opens `path` non-blocking, takes the exclusive lock (TIOCEXCL and a
// non-waiting flock) and applies `settings`. DTR is left as it is. Output
// that a previous user's flow control left stopped (the stop outlives a close
// when the device stays, as a pseudo-terminal's does) is started again.
std::expected<UniqueFd, std::error_code> open_serial_device(const std::string& path,
                                                            const LineSettings& settings);

// How many bytes of output the driver still holds for `fd`; 0 when none, or
// when the driver cannot tell.
int output_queued(int fd);

}  // namespace orlan
