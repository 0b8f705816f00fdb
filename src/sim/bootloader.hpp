#pragma once
// The module's bootloader, one session from the first answered probe to the
// restart command. It speaks raw bytes (no flow control):
//   0xEA                   probe, answered by 0xEB
//   0xE3 <line> 0x0D       one Intel HEX record, answered by one status byte
//   "X" 0x0D               leave the bootloader and restart the module
// Other bytes between packets are ignored. Records are numbered from 1 within
// the session; the faults below pick records by that number. The record text
// is not checked: the status byte only says that the record arrived.
//
// Pure state machine: no I/O, no clock. Not thread-safe; one owner.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace orlan::sim {

inline constexpr std::uint8_t kBootProbe = 0xEA;
inline constexpr std::uint8_t kBootProbeReply = 0xEB;
inline constexpr std::uint8_t kBootRecordStart = 0xE3;
inline constexpr std::uint8_t kBootRecordEnd = 0x0D;
inline constexpr std::uint8_t kBootAccepted = 0xE0;

struct BootFaults {
  bool never_answer = false;                     // probes stay unanswered
  std::map<std::size_t, std::uint8_t> reply_on;  // record number -> status byte to send instead
  std::set<std::size_t> silent_on;               // record numbers left unanswered
  bool operator==(const BootFaults&) const = default;
};

// What one byte did.
struct BootStep {
  std::optional<std::uint8_t> reply;  // byte to send back
  bool probe = false;                 // a probe arrived
  std::optional<std::string> record;  // a complete record (without 0xE3 and 0x0D)
  bool restart = false;               // "X" + CR: leave the bootloader
};

class Bootloader {
 public:
  explicit Bootloader(BootFaults faults) : faults_(std::move(faults)) {}

  BootStep feed(std::uint8_t byte);

  // Whether a probe is answered at all (and so whether the bootloader starts).
  bool answers_probes() const { return !faults_.never_answer; }

 private:
  enum class State { Idle, Record, SawX };

  // Longest record kept; the rest of a longer one is dropped.
  static constexpr std::size_t kMaxRecord = 4096;

  BootFaults faults_;
  State state_ = State::Idle;
  std::string record_;
  std::size_t count_ = 0;
};

}  // namespace orlan::sim
