#include "core/link/serial_link.hpp"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "core/link/serial_port_linux.hpp"
#include "support/pty.hpp"
#include "support/runtime_fixture.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;
using test::Pty;
using test::RecordedEvent;
using Json = json::Json;

std::vector<std::string> g_hooked;  // lines passed on to the module events
std::mutex g_hooked_mutex;
void record_hook(AppHandle&, const std::string& line) {
  std::lock_guard lock(g_hooked_mutex);
  g_hooked.push_back(line);
}

class SerialLinkTest : public test::RuntimeFixture {
 protected:
  // The write limit passes after `limit_passes_after` here (500 ms unless a
  // test sets it); the length it was asked for is kept.
  SerialLinkTest()
      : RuntimeFixture(record_hook, [this](std::chrono::milliseconds limit) -> Task<void> {
          write_limit_ms = limit.count();
          co_await real_delay(std::chrono::milliseconds(limit_passes_after.load()));
        }) {}

  void SetUp() override {
    std::lock_guard lock(g_hooked_mutex);
    g_hooked.clear();
  }

  std::vector<RecordedEvent> wait_for_line(const std::string& line) {
    return wait_for([&](const auto& events) {
      return std::ranges::find(events, RecordedEvent{"serial://line", line}) != events.end();
    });
  }

  std::size_t count(const std::vector<RecordedEvent>& events, std::string_view name) {
    return static_cast<std::size_t>(
        std::ranges::count_if(events, [&](const auto& e) { return e.name == name; }));
  }

  void connect(Pty& pty) { ASSERT_TRUE(run(serial.connect(app, pty.device())).has_value()); }

  // The module stops the computer's output (XOFF) or lets it go on (XON).
  // The pseudo-terminal acts on the byte a moment after it was written.
  static void hold(Pty& pty) {
    pty.write("\x13");
    std::this_thread::sleep_for(20ms);
  }
  static void release(Pty& pty) {
    pty.write("\x11");
    std::this_thread::sleep_for(20ms);
  }

  std::atomic<long> write_limit_ms{0};
  std::atomic<long> limit_passes_after{500};
};

const Json kHeldByXoffError = {
    {"code", "write_failed"},
    {"message", "write failed: the module held the line with XOFF for 5 s"},
    {"values", {{"detail", "the module held the line with XOFF for 5 s"}}}};

TEST_F(SerialLinkTest, FramesLinesAtCarriageReturns) {
  struct Case {
    std::vector<std::string> chunks;  // written one after another
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"L1\r\n"}, {"L1"}},           {{"A\rB\r"}, {"A", "B"}},
      {{"AB", "C\r"}, {"ABC"}},       {{"\r\r\n\r"}, {}},
      {{"A\nB\n\r"}, {"AB"}},         {{"\xE4\r"}, {"\xC3\xA4"}},  // byte 0xE4 is U+00E4
      {{"N Lab 1 \r"}, {"N Lab 1 "}},
  };
  Pty pty;
  connect(pty);
  for (const auto& c : cases) {
    app.clear();
    for (const auto& chunk : c.chunks) {
      pty.write(chunk);
      std::this_thread::sleep_for(5ms);  // lets the chunks arrive in separate reads
    }
    pty.write("END\r");
    auto events = wait_for_line("END");
    std::vector<std::string> lines;
    for (const auto& e : events) {
      if (e.name == "serial://line" && e.payload != "END") lines.push_back(e.payload);
    }
    EXPECT_EQ(lines, c.lines) << "after writing " << testing::PrintToString(c.chunks);
  }
  std::lock_guard lock(g_hooked_mutex);
  EXPECT_EQ(g_hooked.back(), "END") << "every line goes on to the module events";
}

TEST_F(SerialLinkTest, ConnectRefusesASecondConnectionNamingTheHeldPort) {
  Pty first, second;
  connect(first);
  auto again = run(serial.connect(app, second.device()));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(to_json(wire(again.error())),
            (json::Json{{"code", "already_connected"},
                        {"message", "already connected to " + first.device()},
                        {"values", {{"port", first.device()}}}}));
  EXPECT_EQ(run(serial.connected_port()), first.device());
}

TEST_F(SerialLinkTest, MissingDeviceFailsToOpenWithTheSystemReason) {
  auto opened = run(serial.connect(app, "/dev/does-not-exist"));
  ASSERT_FALSE(opened.has_value());
  auto w = wire(opened.error());
  EXPECT_EQ(w.code, "could_not_open");
  EXPECT_EQ(w.values.at("port"), "/dev/does-not-exist");
  EXPECT_EQ(w.message, "could not open /dev/does-not-exist: " + w.values.at("detail"));
  EXPECT_NE(w.values.at("detail").find("No such file"), std::string::npos);
  EXPECT_EQ(run(serial.connected_port()), std::nullopt);
}

TEST_F(SerialLinkTest, APortHeldElsewhereCannotBeOpened) {
  Pty pty;
  auto held = open_serial_device(pty.device(), kLinkSettings);
  ASSERT_TRUE(held.has_value());
  auto opened = run(serial.connect(app, pty.device()));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(wire(opened.error()).code, "could_not_open");
}

TEST_F(SerialLinkTest, SendLineWritesTheLineAndOneCarriageReturn) {
  Pty pty;
  connect(pty);
  ASSERT_TRUE(run(serial.send_line("Q")).has_value());
  ASSERT_TRUE(run(serial.send_line("nPump 2")).has_value());
  EXPECT_EQ(pty.read(10), "Q\rnPump 2\r");
}

TEST_F(SerialLinkTest, APortGivenByItsStableLinkIsConnectedUnderThatName) {
  // As /dev/serial/by-id/… points at /dev/ttyUSB0.
  Pty pty;
  test::TempDir dir;
  const auto link = dir.path() / "usb-FTDI_FT232R_USB_UART_A10K3ZQ9-if00-port0";
  std::filesystem::create_symlink(pty.device(), link);
  ASSERT_TRUE(run(serial.connect(app, link.string())).has_value());
  EXPECT_EQ(run(serial.connected_port()), link.string());
  ASSERT_TRUE(run(serial.send_line("Q")).has_value());
  EXPECT_EQ(pty.read(2), "Q\r");
}

TEST_F(SerialLinkTest, ALineTheModuleHoldsBackFailsAfterTheLimitAndTheLinkStaysUsable) {
  Pty pty;
  connect(pty);
  hold(pty);
  auto held = run_within(serial.send_line("nPump 2"), 3s);
  ASSERT_TRUE(held.has_value());
  ASSERT_FALSE(held->has_value());
  EXPECT_EQ(to_json(wire(held->error())), kHeldByXoffError);
  EXPECT_EQ(write_limit_ms.load(), 5000);
  EXPECT_EQ(run(serial.connected_port()), pty.device()) << "the link stays up";

  // Once the module lets go, the next line goes out whole and alone.
  release(pty);
  auto sent = run_within(serial.send_line("Q"), 3s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(sent->has_value());
  EXPECT_EQ(pty.drain(100ms), "Q\r");
  pty.write("ALIVE\r");
  wait_for_line("ALIVE");
}

// The module never sends its XON: neither the disconnect nor the next
// connection may hang on the stopped output.
TEST_F(SerialLinkTest, OutputStoppedByTheModuleDoesNotOutliveTheConnection) {
  Pty pty;
  connect(pty);
  hold(pty);
  auto closed = run_within(serial.disconnect(), 2s);
  ASSERT_TRUE(closed.has_value());
  EXPECT_TRUE(closed->has_value());

  connect(pty);
  auto sent = run_within(serial.send_line("Q"), 3s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(sent->has_value()) << message(sent->error());
  EXPECT_EQ(pty.read(2, 500ms), "Q\r");
}

TEST_F(SerialLinkTest, DisconnectEndsALineTheModuleHoldsBackAndFreesThePortAtOnce) {
  // The write limit never passes here: only the disconnect can end the write.
  limit_passes_after = 60'000;
  Pty pty;
  connect(pty);
  hold(pty);
  auto writing = start(serial.send_line("nPump 2"));
  std::this_thread::sleep_for(50ms);
  auto closed = run_within(serial.disconnect(), 2s);
  ASSERT_TRUE(closed.has_value());
  EXPECT_TRUE(closed->has_value());
  EXPECT_TRUE(open_serial_device(pty.device(), kLinkSettings).has_value()) << "the port is free";
  ASSERT_EQ(writing.wait_for(1s), std::future_status::ready);
  auto written = writing.get();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(wire(written.error()).code, "not_connected");
}

// Helper processes started by the window (the web view's) must not inherit
// the port: they would keep it open and locked after a disconnect.
TEST_F(SerialLinkTest, NoDescriptorOfThePortSurvivesAnExec) {
  Pty pty;
  connect(pty);
  std::size_t descriptors = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target != pty.device()) continue;
    ++descriptors;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  EXPECT_EQ(descriptors, 2u) << "the read half and the write half";
}

TEST_F(SerialLinkTest, NotConnectedErrors) {
  auto sent = run(serial.send_line("Q"));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(json::to_text(to_json(wire(sent.error()))),
            R"({"code":"not_connected","message":"not connected"})");
  auto closed = run(serial.disconnect());
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(wire(closed.error()).code, "not_connected");
}

TEST_F(SerialLinkTest, UnplugDropsTheUnfinishedLineAndDisconnectsOnce) {
  Pty pty;
  connect(pty);
  pty.write("DONE\rhalf a li");
  wait_for_line("DONE");
  pty.unplug();
  auto events = wait_for(
      [](const auto& e) { return !e.empty() && e.back().name == "serial://disconnected"; });
  std::this_thread::sleep_for(50ms);
  events = app.events();
  EXPECT_EQ(count(events, "serial://disconnected"), 1u);
  EXPECT_EQ(events.back(), (RecordedEvent{"serial://disconnected", pty.device()}));
  EXPECT_EQ(count(events, "serial://line"), 1u) << "the unfinished line is never reported";
  EXPECT_EQ(run(serial.connected_port()), std::nullopt);
}

TEST_F(SerialLinkTest, DisconnectEndsTheReaderOnceAndFreesThePort) {
  Pty pty;
  connect(pty);
  ASSERT_TRUE(run(serial.disconnect()).has_value());
  // The port is closed by the time disconnect returns.
  EXPECT_TRUE(open_serial_device(pty.device(), kLinkSettings).has_value());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(app.events(), (std::vector<RecordedEvent>{{"serial://disconnected", pty.device()}}));
  EXPECT_EQ(run(serial.connected_port()), std::nullopt);
}

TEST_F(SerialLinkTest, ReconnectRightAfterDisconnectKeepsTheNewConnection) {
  Pty pty;
  connect(pty);
  ASSERT_TRUE(run(serial.disconnect()).has_value());
  connect(pty);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count(app.events(), "serial://disconnected"), 1u);
  EXPECT_EQ(run(serial.connected_port()), pty.device());
  pty.write("again\r");
  wait_for_line("again");
}

TEST_F(SerialLinkTest, DisconnectWhileLinesPourInAlwaysEnds) {
  // The stop can arrive just as a read completes; it must not be lost.
  Pty pty;
  std::string burst;
  for (int i = 0; i < 300; ++i) burst += "ZLINE\r";  // below the pty's buffer size
  for (int round = 0; round < 40; ++round) {
    connect(pty);
    pty.write(burst);
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 7)));
    auto closed = start(serial.disconnect());
    ASSERT_EQ(closed.wait_for(2s), std::future_status::ready)
        << "disconnect hung in round " << round;
    pty.drain(5ms);
  }
}

TEST_F(SerialLinkTest, AStopSignalledWithNoReadPendingIsNotLost) {
  StopSignal stop(runtime.executor());
  stop.signal();
  stop.signal();  // a second signal while one is pending changes nothing
  run([](StopSignal& s) -> Task<bool> {
    co_await s.wait();
    co_return true;
  }(stop));
  EXPECT_FALSE(stop.take_pending());
}

}  // namespace
}  // namespace orlan
