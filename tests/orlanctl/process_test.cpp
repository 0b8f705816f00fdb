// The orlanctl program itself: exit statuses and Ctrl+C.
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "child_process.hpp"
#include "core/configs/stored_config.hpp"
#include "cli_fixture.hpp"

namespace orlan::cli::test {
namespace {

// The argument list is taken by value because the program path is inserted in front of it, as
// argv[0]. An empty list thus becomes a command line with the program alone, which the "no verb
// given" case relies on.
std::vector<std::string> orlanctl(std::vector<std::string> args) {
  args.insert(args.begin(), ORLANCTL_PATH);
  return args;
}

// The expected texts are compared as prefixes, so a case pins the start of a message without
// repeating the help that follows it. An empty prefix matches whatever was printed: the case for
// --version therefore checks its status and stdout, but says nothing about stderr.
TEST_F(CliTest, ExitStatusOfTheProgram) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err_starts;
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, "orlanctl 1.0.0\n", ""},
      {{"--help"}, 0, "Usage: orlanctl ", ""},
      {{"flash", "--help"}, 0, "Usage: orlanctl flash ", ""},
      {{}, 2, "", "orlanctl: no verb given\nTry 'orlanctl --help'.\n"},
      {{"invoke", "reboot"}, 2, "", "orlanctl: unknown command 'reboot'"},
      {{"configs", "show", "nothing"}, 1, "", "orlanctl: config \"nothing\" not found"},
      {{"invoke", "list_configs"}, 0, "[]\n", ""},
  };
  for (const auto& c : cases) {
    ChildProcess child(orlanctl(c.args));
    EXPECT_EQ(child.wait(), c.status) << c.err_starts;
    EXPECT_TRUE(child.out().starts_with(c.out_starts)) << child.out();
    EXPECT_TRUE(child.err().starts_with(c.err_starts)) << child.err();
  }
}

// Two imports started together under one name: one stores it, the other
// says the name is taken, and the store holds the one file, never a file
// both claim to have saved.
TEST_F(CliTest, ConcurrentImportsUnderOneNameNeverBothClaimIt) {
  const auto source = files / "imp.json";
  StoredConfig config;
  config.module_name = "Imported";
  write_file(source, to_file_text(config).value());
  // Which import wins depends on timing, so the race is run many times. Each round takes a name of
  // its own (imp0, imp1 and so on), or the file left by one round would make both imports of the
  // next one clash.
  constexpr int kRounds = 40;
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "imp" + std::to_string(round);
    ChildProcess a(orlanctl({"configs", "import", source.string(), "--save", name}));
    // Both programs are started before either is waited for. Waiting for the first one here would
    // run them one after the other, and the race would be gone.
    ChildProcess b(orlanctl({"configs", "import", source.string(), "--save", name}));
    const int status_a = a.wait();
    const int status_b = b.wait();
    const std::string saved = fmt::format("saved as \"{}\"\n", name);
    // Each comparison gives 0 or 1, so the sum counts the programs that claim the save. Two claims
    // give 2 and fail the round just as no claim does.
    const int saves = (a.err() == saved) + (b.err() == saved);
    const int clashes = (a.err().find("already exists") != std::string::npos) +
                        (b.err().find("already exists") != std::string::npos);
    // Success is 0 and kExitFailed is 1, so the sum equals kExitFailed when one program succeeded
    // and the other failed.
    if (saves != 1 || clashes != 1 || status_a + status_b != kExitFailed) {
      ++failures;
      ADD_FAILURE() << "round " << round << ": " << a.err() << " / " << b.err();
    }
  }
  std::size_t stored = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(home / "net.orlan.config" / "configs")) {
    stored += entry.path().extension() == ".json";
  }
  EXPECT_EQ(stored, static_cast<std::size_t>(kRounds));
  RecordProperty("rounds", kRounds);
  RecordProperty("failures", failures);
}

// Here the signal goes to a real process, so the program's own SIGINT handling is tested as well.
// The simulated bootloader stays silent, which keeps the flash searching until the signal arrives.
TEST_F(CliTest, CtrlCDuringABootloaderProbeCancelsTheFlash) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--boot-never-answer", "--log", log.string()});
  const auto hex = files / "fw.hex";
  // One data record with the bytes 01 02 03 04, then the end record. Its checksum brings the byte
  // sum to zero: 04 + 01 + 02 + 03 + 04 is 0E, and 0E + F2 is 100.
  write_file(hex, ":0400000001020304F2\n:00000001FF\n");

  ChildProcess child(orlanctl({"flash", "--port", sim.device(), "--yes", hex.string()}));
  wait_until([&] { return read_file(log).find("boot-probe") != std::string::npos; },
             "a bootloader probe");
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(), kExitFailed);
  EXPECT_TRUE(child.err().ends_with("orlanctl: cancelled by user [flash_cancelled]\n"))
      << child.err();
}

TEST_F(CliTest, CtrlCEndsTheMonitorCleanly) {
  auto sim = start_sim({"--tick-ms", "0"});
  ChildProcess child(orlanctl({"monitor", "--port", sim.device()}));
  // An outputs line shows that the monitor is connected and running. A signal sent before that
  // could reach the program while it is still starting.
  wait_until([&] { return child.out().find("outputs  ") != std::string::npos; }, "the outputs");
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(), kExitOk) << child.err();
}

TEST_F(CliTest, AStderrThatNobodyReadsHoldsUpNeitherTheReaderNorTheDisconnect) {
  auto sim = start_sim({"--tick-ms", "0"});
  // --events puts every event on stderr, from the link's reader.
  ChildProcess child(orlanctl({"read", "--port", sim.device(), "--events"}), {.stderr_full = true});
  // The document comes after the disconnect.
  wait_until([&] { return child.out().ends_with("}\n"); }, "the module's document");
  EXPECT_TRUE(json::parse(child.out()).has_value()) << child.out();
  // The child is still alive here, held up on its stderr. A second read of the same port can
  // succeed only if the child has already let the port go.
  const Outcome again = run({"read", "--port", sim.device()});
  EXPECT_EQ(again.status, kExitOk) << "the port was let go: " << again.err;

  // Draining stderr comes before the wait: the child still has events to write, and it cannot end
  // until there is room for them.
  child.read_err();
  EXPECT_EQ(child.wait(), kExitOk);
  EXPECT_TRUE(
      child.err().ends_with(fmt::format(R"({{"event":"serial://disconnected","payload":"{}"}})"
                                        "\n",
                                        sim.device())))
      << "every event is written once stderr takes it:\n"
      << child.err();
}

TEST_F(CliTest, PortWatchPrintsTheListAndEndsOnCtrlC) {
  ChildProcess child(orlanctl({"ports", "--watch", "--json"}));
  wait_until([&] { return child.out().ends_with("\n"); }, "the port list");
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(), kExitOk) << child.err();
  EXPECT_EQ(child.err(), "");
  const std::string out = child.out();
  // The count is asserted first because a second list would make the text invalid as one JSON
  // document, and the parse below would then give a less telling failure.
  ASSERT_EQ(std::ranges::count(out, '\n'), 1) << "one JSON array on one line: " << out;
  const auto listed = json::parse(out);
  ASSERT_TRUE(listed.has_value()) << out;
  EXPECT_EQ(*listed, *json::parse(run({"ports", "--json"}).out)) << "what ports --json lists";
}

}  // namespace
}  // namespace orlan::cli::test
