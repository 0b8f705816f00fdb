#pragma once
// The commands that talk to the connected module. They only send lines;
// whatever the module answers arrives later as events. Nothing is held
// between lines, so commands may interleave (each line is sent whole).
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "core/base/app_handle.hpp"
#include "core/base/async.hpp"
#include "core/link/serial_link.hpp"
#include "core/protocol/types.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

// ">", "Q", "I" or "O".
Task<std::expected<void, SerialError>> send_request(SerialState& serial, std::string_view line);

Task<std::expected<void, CommandError>> write_name(SerialState& serial, std::string name);

Task<std::expected<void, CommandError>> write_watchdog(SerialState& serial, Watchdog watchdog);

// Sends each flagged channel (500 ms after each), then the reboot line "X"
// and waits 2 s, reporting "module://write-progress" along the way. Stops at
// the first failed send, without a closing progress event.
Task<std::expected<void, CommandError>> write_channels(AppHandle& app, SerialState& serial,
                                                       const Delay& delay, Channels channels,
                                                       DirtyFlags dirty);

}  // namespace orlan
