/*
 * Checks in two layers: hex_records walks the lines cut by split_lines and keeps what spans them
 * (whether the end record came, whether data did), while check_record judges one line alone and
 * hands back its type. The first fault ends the walk, so a caller gets the whole list or one
 * error, not part of a list. The lines stay views into the caller's text until they pass; only
 * then are they copied into strings that outlive it.
 */
#include "core/firmware/hex_file.hpp"

#include <cstdint>
#include <optional>

#include "core/base/utf8.hpp"

namespace orlan {
namespace {

constexpr std::uint8_t kDataRecord = 0x00;
constexpr std::uint8_t kEndOfFileRecord = 0x01;
constexpr std::uint8_t kLastRecordType = 0x05;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What is wrong with one record (a line that begins with ":"), or nothing.
// Its record type goes to `type`.
std::optional<flash_error::RecordFault> check_record(std::string_view line, std::uint8_t& type) {
  using flash_error::RecordFault;
  const std::string_view digits = line.substr(1);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  // With an odd number of digits the last one is paired with 0, so its character is still checked.
  // A stray character is therefore reported before the odd count.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_value(digits[i]);
    const int low = i + 1 < digits.size() ? hex_value(digits[i + 1]) : 0;
    if (high < 0 || low < 0) return RecordFault::BadCharacter;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  if (digits.size() % 2 != 0) return RecordFault::OddDigits;
  // Byte count, two address bytes, type, data, checksum.
  if (bytes.size() < 5) return RecordFault::TooShort;
  // The count covers the data bytes only, hence the 5 for the rest: ":0100000041BE" has 6 bytes
  // and a count of 1. Its bytes sum to 0x100, which is 0 in eight bits, so the checksum holds as
  // well.
  if (bytes.size() != std::size_t{bytes[0]} + 5) return RecordFault::ByteCount;
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  if (sum != 0) return RecordFault::Checksum;
  type = bytes[3];
  if (type > kLastRecordType) return RecordFault::UnknownType;
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR at the end of this last line stays, since there is no LF after it.
    if (end == std::string_view::npos) {
      lines.push_back(line);
      break;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::expected<std::vector<std::string>, FlashError> hex_records(std::string_view content) {
  if (!is_valid_utf8(content)) {
    return std::unexpected(flash_error::FileReadFailed{"stream did not contain valid UTF-8"});
  }
  const auto lines = split_lines(content);
  if (lines.empty()) return std::unexpected(flash_error::EmptyFile{});
  std::vector<std::string> records;
  records.reserve(lines.size());
  bool ended = false;
  // ":0100000041BE" sets this, ":0000000000" is a valid data record but does not.
  bool holds_data = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t n = i + 1;
    const std::string_view line = lines[i];
    if (line.empty()) return std::unexpected(flash_error::EmptyLine{n});
    if (line.front() != ':') return std::unexpected(flash_error::MissingColon{n});
    std::uint8_t type = 0;
    if (auto fault = check_record(line, type)) {
      return std::unexpected(flash_error::BadRecord{n, *fault});
    }
    // Comes after check_record, so a malformed line behind the end record is reported for its own
    // fault.
    if (ended)
      return std::unexpected(flash_error::BadRecord{n, flash_error::RecordFault::AfterEnd});
    // Any line after the end record has returned by now, so this is still true after the loop only
    // if the last line was that record.
    ended = type == kEndOfFileRecord;
    // A data record with at least one byte (its count is the first byte).
    holds_data = holds_data || (type == kDataRecord && (line[1] != '0' || line[2] != '0'));
    records.emplace_back(line);  // sent exactly as it stands
  }
  if (!ended) {
    return std::unexpected(
        flash_error::BadRecord{lines.size(), flash_error::RecordFault::MissingEnd});
  }
  // Sent, it would erase the module's firmware and put none in its place.
  if (!holds_data) return std::unexpected(flash_error::NoData{});
  return records;
}

}  // namespace orlan
