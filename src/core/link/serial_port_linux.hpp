#pragma once
// Opening a serial device on Linux with explicit line settings and exclusive
// access. The device is opened, then locked, then configured, so that a
// second opener never disturbs the settings of the first.
#include <expected>
#include <string>
#include <system_error>

#include "core/base/unique_fd.hpp"

namespace orlan {

enum class FlowControl { None, Software };

struct LineSettings {
  unsigned baud = 9600;  // 8 data bits, no parity, 1 stop bit always
  FlowControl flow = FlowControl::None;
};

// The settings of the module link: 9600 8N1 with XON/XOFF both ways.
inline constexpr LineSettings kLinkSettings{9600, FlowControl::Software};
// The settings of the bootloader exchange: 9600 8N1, no flow control.
inline constexpr LineSettings kFlasherSettings{9600, FlowControl::None};

// Opens `path` non-blocking, takes the exclusive lock (TIOCEXCL and a
// non-waiting flock) and applies `settings`. DTR is left as it is. Output
// that an XOFF from the module stopped (the stop outlives a close when the
// device stays, as a pseudo-terminal's does) is started again.
std::expected<UniqueFd, std::error_code> open_serial_device(const std::string& path,
                                                            const LineSettings& settings);

// How many bytes of output the driver still holds for `fd`; 0 when none, or
// when the driver cannot tell.
int output_queued(int fd);

}  // namespace orlan
