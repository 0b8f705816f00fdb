#pragma once
// The user's "stop" for a running flash: set from any thread (the
// cancel_flash command, inline on the caller's), reset when a flash starts
// and polled by the flasher between steps.
#include <atomic>

namespace orlan {

struct FlashCancel {
  std::atomic<bool> requested{false};
};

}  // namespace orlan
