#include "core/link/serial_link.hpp"

#include <fcntl.h>
#include <termios.h>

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
// The hook can run on a runtime thread while the test thread clears or reads the list, so each
// access takes this lock.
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

  // The list is global and outlives the fixture, so lines from an earlier test have to be dropped
  // here.
  void SetUp() override {
    std::lock_guard lock(g_hooked_mutex);
    g_hooked.clear();
  }

  // Searches everything recorded since the last clear, so a line that came earlier matches at
  // once. Clear the app before waiting for the same text again.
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

  // Connects to a device that does no flow control of its own, so that
  // only the link's own handling can hold its output.
  void connect_plain(Pty& pty) {
    connect(pty);
    pty.ignore_flow_control();
  }

  // The module stops the computer's output (XOFF) or lets it go on (XON);
  // `flow` is sent as it stands, followed by a line whose arrival shows that
  // the reader has seen it.
  void hold(Pty& pty, std::string_view flow = "\x13") { flow_then_mark(pty, flow); }
  void release(Pty& pty) { flow_then_mark(pty, "\x11"); }
  void flow_then_mark(Pty& pty, std::string_view flow) {
    const std::string mark = "MARK" + std::to_string(++marks_);
    pty.write(std::string(flow) + mark + "\r");
    wait_for_line(mark);
  }

  std::atomic<long> write_limit_ms{0};
  std::atomic<long> limit_passes_after{500};

 private:
  int marks_ = 0;
};

// The 5 s in the text is the limit that was asked for, not the 500 ms that pass in these tests.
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
      {{"L1\r\n"}, {"L1"}},
      {{"A\rB\r"}, {"A", "B"}},
      {{"AB", "C\r"}, {"ABC"}},
      {{"\r\r\n\r"}, {}},
      {{"A\nB\n\r"}, {"AB"}},
      {{"\xE4\r"}, {"\xC3\xA4"}},  // byte 0xE4 is U+00E4
      {{"N Lab 1 \r"}, {"N Lab 1 "}},
      // The module's flow control inside a report is no part of it.
      {{"Z2@D\x13@C", "@E\x11@@\r"}, {"Z2@D@C@E@@"}},
      {{"\x13\r\x11\r"}, {}},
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
  EXPECT_EQ(std::ranges::count(g_hooked, "Z2@D@C@E@@"), 1) << "flow control taken out there too";
}

// What the module sees of the port: 9600 8N1, and no flow control in the
// driver (the link does its own).
TEST_F(SerialLinkTest, TheModuleSeesPlain9600EightNOneWithoutDriverFlowControl) {
  Pty pty;
  connect(pty);
  const termios tio = pty.settings();
  EXPECT_EQ(::cfgetospeed(&tio), B9600);
  EXPECT_EQ(::cfgetispeed(&tio), B9600);
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u);
}

// The second device is free, so the refusal comes from the link's own state. The error names the
// port already held, not the one asked for, and the first connection stays as it was.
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
  // The message repeats the detail value, so the two cannot drift apart.
  EXPECT_EQ(w.message, "could not open /dev/does-not-exist: " + w.values.at("detail"));
  EXPECT_NE(w.values.at("detail").find("No such file"), std::string::npos);
  EXPECT_EQ(run(serial.connected_port()), std::nullopt);
}

TEST_F(SerialLinkTest, APortHeldElsewhereCannotBeOpened) {
  Pty pty;
  // Has to stay in scope for the whole test: the device is held exclusively while this handle
  // lives, even against the same process.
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
  // Ten bytes are exactly the two lines: "Q" and its return make 2, "nPump 2" and its return make
  // 8. An added line feed would shift the text and fail the comparison.
  EXPECT_EQ(pty.read(10), "Q\rnPump 2\r");
}

TEST_F(SerialLinkTest, APortGivenByItsStableLinkIsConnectedUnderThatName) {
  // As /dev/serial/by-id/… points at /dev/ttyUSB0.
  Pty pty;
  test::TempDir dir;
  const auto link = dir.path() / "usb-FTDI_FT232R_USB_UART_A10K3ZQ9-if00-port0";
  std::filesystem::create_symlink(pty.device(), link);
  ASSERT_TRUE(run(serial.connect(app, link.string())).has_value());
  // The port keeps the name it was given, not the device the link resolves to, while the bytes
  // still reach that device.
  EXPECT_EQ(run(serial.connected_port()), link.string());
  ASSERT_TRUE(run(serial.send_line("Q")).has_value());
  EXPECT_EQ(pty.read(2), "Q\r");
}

TEST_F(SerialLinkTest, ALineTheModuleHoldsBackFailsAfterTheLimitAndTheLinkStaysUsable) {
  Pty pty;
  connect_plain(pty);
  hold(pty);
  auto held = run_within(serial.send_line("nPump 2"), 3s);
  ASSERT_TRUE(held.has_value());
  ASSERT_FALSE(held->has_value());
  EXPECT_EQ(to_json(wire(held->error())), kHeldByXoffError);
  EXPECT_EQ(write_limit_ms.load(), 5000);
  EXPECT_EQ(run(serial.connected_port()), pty.device()) << "the link stays up";
  EXPECT_EQ(pty.drain(50ms), "") << "nothing of the held line went out";

  // Once the module lets go, the next line goes out whole and alone.
  release(pty);
  auto sent = run_within(serial.send_line("Q"), 3s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(sent->has_value());
  EXPECT_EQ(pty.drain(100ms), "Q\r");
  pty.write("ALIVE\r");
  wait_for_line("ALIVE");
}

TEST_F(SerialLinkTest, ALineSentWhileTheModuleHoldsGoesOutWholeAtItsXon) {
  limit_passes_after = 60'000;
  Pty pty;
  connect_plain(pty);
  hold(pty, "\x11\x13");  // of the two in one read, the later one counts
  auto writing = start(serial.send_line("nPump 2"));
  EXPECT_EQ(pty.drain(200ms), "") << "no byte goes out while the module holds the line";
  EXPECT_EQ(writing.wait_for(0ms), std::future_status::timeout);

  release(pty);
  EXPECT_EQ(pty.read(8), "nPump 2\r");
  ASSERT_EQ(writing.wait_for(1s), std::future_status::ready);
  EXPECT_TRUE(writing.get().has_value());
}

// An XOFF that comes while a line is going out stops it after the byte on
// its way; the rest follows the XON, and the module gets the line once, whole.
TEST_F(SerialLinkTest, AnXoffInTheMiddleOfALineStopsItUntilTheXon) {
  limit_passes_after = 60'000;
  Pty pty;
  connect_plain(pty);
  const std::string line = "n" + std::string(400, 'a');  // about 0.4 s on the line
  auto writing = start(serial.send_line(line));
  std::string arrived = pty.read(20);
  ASSERT_EQ(arrived.size(), 20u);
  hold(pty);
  arrived += pty.drain(20ms);  // the byte that may have been on its way
  EXPECT_LT(arrived.size(), line.size()) << "the whole line went out before the XOFF was read";
  EXPECT_EQ(pty.drain(200ms), "") << "output went on after the XOFF";

  release(pty);
  arrived += pty.read(line.size() + 1 - arrived.size(), 5s);
  EXPECT_EQ(arrived, line + "\r");
  ASSERT_EQ(writing.wait_for(1s), std::future_status::ready);
  EXPECT_TRUE(writing.get().has_value());
  EXPECT_EQ(pty.drain(50ms), "");
}

// The module never sends its XON: neither the disconnect nor the next
// connection may hang on the stopped output.
TEST_F(SerialLinkTest, OutputStoppedByTheModuleDoesNotOutliveTheConnection) {
  Pty pty;
  connect_plain(pty);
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
  connect_plain(pty);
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
  // Every entry here is a link from a descriptor number to what it has open. The close-on-exec
  // flag belongs to a single descriptor and not to the open device, so each one is checked by
  // itself.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The error code keeps an entry that cannot be read from throwing; such an entry is skipped.
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target != pty.device()) continue;
    ++descriptors;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  EXPECT_EQ(descriptors, 2u) << "the read half and the write half";
}

// An error without values leaves the "values" key out of the JSON. Disconnecting with nothing
// connected is an error as well, not a silent success.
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
  // A disconnect that was asked for is reported just like an unplugged adapter: one event that
  // carries the port.
  EXPECT_EQ(app.events(), (std::vector<RecordedEvent>{{"serial://disconnected", pty.device()}}));
  EXPECT_EQ(run(serial.connected_port()), std::nullopt);
}

// The first connection's reader may finish only after the second connection is up. Its end must
// neither clear the new port nor report another disconnect, and the last line shows that the new
// reader is at work.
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

// The signal comes before anyone waits, and wait must still return. Two signals count as one, and
// wait uses it up: afterwards nothing is pending that could stop a later reader by mistake.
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
