#pragma once
// Cuts the bytes from the module into lines: CR ends a line, LF is dropped
// wherever it occurs, an empty line gives nothing, and every other byte b
// becomes the character U+00bb (kept as UTF-8 in the line).
//
// XON (0x11) and XOFF (0x13) are the module's flow control, never part of a
// line: the port hands them over like any other byte (its driver does not act
// on them), so they are taken out here, wherever they occur, even inside a
// line, and told to `on_flow` in the order they came.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace orlan {

inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;

// What a flow control byte from the module asks of our output.
enum class Flow { Stop, Go };

class LineFramer {
 public:
  // Calls on_line(const std::string&) for every complete non-empty line and
  // on_flow(Flow) for every XOFF (Stop) and XON (Go), in the order of the bytes.
  template <class OnLine, class OnFlow>
  void feed(std::span<const std::uint8_t> bytes, OnLine&& on_line, OnFlow&& on_flow) {
    for (std::uint8_t b : bytes) {
      if (b == 0x0A) continue;
      if (b == kXoff || b == kXon) {
        on_flow(b == kXoff ? Flow::Stop : Flow::Go);
        continue;
      }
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

  // For a reader that does not write: the flow control bytes are dropped.
  template <class OnLine>
  void feed(std::span<const std::uint8_t> bytes, OnLine&& on_line) {
    feed(bytes, std::forward<OnLine>(on_line), [](Flow) {});
  }

  // The bytes after the last CR, as collected so far.
  const std::string& pending() const { return line_; }

 private:
  std::string line_;
};

}  // namespace orlan
