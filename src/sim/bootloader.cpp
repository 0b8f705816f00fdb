/*
 * Plays the module's bootloader one byte at a time. Between calls, state_ says whether a record is
 * being collected or an 'X' awaits its '\r'; the returned step reports what the byte completed.
 */
#include "sim/bootloader.hpp"

namespace orlan::sim {

BootStep Bootloader::feed(std::uint8_t byte) {
  BootStep step;
  if (state_ == State::Record) {
    if (byte != kBootRecordEnd) {
      // Bytes past kMaxRecord are dropped, but the record still ends, counts and is answered as
      // usual.
      if (record_.size() < kMaxRecord) record_.push_back(static_cast<char>(byte));
      return step;
    }
    state_ = State::Idle;
    const std::size_t number = ++count_;
    step.record = std::move(record_);
    record_.clear();
    // Records count from 1, silent ones included; silence wins over a custom reply.
    if (faults_.silent_on.contains(number)) return step;
    auto custom = faults_.reply_on.find(number);
    step.reply = custom != faults_.reply_on.end() ? custom->second : kBootAccepted;
    return step;
  }

  if (state_ == State::SawX) {
    if (byte == '\r') {
      state_ = State::Idle;
      step.restart = true;
      return step;
    }
    // Keeps waiting, so "X\n\r" restarts as well.
    if (byte == '\n') return step;
    state_ = State::Idle;  // not a restart after all; look at the byte afresh
  }

  switch (byte) {
    case kBootProbe:
      step.probe = true;
      if (answers_probes()) step.reply = kBootProbeReply;
      break;
    case kBootRecordStart:
      state_ = State::Record;
      record_.clear();
      break;
    case 'X': state_ = State::SawX; break;
    default: break;
  }
  return step;
}

}  // namespace orlan::sim
