#pragma once
// A module that sends nothing may be waiting in its bootloader (an update
// that did not finish, a module without firmware): read and diagnose ask the
// core, as the window does, and say so instead of blaming power and cable.
#include <string>

#include <fmt/format.h>

#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {

// How long a connected module has to send its first line before it counts as
// silent; the window waits as long.
inline constexpr auto kFirstAnswer = 3s;

// Whether the module on the connected port waits in its bootloader; false
// when the core could not tell (the link then stays as the probe left it).
inline bool waits_in_bootloader(CoreSession& core) {
  auto found = call(core, "probe_bootloader");
  return found && found->is_object() && found->value("in_bootloader", false);
}

inline std::string in_bootloader_sentence(const std::string& port) {
  return fmt::format(
      "the module on {0} is waiting in its bootloader: a firmware update did not finish. Flash "
      "firmware to finish it: orlanctl flash --port {0} FILE (without a backup: a module in its "
      "bootloader reports no settings)",
      port);
}

// What flash says before it goes ahead without the backup it would make.
inline std::string flashing_from_bootloader_line(const std::string& port) {
  return fmt::format(
      "the module on {} is waiting in its bootloader and cannot report its settings: flashing "
      "without a backup\n",
      port);
}

inline std::string silent_sentence(const std::string& port) {
  return fmt::format(
      "no module answered on {0} within {1}: check that the module is powered, that its cable "
      "is plugged in and that {0} is the module's port",
      port, seconds_text(kFirstAnswer));
}

}  // namespace orlan::cli::verb
