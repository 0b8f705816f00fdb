/*
 * Runs the module commands against a pseudo-terminal and compares the bytes that arrive at its far
 * end. write_channels also reports through app events and pauses through the Delay it is given, so
 * the fixture swaps in a delay that records instead of sleeping. Bytes, events and recorded waits
 * together pin the order event, write, wait for each step. A test has to call connect() first
 * unless it is about the unconnected case.
 */
#include "core/protocol/module_commands.hpp"

#include <mutex>

#include <gtest/gtest.h>

#include "support/pty.hpp"
#include "support/runtime_fixture.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;
using test::RecordedEvent;

// The index is the channel's own position, not a running count: flags 1 and 6 give the indexes 1
// and 6.
json::Json writing(std::size_t i) { return {{"kind", "writing"}, {"index", i}}; }
const json::Json kRebooting = {{"kind", "rebooting"}};
const json::Json kDone = {{"kind", "done"}};

class ModuleCommandsTest : public test::RuntimeFixture {
 protected:
  // A failed ASSERT returns from this helper only, so the calling test would carry on without a
  // connection.
  void connect() { ASSERT_TRUE(run(serial.connect(app, pty.device())).has_value()); }

  // The write-progress events so far.
  std::vector<json::Json> progress() {
    std::vector<json::Json> out;
    for (const auto& e : app.events()) {
      if (e.name == "module://write-progress") out.push_back(e.payload);
    }
    return out;
  }

  // Records each wait instead of sleeping, with the number of progress
  // events seen at that moment, and runs `on_wait` if set.
  Delay recording_delay() {
    // The coroutine reads `this` through the closure, not from its own frame, so the Delay must
    // outlive every task it has started.
    return [this](std::chrono::milliseconds d) -> Task<void> {
      {
        // The lock is released before on_wait runs, so a hook may block or read `waits` without
        // deadlocking on this non-recursive mutex.
        std::lock_guard lock(waits_mutex);
        waits.emplace_back(d.count(), progress().size());
      }
      if (on_wait) on_wait();
      co_return;
    };
  }

  test::Pty pty;
  std::mutex waits_mutex;
  // Pairs of milliseconds waited and progress events seen by then.
  std::vector<std::pair<long, std::size_t>> waits;
  std::function<void()> on_wait;
};

Channel blink() { return Channel{Func::Blink, 3, {5, TimeBase::Ms}, {2, TimeBase::S}, 0}; }

TEST_F(ModuleCommandsTest, WritesOnlyTheFlaggedChannelsThenReboots) {
  connect();
  Channels channels{};
  channels[1] = blink();
  channels[6] = Channel{Func::Direct, 64, {0, TimeBase::S}, {0, TimeBase::S}, 64};
  DirtyFlags dirty{};
  dirty[1] = dirty[6] = true;
  auto written = run(write_channels(app, serial, recording_delay(), channels, dirty));
  ASSERT_TRUE(written.has_value());

  // Each channel line takes 19 bytes (letter, index, 16 hex characters, CR), so two of them and
  // "X\r" make 40.
  EXPECT_EQ(pty.read(40), "z1@D@C@E@@@B@A@@@@\rz6@AD@@@@A@@@A@@D@\rX\r");
  EXPECT_EQ(progress(), (std::vector<json::Json>{writing(1), writing(6), kRebooting, kDone}));
  // 500 ms after each channel line, 2 s after the reboot line, each wait
  // before the next progress event.
  EXPECT_EQ(waits, (std::vector<std::pair<long, std::size_t>>{{500, 1}, {500, 2}, {2000, 3}}));
}

TEST_F(ModuleCommandsTest, NoFlaggedChannelSendsOnlyTheReboot) {
  connect();
  auto written = run(write_channels(app, serial, recording_delay(), Channels{}, DirtyFlags{}));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(pty.read(2), "X\r");
  EXPECT_EQ(progress(), (std::vector<json::Json>{kRebooting, kDone}));
  EXPECT_EQ(waits.size(), 1u);
}

// The event goes out before the write is tried, so channel 3 is announced although nothing can be
// sent. Channel 4, the reboot and the waits are never reached.
TEST_F(ModuleCommandsTest, NotConnectedFailsAfterTheFirstProgressEvent) {
  DirtyFlags dirty{};
  dirty[3] = dirty[4] = true;
  auto written = run(write_channels(app, serial, recording_delay(), Channels{}, dirty));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(wire(written.error()).code, "not_connected");
  EXPECT_EQ(progress(), (std::vector<json::Json>{writing(3)}));
  EXPECT_TRUE(waits.empty());
}

TEST_F(ModuleCommandsTest, AWriteThatFailsMidWayStopsAtOnce) {
  connect();
  // Runs in the pause after channel 0. Waiting until the disconnect is the latest event makes sure
  // that the write of channel 1 meets a lost port.
  on_wait = [this] {
    pty.unplug();
    wait_for([](const auto& events) {
      return !events.empty() && events.back().name == "serial://disconnected";
    });
  };
  DirtyFlags dirty{};
  dirty[0] = dirty[1] = true;
  auto written = run(write_channels(app, serial, recording_delay(), Channels{}, dirty));
  ASSERT_FALSE(written.has_value());
  const auto code = wire(written.error()).code;
  EXPECT_TRUE(code == "not_connected" || code == "write_failed") << code;
  EXPECT_EQ(progress(), (std::vector<json::Json>{writing(0), writing(1)}));
}

TEST_F(ModuleCommandsTest, SimpleCommandsSendTheirLines) {
  connect();
  EXPECT_TRUE(run(send_request(serial, ">")).has_value()) << "no answer is awaited";
  EXPECT_TRUE(run(write_name(serial, "Pump 2")).has_value());
  EXPECT_TRUE(run(write_name(serial, "")).has_value());
  // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
  // of "bung" is one.
  EXPECT_TRUE(run(write_name(serial,
                             "\xC3\x9C"
                             "bung"))
                  .has_value());  // "Übung"
  EXPECT_TRUE(run(write_watchdog(serial, Watchdog{50, 1})).has_value());
  EXPECT_TRUE(run(write_watchdog(serial, Watchdog{0, 0})).has_value());
  // The lines take 2, 8, 2, 7, 6 and 6 bytes, 31 in all. The Ü is two bytes in the argument but
  // the single byte DC on the wire.
  EXPECT_EQ(pty.read(31),
            ">\rnPump 2\rn\rn\xDC"
            "bung\rdCB@A\rd@@@@\r");
}

TEST_F(ModuleCommandsTest, UnstorableNamesAreRefusedBeforeAnythingIsSent) {
  connect();
  struct Case {
    std::string name;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a\rb", "internal", R"(module name "a\rb" contains a CR)"},
      {"Pumpe \xE2\x82\xAC", "module_name_not_storable",
       R"(module name "Pumpe €" contains '€', which the module cannot store)"},
      {"a\x13"
       "b",
       "module_name_not_storable",
       R"(module name "a\u{13}b" contains '\u{13}', which the module cannot store)"},
      {std::string(1 << 20, 'a'), "module_name_too_long",
       "module name has 1048576 characters, the module keeps at most 20"},
  };
  for (const auto& c : cases) {
    auto written = run(write_name(serial, c.name));
    ASSERT_FALSE(written.has_value());
    const WireError w = wire(written.error());
    EXPECT_EQ(w.code, c.code);
    EXPECT_EQ(w.message, c.message);
  }
  // One check after the loop covers all the names, since a byte sent for any of them would still
  // turn up here.
  EXPECT_EQ(pty.drain(100ms), "");
}

TEST(DirtyFlagsTest, ExactlyEightBooleans) {
  EXPECT_TRUE(
      read_dirty_flags(json::Json::array({true, false, false, false, false, false, false, true})));
  EXPECT_EQ(read_dirty_flags(json::Json::array({true, false})).error(),
            "invalid length 2, expected an array of length 8");
  // Numbers are not converted: 1 and 0 are refused even though the length is right.
  EXPECT_EQ(read_dirty_flags(json::Json::array({1, 0, 0, 0, 0, 0, 0, 0})).error(),
            "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace orlan
