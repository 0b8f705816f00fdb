#pragma once
// Cuts the bytes from the module into lines: CR ends a line, LF is dropped
// wherever it occurs, an empty line gives nothing, and every other byte b
// becomes the character U+00bb (kept as UTF-8 in the line).
#include <cstdint>
#include <span>
#include <string>

namespace orlan {

class LineFramer {
 public:
  // Calls on_line(const std::string&) for every complete non-empty line.
  template <class OnLine>
  void feed(std::span<const std::uint8_t> bytes, OnLine&& on_line) {
    for (std::uint8_t b : bytes) {
      if (b == 0x0A) continue;
      if (b == 0x0D) {
        if (!line_.empty()) {
          on_line(static_cast<const std::string&>(line_));
          line_.clear();  // keeps the storage for the next line
        }
        continue;
      }
      if (b < 0x80) {
        line_ += static_cast<char>(b);
      } else {
        line_ += static_cast<char>(0xC0 | (b >> 6));
        line_ += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
  }

  // The bytes after the last CR, as collected so far.
  const std::string& pending() const { return line_; }

 private:
  std::string line_;
};

}  // namespace orlan
