#pragma once
// The firmware flasher: takes the port from the serial link, restarts the
// module into its bootloader and sends an Intel HEX file one record at a
// time, each answered by one status byte.
//
// Bootloader exchange (9600 8N1, no flow control):
//   "X" CR                 restart (into the bootloader, and at the end into
//                          the new firmware)
//   0xEA                   probe, answered by 0xEB once the bootloader runs
//   0xE3 <line> CR         one record, answered by 0xE0, 0xE1, 0xE7, 0xEB or
//                          0xED when accepted
//
// Every record is checked before anything is sent (hex digits, byte count,
// checksum, record type, one end-of-file record at the end), but sent
// exactly as it stands in the file. The file is read and checked before the
// link is let go, so a bad file leaves the module alone and the link
// connected.
//
// Input is discarded after the open, before each probe and once the
// bootloader has answered: whatever the module said before (reports of its
// firmware, late answers) never counts as an answer.
//
// flash_firmware may run at the same time as any other task; FlashCancel may
// be set from any thread while it runs (it is looked at only before each
// probe, once the bootloader answered, and before each record). Two flashes
// at once are not prevented here: the second finds the port taken.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/base/async.hpp"
#include "core/link/serial_link.hpp"
#include "core/base/strict_json.hpp"
#include "core/errors/wire_error.hpp"
#include "core/firmware/flash_cancel.hpp"
#include "core/firmware/hex_file.hpp"

namespace orlan {

// "flash://searching" (payload: the port's name) is sent once the module has
// been told to restart, as the search for its bootloader begins.
//
// Payload of "flash://progress", sent once per accepted record.
struct FlashProgress {
  std::size_t current = 0;  // 1-based number of the line just accepted
  std::size_t total = 0;    // number of lines in the file
  friend bool operator==(const FlashProgress&, const FlashProgress&) = default;
};

json::Json to_json(const FlashProgress& progress);  // {"current": n, "total": N}

// How long the flasher waits for a reply byte. These race with real bytes,
// so they are timers and not the injectable Delay of the fixed waits.
struct FlashTimings {
  std::chrono::milliseconds probe_reply{100};
  std::chrono::milliseconds record_reply{5000};
};

// ---- I/O -------------------------------------------------------------------

// Reads the whole file and checks it with hex_records. Anything but a
// regular file (a named pipe, a device) fails at once with a file read
// failure.
std::expected<std::vector<std::string>, FlashError> load_hex_file(
    const std::filesystem::path& path);

// A firmware file chosen in the dialog and checked, with the port that was
// connected when it was chosen. Kept by the core between the call that
// chooses it and the one that flashes it: the path never comes from the page.
struct CheckedFirmware {
  std::string port;
  std::filesystem::path path;
  std::uintmax_t size = 0;  // bytes
  std::vector<std::string> records;
};

// The first steps of a flash: the connected port, the file dialog, reading
// and checking the file. Nothing when no file was chosen. The link is left
// as it was.
Task<std::expected<std::optional<CheckedFirmware>, FlashError>> choose_firmware(
    AppHandle& app, SerialState& serial);

// How a flash ended, and whether the bootloader had answered before it did:
// a flash that fails after that leaves the module in its bootloader, where
// it stays until a flash finishes.
struct FlashEnd {
  std::expected<bool, FlashError> outcome;
  bool bootloader_answered = false;
};

// The rest of a flash, from letting the link go to the final restart: true
// when every record was accepted and the module restarted.
Task<FlashEnd> flash_checked_ended(AppHandle& app, SerialState& serial, FlashCancel& cancel,
                                   const Delay& delay, const CheckedFirmware& firmware,
                                   FlashTimings timings = {});
// The same, without telling how far it got.
Task<std::expected<bool, FlashError>> flash_checked(AppHandle& app, SerialState& serial,
                                                    FlashCancel& cancel, const Delay& delay,
                                                    const CheckedFirmware& firmware,
                                                    FlashTimings timings = {});

// Whether the module on the connected port waits in its bootloader (a flash
// that did not finish, a module without firmware): the link lets the port go
// untold, a few probes (0xEA) go out with the flasher's settings and no
// restart, and the link takes the port back and sends a lone CR, which ends
// whatever a module in its application made of the probes. When the port
// cannot be taken back, "serial://disconnected" tells the end and the probe
// fails with not connected.
Task<std::expected<bool, FlashError>> probe_bootloader(AppHandle& app, SerialState& serial,
                                                       const Delay& delay,
                                                       FlashTimings timings = {});

// The `flash_firmware` command: true when every record was accepted and the
// module restarted, false when no file was chosen. Until the file has passed
// its checks the link is left as it was; after that it stays disconnected
// (it is never reconnected here) and the flasher's own port is closed on
// every way out. `delay` serves the fixed waits (500 ms, 500 ms, 200 ms, the
// 100 ms pause between probes, 200 ms before the final restart).
Task<std::expected<bool, FlashError>> flash_firmware(AppHandle& app, SerialState& serial,
                                                     FlashCancel& cancel, const Delay& delay,
                                                     FlashTimings timings = {});

}  // namespace orlan
