#pragma once
// Asks a serial driver to pass received bytes on at once instead of holding
// them back to batch them (ASYNC_LOW_LATENCY; on USB adapters this shortens
// the adapter's latency timer). That matters where every record waits for a
// one-byte answer. Drivers without the setting (pseudo-terminals, some
// adapters) are left as they are. Nothing on the wire changes.
//
// The guard belongs to whoever owns the descriptor and must go before the
// descriptor is closed. Not for concurrent use.
namespace orlan {

class LowLatencyGuard {
 public:
  // Sets the flag on `fd` if the driver supports it and it is not set yet.
  explicit LowLatencyGuard(int fd);
  // Clears the flag again if this guard set it.
  ~LowLatencyGuard();
  LowLatencyGuard(const LowLatencyGuard&) = delete;
  LowLatencyGuard& operator=(const LowLatencyGuard&) = delete;

  // Whether this guard changed the driver's flags (and so will restore them).
  bool changed() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // set only when the flag was switched on here
};

}  // namespace orlan
