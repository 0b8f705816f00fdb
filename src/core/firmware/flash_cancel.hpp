#pragma once
// Stops for a running flash, set from any thread (the cancel_flash command,
// inline on the caller's), reset when a flash starts and polled by the
// flasher between steps.
//
// `requested` is the user's stop, seen at every check point. `give_up_search`
// is a caller that stopped waiting for the bootloader (orlanctl's --wait): it
// ends the search only, so a bootloader that has answered just before keeps
// its firmware coming.
#include <atomic>

namespace orlan {

struct FlashCancel {
  std::atomic<bool> requested{false};
  std::atomic<bool> give_up_search{false};
};

}  // namespace orlan
