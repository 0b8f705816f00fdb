// orlan-sim as the tool meets it: a program that prints a device, over whose
// pseudo-terminal the tool talks, with its link, log, control FIFO and faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_process.hpp"
#include "sim/unique_fd.hpp"

namespace orlan::sim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Each test declares this before the simulator, so the process goes first at the end of the scope
// and the directory holding its log and FIFO goes last.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orlan-sim-test-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so the path is taken from the
    // string only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// The tool's side of the line: the device opened raw, as a serial port would be.
class Port {
 public:
  explicit Port(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    // A constructor cannot use ASSERT_*, so a failed open is thrown and ends the test that way.
    if (!fd_) throw std::runtime_error("cannot open " + path);
    // Raw mode turns off echo and the mapping of CR to newline. The readers below look for CR, so
    // they would miss the line ends without it.
    termios tio{};
    ::tcgetattr(fd_.get(), &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_.get(), TCSANOW, &tio);
  }

  int fd() const { return fd_.get(); }
  // A failed ASSERT_EQ leaves only this method; the calling test is marked as failed but runs on.
  void write(std::string_view bytes) {
    ASSERT_EQ(::write(fd_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `want` bytes arrived, the line ends or the time is up.
  std::string read(std::size_t want, milliseconds timeout = 2s) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < want && !closed_) {
      // Rounding up gives poll 1 ms when 0.3 ms is left; rounding down would give 0 and end the
      // read early.
      const auto left =
          std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_.get(), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[512];
      // Never takes more than is still wanted, so later bytes wait in the terminal for the next
      // read.
      const ssize_t n = ::read(fd_.get(), buf, std::min(sizeof buf, want - out.size()));
      if (n <= 0) {
        // Stays set for good: every later read returns at once with nothing, and a test needs a
        // new Port after a replug.
        closed_ = true;  // end of file or EIO: the other side has gone
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Reads byte by byte so that nothing after `end` is swallowed. All the reads share one deadline,
  // and on a timeout the caller gets what came so far, which shows in the failed comparison.
  std::string read_until(std::string_view end, milliseconds timeout = 2s) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!out.ends_with(end) && !closed_ && std::chrono::steady_clock::now() < deadline) {
      out += read(1, std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now()));
    }
    return out;
  }
  // Reads until `count` lines (CR-terminated) arrived or the time is up.
  std::string read_lines(std::size_t count, milliseconds timeout = 2s) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::count(out.begin(), out.end(), '\r') < static_cast<std::ptrdiff_t>(count) &&
           !closed_ && std::chrono::steady_clock::now() < deadline) {
      out += read(1, std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now()));
    }
    return out;
  }
  // Everything that comes within `window`.
  std::string drain(milliseconds window) { return read(1 << 20, window); }
  bool closed() const { return closed_; }

 private:
  UniqueFd fd_;
  bool closed_ = false;
};

// A file that cannot be opened reads as an empty string, so log_has can poll before the log
// exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until the log holds `line` as a whole line.
bool log_has(const std::string& log, std::string_view line, milliseconds timeout = 2s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The newlines on both sides make "rx I" miss a line such as "rx Ix", and a line still being
  // written does not count. The newline put before the log lets its first line match too.
  const std::string needle = "\n" + std::string(line) + "\n";
  // Looks at least once, even with a timeout of zero.
  do {
    if (("\n" + read_file(log)).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void control(const std::string& fifo, std::string_view command) {
  // Opening a FIFO for writing blocks until a reader has it open. The temporary stream is flushed
  // and closed at the end of the statement, so the command is handed over before the function
  // returns.
  std::ofstream(fifo) << command << "\n";
}

bool wait_gone(const std::string& path, milliseconds timeout = 2s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // symlink_status does not follow the link, so a link whose device has vanished still counts as
  // present.
  while (fs::symlink_status(path).type() != fs::file_type::not_found) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

SimProcess start(std::vector<std::string> args) {
  // Short times keep the tests quick. A test's own arguments come after these, so an option given
  // again, such as --boot-window-ms 400, relies on the later value winning.
  std::vector<std::string> all{"--tick-ms", "0", "--boot-window-ms", "100", "--reboot-ms", "30"};
  all.insert(all.end(), args.begin(), args.end());
  auto sim = SimProcess::start(ORLAN_SIM_PATH, all);
  if (!sim) throw std::runtime_error(sim.error());
  return std::move(*sim);
}

constexpr std::size_t kReportLines = 15;

// Counts CRs, so a last line that was cut off is left out.
std::size_t count_lines(std::string_view s) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\r'));
}

TEST(SimProgram, ServesTheModuleOnALinkedDeviceAndCleansUpOnTerm) {
  TempDir dir;
  const std::string link = dir / "ttySIM";
  const std::string log = dir / "log";
  const std::string fifo = dir / "control";
  fs::create_symlink("/dev/null", link);  // a stale link from an earlier run is replaced
  SimProcess sim = start({"--link", link, "--log", log, "--control", fifo, "--serial-record-ends",
                          "40,154", "--name", "Pump 2"});

  EXPECT_TRUE(sim.device().starts_with("/dev/pts/")) << sim.device();
  EXPECT_EQ(fs::read_symlink(link), sim.device());
  EXPECT_TRUE(fs::is_fifo(fifo));

  Port port(link);
  port.write("Q\r");
  const std::string set = port.read_lines(kReportLines);
  EXPECT_EQ(count_lines(set), kReportLines) << set;
  EXPECT_TRUE(set.starts_with("UAR8IO\rV2.14\rSBHFGDEBC@A@@@@IJ\rNPump 2\r")) << set;
  EXPECT_NE(set.find("\rZ2@D@C@E@@@B@A@@@@\rZ3"), std::string::npos) << set;

  // Three commands go out in one write. The echo of the last one marks the end, so everything
  // answered before it is in the string compared.
  port.write("nKessel\rdCB@A\r>\r");
  EXPECT_EQ(port.read_until(">\r"), "NKessel\rDCB@A\r>\r");
  // The log is written apart from the line, so wait for its last entry before comparing the whole
  // file.
  EXPECT_TRUE(log_has(log, "rx >"));
  EXPECT_EQ(read_file(log), "open\nrx Q\nrx nKessel\nrx dCB@A\nrx >\n");

  EXPECT_EQ(sim.stop(), 0);
  // With no time allowed this is a single look: the link and the FIFO must be gone by the time
  // stop returns.
  EXPECT_TRUE(wait_gone(link, 0ms));
  EXPECT_TRUE(wait_gone(fifo, 0ms));
}

TEST(SimProgram, ControlStoresAChannelWithoutAWordOnTheLine) {
  TempDir dir;
  const std::string log = dir / "log";
  const std::string fifo = dir / "control";
  SimProcess sim = start({"--log", log, "--control", fifo});
  Port port(sim.device());
  control(fifo, "store z6@B@B@B@A@@@@@@@@");
  // Refused, and nothing changes: a channel beyond 7, a short record, a
  // function the module does not know.
  for (const char* refused :
       {"store z8@B@B@B@A@@@@@@@@", "store z6@B@B", "store z6@J@B@B@A@@@@@@@@"}) {
    control(fifo, refused);
  }
  // Commands are taken in order, so this text marks the end of the earlier ones. Had any of them
  // caused a report, it would stand before "done" and the comparison would fail.
  control(fifo, "say done");
  EXPECT_EQ(port.read_until("done\r"), "done\r") << "no report of the stored channel";
  port.write("Q\r");
  const std::string set = port.read_lines(kReportLines);
  // Two of the refused commands also named channel 6, so this shows that the first record survived
  // them.
  EXPECT_NE(set.find("\rZ6@B@B@B@A@@@@@@@@\r"), std::string::npos) << set;
}

TEST(SimProgram, ControlMakesTheModuleIgnoreTheReset) {
  TempDir dir;
  const std::string fifo = dir / "control";
  SimProcess sim = start({"--log", dir / "log", "--control", fifo});
  Port port(sim.device());
  control(fifo, "ignore-reset on");
  control(fifo, "say ready");  // the FIFO and the port race: this orders them
  EXPECT_EQ(port.read_until("ready\r"), "ready\r");
  port.write("X\r>\r");
  // Still running: the ping is answered at once and no report set follows.
  EXPECT_EQ(port.read_until(">\r"), ">\r");
  // Far longer than the 100 ms boot window and 30 ms reboot set by start(), so a delayed restart
  // would show up here.
  EXPECT_EQ(port.drain(2500ms), "");
  EXPECT_TRUE(log_has(dir / "log", "reset-ignored"));
}

TEST(SimProgram, RebootsSilentlyAndAnnouncesItself) {
  TempDir dir;
  SimProcess sim = start({"--log", dir / "log"});
  Port port(sim.device());
  port.write("X\r");
  // Stays inside the 130 ms that boot window and reboot take together, so silence is expected.
  EXPECT_EQ(port.drain(100ms), "");
  const std::string set = port.read_lines(kReportLines, 1s);
  EXPECT_EQ(count_lines(set), kReportLines) << set;
  EXPECT_TRUE(log_has(dir / "log", "announce"));
}

TEST(SimProgram, BootloaderTakesRecordsWithScriptedAnswers) {
  TempDir dir;
  const std::string records = dir / "records";
  // The window is 400 ms here because the test sleeps 200 ms before its probe; the usual 100 ms
  // would have passed by then.
  SimProcess sim = start({"--boot-window-ms", "400", "--record-file", records, "--log", dir / "log",
                          "--boot-reply-on", "2=0x15", "--boot-silent-on", "3"});
  Port port(sim.device());
  port.write("X\r");
  std::this_thread::sleep_for(200ms);  // as the flasher does before its first probe
  port.write("\xEA");
  EXPECT_EQ(port.read(1), "\xEB");

  // Each record ends in a checksum that brings its byte sum to a multiple of 256: 04+01+02+03+04
  // is 0E, and F2 makes it 100 hex.
  const std::vector<std::string> lines{":020000040000FA", ":0400000001020304F2", ":00000001FF"};
  std::string answers;
  for (const std::string& line : lines) {
    port.write("\xE3" + line + "\r");
    answers += port.read(1, 150ms);
  }
  // Record 1 gets the normal E0, record 2 the scripted 15, and record 3 nothing, so its read runs
  // out after 150 ms and adds no byte.
  EXPECT_EQ(answers, "\xE0\x15");
  port.write("X\r");
  EXPECT_TRUE(log_has(dir / "log", "boot-exit"));
  // All three records are kept, whatever the answer was, each ended by a newline in place of the
  // CR.
  EXPECT_EQ(read_file(records), ":020000040000FA\n:0400000001020304F2\n:00000001FF\n");
  EXPECT_TRUE(log_has(dir / "log", "boot-rx :0400000001020304F2"));
  EXPECT_EQ(count_lines(port.read_lines(kReportLines, 3s)), kReportLines);
}

TEST(SimProgram, NeverAnsweringBootloaderLeavesProbesUnanswered) {
  SimProcess sim = start({"--boot-never-answer"});
  Port port(sim.device());
  port.write("X\r");
  port.write("\xEA");
  // 80 ms lies within the 100 ms boot window, so no report set can mix with the missing answer.
  EXPECT_EQ(port.drain(80ms), "");
  EXPECT_EQ(count_lines(port.read_lines(kReportLines, 1s)), kReportLines);
}

TEST(SimProgram, UnplugEndsTheToolsReadsAndReplugBringsANewDevice) {
  TempDir dir;
  const std::string link = dir / "ttySIM";
  const std::string fifo = dir / "control";
  SimProcess sim = start({"--link", link, "--control", fifo, "--unplug-after-ms", "150"});
  const std::string first = sim.device();
  Port port(link);
  EXPECT_EQ(port.read(1, 2s), "");
  // Tells a hang-up from a mere timeout, since read returns an empty string for both.
  EXPECT_TRUE(port.closed());
  EXPECT_TRUE(wait_gone(link));

  control(fifo, "replug");
  // The new device name arrives as a further line of the program's output.
  const auto second = sim.read_line(2s);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->starts_with("/dev/pts/"));
  EXPECT_EQ(fs::read_symlink(link), *second);
  Port again(link);
  again.write(">\r");
  EXPECT_EQ(again.read(2), ">\r");

  control(fifo, "unplug");
  EXPECT_EQ(again.read(1, 2s), "");
  EXPECT_TRUE(again.closed());
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProgram, EachOpenFindsAFreshPort) {
  TempDir dir;
  const std::string log = dir / "log";
  const std::string fifo = dir / "control";
  SimProcess sim = start({"--log", log, "--control", fifo});
  {
    Port first(sim.device());
    // Exclusive mode belongs to the terminal, not to this descriptor, so it could outlast the
    // close.
    ASSERT_EQ(::ioctl(first.fd(), TIOCEXCL), 0);
    first.write("I\r");  // the answer is never read
    ASSERT_TRUE(log_has(log, "rx I"));
  }
  // Wait until the simulator has noticed the close, so that the next text is really said to a port
  // nobody has open.
  ASSERT_TRUE(log_has(log, "close"));
  control(fifo, "say nobody hears this");
  ASSERT_TRUE(log_has(log, "control say nobody hears this"));

  Port second(sim.device());
  // Starts at -1 so that a call that stores nothing cannot pass for "not exclusive".
  int exclusive = -1;
  ASSERT_EQ(::ioctl(second.fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  second.write(">\r");
  EXPECT_EQ(second.read_until(">\r"), ">\r");
}

TEST(SimProgram, ControlFifoSpeaksAndSetsInputs) {
  TempDir dir;
  const std::string fifo = dir / "control";
  SimProcess sim = start({"--control", fifo, "--tick-ms", "20"});
  Port port(sim.device());
  port.drain(50ms);  // ticking reports
  control(fifo, "inputs 0x81\nsay hello");
  std::string got = port.read_until("hello\r", 1s);
  // The inputs, then the outputs (whatever the blink phase), then the text.
  ASSERT_GE(got.size(), 14u) << got;
  const std::string tail = got.substr(got.size() - 14);
  EXPECT_TRUE(tail.starts_with("IHA\rO") && tail.ends_with("\rhello\r")) << got;
  // 100 ms spans five ticks of 20 ms, so a running pattern would have reported.
  EXPECT_EQ(port.drain(100ms), "");  // fixed inputs: the pattern has stopped
}

TEST(SimProgram, BadCommandLineExitsWithUsageError) {
  // Calls SimProcess directly, since the start() helper would turn the expected error into an
  // exception.
  auto sim = SimProcess::start(ORLAN_SIM_PATH, {"--model", "X"}, 2s);
  ASSERT_FALSE(sim);
  EXPECT_NE(sim.error().find("exit status 2"), std::string::npos) << sim.error();
}

}  // namespace
}  // namespace orlan::sim
