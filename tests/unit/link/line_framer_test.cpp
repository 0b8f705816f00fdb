#include "core/link/line_framer.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orlan {
namespace {

// What the framer told, in order: "line <text>", "stop" or "go".
std::vector<std::string> frame(const std::vector<std::string_view>& reads) {
  std::vector<std::string> told;
  LineFramer framer;
  for (std::string_view read : reads) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(read.data());
    framer.feed(
        std::span(data, read.size()),
        [&](const std::string& line) { told.push_back("line " + line); },
        [&](Flow flow) { told.push_back(flow == Flow::Stop ? "stop" : "go"); });
  }
  return told;
}

TEST(LineFramer, FlowControlBytesAreToldInOrderAndNeverPartOfALine) {
  struct Case {
    std::vector<std::string_view> reads;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {{"\x13"}, {"stop"}},
      {{"\x13\x11"}, {"stop", "go"}},
      // Inside a report line: the line comes whole, the flow change where it was.
      {{"Z2@D\x13@C\r"}, {"stop", "line Z2@D@C"}},
      {{"IA\x13",
        "\x11"
        "B\r"},
       {"stop", "go", "line IAB"}},
      {{"A\rB\x11\r"}, {"line A", "go", "line B"}},
      // Alone between CRs they make no line of their own.
      {{"\r\x13\r\x11\r"}, {"stop", "go"}},
      // The neighbours 0x12 and 0x14 are ordinary characters.
      {{"a\x12\x14\r"}, {"line a\x12\x14"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame(c.reads), c.told) << testing::PrintToString(c.reads);
  }
}

TEST(LineFramer, WithoutAFlowListenerTheBytesAreDropped) {
  std::vector<std::string> lines;
  LineFramer framer;
  const std::string_view bytes = "N\x13Pump\x11 2\r";
  framer.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines, std::vector<std::string>{"NPump 2"});
}

}  // namespace
}  // namespace orlan
