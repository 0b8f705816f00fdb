/*
 * Runs the verbs of the program inside the test process and checks exit status, stdout, stderr,
 * the files left behind and the lines that reached the module. The module is a simulator process
 * with a log, a pseudo-terminal on which the test sends prepared reports, or a small thread that
 * answers like a bootloader or an application. Ctrl+C is a flag handed to the verb, usually set by
 * a second thread once the log or the output shows that the right moment has come. Such helper
 * threads are joined before their results are read. Where a verb must refuse, the log is searched
 * as well, since the error text alone would not prove that nothing was sent.
 */
#include "orlanctl/verbs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <future>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "child_process.hpp"
#include "cli_fixture.hpp"
#include "core/configs/config.hpp"
#include "core/base/unique_fd.hpp"
#include "core/journal/sqlite_journal.hpp"
#include "support/pty.hpp"

namespace orlan::cli::test {
namespace {

using json::Json;
using namespace std::chrono_literals;

// The order of the keys counts in this helper and the next, since a test below compares whole
// documents as text.
Json time_of(int value, const char* base) { return {{"value", value}, {"base", base}}; }

// `inputs` and `negate` are bit masks with bit 0 for I0: inputs 3 means I0 and I1, negate 128
// means that I7 is inverted.
Json channel(const char* func, int inputs, Json t1, Json t2, int negate) {
  return {{"func", func}, {"inputs", inputs}, {"t1", t1}, {"t2", t2}, {"negate", negate}};
}

// ---- read, against reports played by the test ---------------------------------

class ReadTest : public CliTest {
 protected:
  // Keeps the device open on our side too, so the master does not see a hang-up
  // before the verb has opened it.
  void SetUp() override {
    CliTest::SetUp();
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // program. The descriptor is only held and not read from, so it takes nothing away from the
    // verb.
    holder_ = UniqueFd(::open(pty.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(holder_);
  }

  // Answers the requests of `read` with `reports`, then plays dead.
  std::future<std::string> module_answering(std::string reports) {
    // The reports are copied into the task, because it runs on after this function has returned.
    // The future hands back what the verb asked, so a test can check the requests as well as the
    // answers.
    return std::async(std::launch::async, [this, reports] {
      std::string asked = pty.read(6, 3s);
      pty.write(reports);
      return asked;
    });
  }

  orlan::test::Pty pty;

 private:
  // Declared after the pseudo-terminal, so it is closed first when the fixture goes away.
  UniqueFd holder_;
};

TEST_F(ReadTest, PrintsTheModuleAsOneDocument) {
  // Numbers come as pairs of characters, each '@' plus four bits: "AB" is 0x12. The serial number
  // is sent last byte first: FG DE BC @A @@ @@ are 103, 69, 35, 1, 0, 0, and the document below
  // has them the other way round.
  std::string reports = "UAR8IO\rV2.14\rSBHFGDEBC@A@@@@IJ\rNPump 2\r";
  for (int i = 0; i < 8; ++i) {
    // Channel 2 alone is not idle, so a channel stored under the wrong number would show. Its line
    // carries inputs 3 (@C), t1 of 5 ms (@E@@) and t2 of 2 s (@B@A).
    reports += i == 2 ? "Z2@D@C@E@@@B@A@@@@\r" : fmt::format("Z{}@@@@@@@@@@@@@@@@\r", i);
  }
  // The watchdog line holds the timeout and then the outputs: CB is 0x32, so 50 tenths of a
  // second, and @A is output mask 1. The inputs AB are 18 and the outputs @E are 5, as expected
  // below.
  reports += "DCB@A\rIAB\rO@E\r";
  auto module = module_answering(reports);

  const Outcome outcome = run({"read", "--port", pty.device()});
  // Taking the result also waits for the answering thread. It is done before the status is looked
  // at, so a wrong request is reported even when the verb failed.
  EXPECT_EQ(module.get(), "Q\rI\rO\r") << "asks for the settings, inputs and outputs";
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;

  const Json idle = channel("null", 0, time_of(0, "ms"), time_of(0, "ms"), 0);
  Json channels = Json::array({idle, idle, idle, idle, idle, idle, idle, idle});
  channels[2] = channel("blink", 3, time_of(5, "ms"), time_of(2, "s"), 0);
  const Json expected = {
      {"version", 1},
      {"module_name", "Pump 2"},
      {"channels", channels},
      {"watchdog", {{"timeout_tenths", 50}, {"outputs", 1}}},
      {"module",
       {{"model", "R8IO"},
        {"suffix", "A"},
        {"connector", "8"},
        {"firmware", "2.14"},
        {"serial", {0, 0, 1, 35, 69, 103}}}},
      {"inputs", 18},
      {"outputs", 5},
  };
  // Comparing the texts instead of the JSON values makes the order of the keys part of the check.
  EXPECT_EQ(json::to_text(parsed(outcome.out)), json::to_text(expected)) << "keys in this order";
  // The document has more keys than a stored configuration ("module", "inputs", "outputs"), and
  // the parser has to accept it in spite of them.
  EXPECT_TRUE(parse_stored_config(outcome.out).has_value()) << "usable as a stored configuration";
}

TEST_F(ReadTest, TakesTheAdaptersStableLinkAsThePort) {
  // As udev links an adapter under /dev/serial/by-id.
  const auto link = files / "usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0";
  // The link has a name that looks nothing like a terminal device, so the verb must accept it for
  // what it points to.
  std::filesystem::create_symlink(pty.device(), link);
  std::string reports = "UAR8IO\rV2.14\rSBHFGDEBC@A@@@@IJ\rNPump 2\r";
  for (int i = 0; i < 8; ++i) reports += fmt::format("Z{}@@@@@@@@@@@@@@@@\r", i);
  reports += "DCB@A\rIAB\rO@E\r";
  auto module = module_answering(reports);

  const Outcome outcome = run({"read", "--port", link.string()});
  EXPECT_EQ(module.get(), "Q\rI\rO\r");
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_EQ(parsed(outcome.out)["module_name"], "Pump 2");
}

TEST_F(ReadTest, NamesWhatIsMissingWhenTheTimeIsUp) {
  // The empty name is a complete answer: "name" is not among the missing parts in the message
  // below, although the N line carries no text.
  std::string reports = "UAR8IO\rV2.14\rN\r";
  for (int i = 0; i < 8; ++i) {
    if (i != 3) reports += fmt::format("Z{}@@@@@@@@@@@@@@@@\r", i);
  }
  // The watchdog line ends after the timeout, without outputs, and still counts as received. There
  // is no O line at all, which is why "outputs" is reported missing.
  reports += "DCB\rS@@\rIAB\r";  // "S@@" does not parse: the serial stays missing
  auto module = module_answering(reports);

  const Outcome outcome = run({"read", "--port", pty.device(), "--timeout", "0.4"});
  // The requests do not matter here. The call only waits until the thread is done with the
  // pseudo-terminal.
  module.get();
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, fmt::format("orlanctl: no complete answer from the module on {} within "
                                     "0.4 s; missing: serial, channel 3, outputs\n",
                                     pty.device()));
}

// ---- write and read, against the simulator --------------------------------------

TEST_F(CliTest, WriteThenReadGivesTheFilesSettings) {
  const auto log = files / "sim.log";
  // The short boot window and restart keep the test quick, because `write` waits for the module to
  // come back before it checks the result.
  auto sim = start_sim(
      {"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "100", "--log", log.string()});
  const Outcome before = run({"read", "--port", sim.device()});
  ASSERT_EQ(before.status, kExitOk) << before.err;

  // The document of `read` is itself a stored configuration file.
  Json wanted = parsed(before.out);
  wanted["module_name"] = "Line 3";
  // 12 tenths are the "1.2 s" in the output, and 0x81 has bits 0 and 7 set, which is shown as "O0,
  // O7".
  wanted["watchdog"] = {{"timeout_tenths", 12}, {"outputs", 0x81}};
  // Values at the edge of their ranges: all eight inputs, only the last one negated, and a time of
  // 0 that differs from the module's in its unit alone. That last one still has to be listed as a
  // change, "0 ms → 0 h".
  wanted["channels"][1] = channel("cross", 255, time_of(180, "min"), time_of(0, "h"), 128);
  wanted["channels"][6] = channel("direct", 1, time_of(0, "ms"), time_of(0, "ms"), 0);
  const auto file = files / "wanted.json";
  write_file(file, wanted.dump(2));

  const Outcome written = run({"write", "--port", sim.device(), file.string()});
  ASSERT_EQ(written.status, kExitOk) << written.err;
  EXPECT_EQ(written.out, fmt::format("Changes to the module on {} (module value → value in {}):\n"
                                     "  Name: Bench module → Line 3\n"
                                     "  Output O1 · Function: Turn-on delay → Remote / cross\n"
                                     "  Output O1 · Inputs: I1 → I0, I1, I2, I3, I4, I5, I6, ¬I7\n"
                                     "  Output O1 · Time t1: 3 s → 180 min\n"
                                     "  Output O1 · Time t2: 0 ms → 0 h\n"
                                     "  Output O6 · Function: Off-pulse → Direct\n"
                                     "  Output O6 · Inputs: ¬I6 → I0\n"
                                     "  Output O6 · Time t1: 1 min → 0 ms\n"
                                     "  Timeout: 5 s → 1.2 s\n"
                                     "  Activate outputs: O0 → O0, O7\n"
                                     "Written and verified.\n",
                                     sim.device(), file.string()));
  // The order of writing differs from the order of the list above: the watchdog goes out before
  // the channels, though its changes are shown after them. The restart comes last, followed by the
  // check.
  EXPECT_EQ(written.err,
            "writing the name \"Line 3\"\n"
            "writing the watchdog\n"
            "writing output O1\n"
            "writing output O6\n"
            "rebooting the module\n"
            "the module is back\n"
            "written: name, watchdog, channels 1, 6\n");
  // The lines can be traced back to the file: in "d@LHA", @L is 12 and HA is 0x81. In the line for
  // channel 1, OO is 255 for the inputs, KD is 180 for t1 and the closing H@ is 128 for the
  // negated input.
  EXPECT_EQ(writes_in_log(read_file(log)),
            (std::vector<std::string>{"nLine 3", "d@LHA", "z1@HOOKD@B@@@C@@H@",
                                      "z6@A@A@@@@@@@@@@@@", "X"}))
      << "only what differs is sent";

  const Outcome after = run({"read", "--port", sim.device()});
  ASSERT_EQ(after.status, kExitOk) << after.err;
  const Json read_back = parsed(after.out);
  // The settings alone are compared, since the inputs and outputs in the document are the state at
  // the moment of reading.
  for (const char* key : {"module_name", "channels", "watchdog"}) {
    EXPECT_EQ(read_back[key], wanted[key]) << key;
  }

  // Writing the same file twice must do nothing the second time, not even restart the module. The
  // log still has the five lines of the first run.
  const Outcome again = run({"write", "--port", sim.device(), file.string()});
  EXPECT_EQ(again.status, kExitOk) << again.err;
  EXPECT_EQ(again.out,
            fmt::format("No changes: the module on {} already holds the settings of {}.\n",
                        sim.device(), file.string()));
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(writes_in_log(read_file(log)).size(), 5u) << "nothing more was sent";
}

TEST_F(CliTest, AnInputUnderItsNegationIsAChangeOfItsOwn) {
  // The module's output O6 uses input I6 negated (inputs 64, negate 64); the
  // file keeps the negate bit but drops the input, so the bit no longer acts.
  const auto log = files / "sim.log";
  auto sim = start_sim(
      {"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "100", "--log", log.string()});
  const Outcome before = run({"read", "--port", sim.device()});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  Json wanted = parsed(before.out);
  // The test rests on what the simulator holds at first. These assertions stop it if that should
  // change, so that it does not go on to test something else.
  ASSERT_EQ(wanted["channels"][6]["inputs"], 64);
  ASSERT_EQ(wanted["channels"][6]["negate"], 64);
  // The negate bit stays at 64 while input I6 is no longer used. The output is the same as without
  // the bit, but the stored setting is not, so it has to be reported and sent.
  wanted["channels"][6]["inputs"] = 0;
  const auto file = files / "wanted.json";
  write_file(file, wanted.dump(2));

  const Outcome written = run({"write", "--port", sim.device(), file.string()});
  ASSERT_EQ(written.status, kExitOk) << written.err;
  EXPECT_EQ(written.out, fmt::format("Changes to the module on {} (module value → value in {}):\n"
                                     "  Output O6 · Inputs: ¬I6 → — (¬I6 without effect)\n"
                                     "Written and verified.\n",
                                     sim.device(), file.string()));
  // The line ends in D@, which is 0x40: the negate bit without effect is sent as it stands in the
  // file and not cleaned away.
  EXPECT_EQ(writes_in_log(read_file(log)), (std::vector<std::string>{"z6@G@@@A@B@@@@@@D@", "X"}))
      << "the channel goes out, then the reboot";
}

TEST_F(CliTest, DryRunShowsTheChangesAndSendsNothing) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  const Outcome before = run({"read", "--port", sim.device()});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  Json wanted = parsed(before.out);
  // Function and inputs of one channel count as two changes and the timeout as a third, which is
  // the number of entries expected in the JSON below.
  wanted["channels"][2]["func"] = "direct";
  wanted["channels"][2]["inputs"] = 1;
  wanted["watchdog"]["timeout_tenths"] = 15;
  const auto file = files / "wanted.json";
  write_file(file, wanted.dump(2));

  const Outcome text = run({"write", "--dry-run", "--port", sim.device(), file.string()});
  EXPECT_EQ(text.status, kExitOk) << text.err;
  EXPECT_EQ(text.out, fmt::format("Changes to the module on {} (module value → value in {}):\n"
                                  "  Output O2 · Function: Blink (pulse / pause) → Direct\n"
                                  "  Output O2 · Inputs: I0, I1 → I0\n"
                                  "  Timeout: 5 s → 1.5 s\n"
                                  "Dry run: nothing was sent to the module.\n",
                                  sim.device(), file.string()));
  EXPECT_EQ(text.err, "");

  // The same dry run as JSON. "dry_run" and "written" are separate keys, so a script can tell a
  // trial from a write that had nothing to do.
  const Outcome as_json =
      run({"write", "--dry-run", "--json", "--port", sim.device(), file.string()});
  EXPECT_EQ(as_json.status, kExitOk) << as_json.err;
  const Json document = parsed(as_json.out);
  EXPECT_EQ(document["dry_run"], true);
  EXPECT_EQ(document["written"], false);
  ASSERT_EQ(document["changes"].size(), 3u) << as_json.out;
  EXPECT_EQ(document["changes"][0], Json({{"field", "function"},
                                          {"channel", 2},
                                          {"label", "Function"},
                                          {"from", "Blink (pulse / pause)"},
                                          {"to", "Direct"}}));
  EXPECT_EQ(document["changes"][2]["field"], "timeout");

  // One check for both runs: the log has no line that writes or restarts. The requests made for
  // reading are not counted as writes.
  EXPECT_EQ(writes_in_log(read_file(log)), std::vector<std::string>{})
      << "the module was only read";
}

TEST_F(CliTest, WriteFailsWhenTheModuleHoldsSomethingElseAfterItsReboot) {
  const auto log = files / "sim.log";
  const auto control = files / "control";
  // The control file is a way to change the simulator's stored settings from outside, without
  // going through the port that the verb has open.
  auto sim = start_sim({"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "200", "--log",
                        log.string(), "--control", control.string()});
  const Outcome before = run({"read", "--port", sim.device()});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  Json wanted = parsed(before.out);
  wanted["channels"][6] = channel("direct", 1, time_of(0, "ms"), time_of(0, "ms"), 0);
  const auto file = files / "wanted.json";
  write_file(file, wanted.dump(2));

  // While the module reboots, channel 6 becomes a turn-on delay of 2 s on I1
  // behind the tool's back.
  auto meddler = std::async(std::launch::async, [&] {
    // The line is searched for with its line breaks on both sides, so that only a complete "rx X"
    // matches. Storing before the restart could be too early: the channel line sent by the verb
    // might still overwrite it.
    wait_until([&] { return read_file(log).find("\nrx X\n") != std::string::npos; },
               "the reboot line");
    // The stream is a temporary object, so the file is written and closed at the end of this
    // statement.
    std::ofstream(control) << "store z6@B@B@B@A@@@@@@@@\n";
  });
  const Outcome outcome = run({"write", "--port", sim.device(), file.string()});
  // The thread is joined before the checks, as it uses variables of this test by reference.
  meddler.get();
  EXPECT_EQ(outcome.status, kExitFailed) << outcome.err;
  // Here the list compares what was sent with what came back, not the old settings with the new
  // ones.
  EXPECT_TRUE(
      outcome.out.ends_with("Written, but the module reports something else (sent → reported):\n"
                            "  Output O6 · Function: Direct → Turn-on delay\n"
                            "  Output O6 · Inputs: I0 → I1\n"
                            "  Output O6 · Time: 0 ms → 2 s\n"))
      << outcome.out;
  // A failed check leads to no second attempt: the channel line and the restart appear in the log
  // once.
  EXPECT_EQ(writes_in_log(read_file(log)), (std::vector<std::string>{"z6@A@A@@@@@@@@@@@@", "X"}));
}

// Ctrl+C once the restart line went: everything was written, and nothing more
// is sent to check it.
TEST_F(CliTest, CtrlCAfterTheRestartLeavesTheWriteUnchecked) {
  const auto log = files / "sim.log";
  // The restart takes 2 s here, far longer than in the other tests, so the interrupt arrives while
  // the module is still away and the check has not begun.
  auto sim = start_sim(
      {"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "2000", "--log", log.string()});
  const Outcome before = run({"read", "--port", sim.device()});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  Json wanted = parsed(before.out);
  wanted["channels"][6] = channel("direct", 1, time_of(0, "ms"), time_of(0, "ms"), 0);
  const auto file = files / "wanted.json";
  write_file(file, wanted.dump(2));

  std::atomic<bool> interrupt{false};
  auto ctrl_c = std::async(std::launch::async, [&] {
    wait_until([&] { return read_file(log).find("\nrx X\n") != std::string::npos; },
               "the restart line");
    interrupt.store(true);
  });
  // The flag takes the place of the signal: the verb runs in this process, where a real SIGINT
  // would hit the test program itself.
  const Outcome outcome = run({"write", "--port", sim.device(), file.string()}, &interrupt);
  ctrl_c.get();
  EXPECT_EQ(outcome.status, kExitInterrupted) << outcome.err;
  EXPECT_TRUE(outcome.out.ends_with("Written, not checked (interrupted).\n")) << outcome.out;
  const std::string received = read_file(log);
  const std::string_view restart = "\nrx X\n";
  // The search starts behind the restart line, because the requests made before the write have
  // left "rx " lines of their own.
  EXPECT_EQ(received.find("rx ", received.find(restart) + restart.size()), std::string::npos)
      << "not asked for its settings:\n"
      << received;

  auto entries = SqliteJournal(journal_path()).entries({});
  ASSERT_TRUE(entries.has_value() && !entries->empty());
  // The newest entry comes first. If the verb had gone on to check, a later entry would be in
  // front of the "write".
  EXPECT_EQ(entries->front().operation, "write") << "no check follows it";
  // "sent" lies between "verified" and "failed": every line went out, but nothing confirmed it.
  EXPECT_EQ(entries->front().result, "sent");
  EXPECT_EQ(entries->front().details.value("written", Json()), Json::array({"channel 6"}));
}

TEST_F(ReadTest, WriteSaysWhenTheModuleDoesNotReportBack) {
  std::string reports = "UAR8IO\rV2.14\rSBHFGDEBC@A@@@@IJ\rNPump 2\r";
  for (int i = 0; i < 8; ++i) reports += fmt::format("Z{}@@@@@@@@@@@@@@@@\r", i);
  reports += "DCB@A\rIAB\rO@E\r";
  // Takes the name, then says nothing more.
  auto module = std::async(std::launch::async, [this, reports] {
    // The first six bytes are the requests for reading. What is awaited after them is the name
    // line and one more request for the settings, and that one stays unanswered.
    std::string asked = pty.read(6, 3s);
    pty.write(reports);
    return asked + pty.read(std::string_view("nPump 3\rQ\r").size(), 3s);
  });
  const auto file = files / "renamed.json";
  StoredConfig renamed;
  renamed.module_name = "Pump 3";
  // The same watchdog as in the report above (50 tenths, output mask 1). The remaining settings
  // equal the idle channels, so the name is the only change.
  renamed.watchdog = {50, 1};
  write_file(file, json::to_text(to_json(renamed)));

  const Outcome outcome = run({"write", "--json", "--port", pty.device(), file.string()});
  // No restart line comes between the two: a change of the name alone is checked without
  // restarting the module.
  EXPECT_EQ(module.get(), "Q\rI\rO\rnPump 3\rQ\r") << "writes the name, then asks again";
  EXPECT_EQ(outcome.status, kExitFailed) << outcome.err;
  const Json document = parsed(outcome.out);
  EXPECT_EQ(document["changes"], Json::parse(R"([{"field": "name", "label": "Name",
                                                  "from": "Pump 2", "to": "Pump 3"}])"));
  // The three flags have to be read together: the line went out, nothing came back, so nothing is
  // verified. A module that answered with other settings would have "reported" true.
  EXPECT_EQ(document["written"], true);
  EXPECT_EQ(document["reported"], false);
  EXPECT_EQ(document["verified"], false);
}

TEST_F(ReadTest, WriteSaysWhichFieldsTheModuleReportsOtherwise) {
  std::string reports = "UAR8IO\rV2.14\rSBHFGDEBC@A@@@@IJ\rNPump 2\r";
  // The settings are kept apart from the other reports because they are sent twice, first as the
  // answer to the read and then, with another name, as the answer to the check.
  std::string settings;
  for (int i = 0; i < 8; ++i) settings += fmt::format("Z{}@@@@@@@@@@@@@@@@\r", i);
  settings += "DCB@A\r";
  // Takes the name cut short, as a module with less room would.
  auto module = std::async(std::launch::async, [this, reports, settings] {
    std::string asked = pty.read(6, 3s);
    pty.write(reports + settings + "IAB\rO@E\r");
    asked += pty.read(std::string_view("nPump 3 east\rQ\r").size(), 3s);
    // The second answer leaves out model, firmware, serial number, inputs and outputs. The check
    // after a write has to manage with name, channels and watchdog.
    pty.write("NPump 3\r" + settings);
    return asked;
  });
  const auto file = files / "renamed.json";
  StoredConfig renamed;
  renamed.module_name = "Pump 3 east";
  renamed.watchdog = {50, 1};
  write_file(file, json::to_text(to_json(renamed)));

  const Outcome outcome = run({"write", "--port", pty.device(), file.string()});
  EXPECT_EQ(module.get(), "Q\rI\rO\rnPump 3 east\rQ\r");
  EXPECT_EQ(outcome.status, kExitFailed) << outcome.err;
  // Both lists appear: first the intended change, then the difference that remained. "Pump 3 east"
  // is on the right in the first and on the left in the second.
  EXPECT_EQ(outcome.out,
            fmt::format("Changes to the module on {} (module value → value in {}):\n"
                        "  Name: Pump 2 → Pump 3 east\n"
                        "Written, but the module reports something else (sent → reported):\n"
                        "  Name: Pump 3 east → Pump 3\n",
                        pty.device(), file.string()));
}

TEST_F(CliTest, WriteRefusesAFileThatIsNoConfiguration) {
  const auto file = files / "broken.json";
  write_file(file, R"({"version": 1, "module_name": "x", "channels": []})");
  // The device given as port could not serve as one. That the error is about the file shows that
  // the file is read before the port is opened.
  const Outcome outcome = run({"write", "--port", "/dev/null", file.string()});
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_TRUE(outcome.err.starts_with(fmt::format("orlanctl: could not parse {}: ", file.string())))
      << outcome.err;
}

// Every verb that reads a file named on the command line refuses a pipe or a
// device at once: read, a pipe without a writer held the verb for ever and
// /dev/zero filled the memory. Nothing is stored or sent.
TEST_F(CliTest, FileReadingVerbsRefuseAPipeOrADeviceAtOnce) {
  const auto fifo = files / "pipe.json";
  // Nobody ever writes to this pipe, so an ordinary open for reading would wait without end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  // `flash` gets the real simulator, so the log can show whether anything was sent. The file name
  // is added at the end of each command, which is where all of these verbs take it.
  const std::vector<std::vector<std::string>> verbs = {
      {"configs", "import"},
      {"configs", "import-legacy"},
      {"configs", "save", "Pump"},
      {"write", "--port", "/dev/null"},
      {"flash", "--port", sim.device(), "--yes"},
  };
  const std::pair<std::string, std::string> files_given[] = {
      {fifo.string(), "a named pipe"},
      {"/dev/zero", "a device"},
  };
  for (const auto& verb : verbs) {
    for (const auto& [file, what] : files_given) {
      auto args = verb;
      args.push_back(file);
      SCOPED_TRACE(fmt::format("{} {}", fmt::join(verb, " "), file));
      // The verb runs in a thread of its own so that a hang can be noticed and reported. Called
      // directly, it would stop the whole test program.
      auto pending = std::async(std::launch::async, [&] { return run(args); });
      if (pending.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the verb waits on the file";
        // A writer that comes and goes lets a blocked open of the pipe return.
        UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        writer.reset();
        pending.wait();
        continue;
      }
      const Outcome outcome = pending.get();
      EXPECT_EQ(outcome.status, kExitFailed);
      EXPECT_EQ(outcome.err, fmt::format("orlanctl: {} is {}, not a regular file; only files on "
                                         "disk are read [not_a_regular_file]\n",
                                         file, what));
    }
  }
  // An empty store and a log without received lines cover all ten combinations at once.
  EXPECT_EQ(run({"configs", "list"}).out, "no stored configurations\n");
  EXPECT_EQ(read_file(log).find("rx "), std::string::npos) << "nothing was sent to the module";
}

// ---- flash ----------------------------------------------------------------------

constexpr std::string_view kHexFile = ":020000040000FA\n:0400000001020304F2\n:00000001FF\n";

TEST_F(CliTest, FlashShowsProgressAndSucceeds) {
  // The simulator writes the firmware records it receives to this file, so what arrived can be
  // compared with what was sent.
  const auto records = files / "records.txt";
  auto sim = start_sim({"--tick-ms", "0", "--record-file", records.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);

  const Outcome outcome =
      run({"flash", "--port", sim.device(), "--yes", "--no-backup", "--json", hex.string()});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  // The document names the file without its folder, while the progress line on stderr has the full
  // path. The count of 3 covers each line of the file, the address record and the end record as
  // well as the data.
  EXPECT_EQ(parsed(outcome.out),
            Json::parse(R"({"flashed": true, "backup": null, "backup_skipped": "no_backup",
                            "port": ")" +
                        sim.device() + R"(", "file": "fw.hex", "records": 3, "records_sent": 3})"));
  EXPECT_EQ(outcome.err,
            fmt::format("file:   fw.hex, {} bytes, 3 records\n"
                        "module: R8IOA, serial 00:00:01:23:45:67, firmware 2.14 on {}\n"
                        "backup: none (--no-backup)\n"
                        "flashing {}: waiting for the bootloader (Ctrl+C cancels)\n"
                        "line 1 of 3\nline 2 of 3\nline 3 of 3\n"
                        "firmware sent: 3 lines; the module restarts with it\n",
                        kHexFile.size(), sim.device(), hex.string()));
  // The comparison is byte for byte, so a changed line end or a lost end record would fail it too.
  EXPECT_EQ(read_file(records), kHexFile) << "the module received every record";
  // Not even the folder for stored configurations is created when no backup is wanted.
  EXPECT_FALSE(std::filesystem::exists(home / "net.orlan.config" / "configs"));
}

TEST_F(CliTest, FlashShowsTheModulesTextsEscaped) {
  // ESC and BEL in what the module reports would reach the terminal.
  auto sim = start_sim({"--tick-ms", "0", "--model", "R8\x1b[2J", "--firmware", "2.1\a"});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  const Outcome outcome =
      run({"flash", "--port", sim.device(), "--yes", "--no-backup", hex.string()});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  // The trailing "A" is the suffix the module reports after its model. The escape sequence has to
  // come out as readable text in the middle of the line, with everything around it unchanged.
  EXPECT_NE(
      outcome.err.find(R"(module: R8\u{1b}[2JA, serial 00:00:01:23:45:67, firmware 2.1\u{7} on )"),
      std::string::npos)
      << outcome.err;
  // The second half of the check: the escaped form is present above, and here the raw ESC and BEL
  // bytes must be absent from the whole output.
  EXPECT_EQ(outcome.err.find_first_of("\x1b\a"), std::string::npos) << outcome.err;
}

// The module's settings as `orlanctl read` prints them, as a stored configuration.
StoredConfig settings_of(const Outcome& read) {
  auto doc = json::parse(read.out);
  EXPECT_TRUE(doc.has_value()) << read.out;
  // Takes over the settings and leaves the other keys of the document aside, so the result can be
  // compared directly with a stored configuration.
  auto config = read_stored_config(*doc);
  EXPECT_TRUE(config.has_value());
  return config.value_or(StoredConfig{});
}

TEST_F(CliTest, FlashStoresABackupBeforeTheBootloaderHearsAnything) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  // The settings are read before the flash, as the backup has to match the state from before.
  const Outcome read = run({"read", "--port", sim.device()});
  ASSERT_EQ(read.status, kExitOk) << read.err;
  const auto library = home / "net.orlan.config" / "configs";
  // A configuration of the same name is never overwritten.
  const std::string now_name = [] {
    // The name of a backup contains the local time to the minute. The test therefore works out the
    // name that the flash would choose now and takes it in advance.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return config_store::backup_name("R8IOA", local);
  }();
  ASSERT_TRUE(config_store::save(library, now_name, StoredConfig{}).has_value());

  std::vector<std::string> stored_at_first_probe;
  // The order is proved by a snapshot: as soon as the log shows the first probe, the thread notes
  // the names stored at that moment. Looking into the store after the flash could not tell a
  // backup made before from one made after.
  std::thread watcher([&] {
    wait_until([&] { return read_file(log).find("boot-probe") != std::string::npos; },
               "a bootloader probe");
    for (const auto& entry : config_store::list(library).value_or(std::vector<ConfigEntry>{})) {
      stored_at_first_probe.push_back(entry.name);
    }
  });
  const Outcome outcome = run({"flash", "--port", sim.device(), "--yes", hex.string()});
  // The join comes before the list is read, so the two threads do not use it at the same time.
  watcher.join();
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;

  // The raw string has the delimiter "re" because the pattern itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw string. The first group is the
  // name of the backup, with an optional "-2".
  const std::regex said(
      R"re(backup: the module's settings are stored first, as "(backup R8IOA \d{4}-\d\d-\d\d \d\d-\d\d(-2)?)"\n)re");
  std::smatch announced;
  ASSERT_TRUE(std::regex_search(outcome.err, announced, said)) << outcome.err;
  const std::string name = announced[1];
  EXPECT_TRUE(
      outcome.err.ends_with(fmt::format("the settings from before are stored as \"{}\"\n", name)))
      << outcome.err;
  // Within the same minute the clash gets "-2"; a minute later the name is new.
  EXPECT_TRUE(name == now_name + "-2" || !name.ends_with("-2")) << name;
  // The configuration saved in advance was an empty one. If the backup had gone to its name, the
  // module's settings would be found here.
  EXPECT_EQ(config_store::load(library, now_name), StoredConfig{}) << "left as it was";
  EXPECT_EQ(config_store::load(library, name), settings_of(read));
  EXPECT_TRUE(std::ranges::find(stored_at_first_probe, name) != stored_at_first_probe.end())
      << "the backup was stored only after the bootloader was probed";
}

TEST_F(CliTest, FlashStopsBeforeTheModuleIsTouchedWhenTheBackupCannotBeStored) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  // A file where the configuration folder should be: nothing can be stored.
  std::filesystem::create_directories(home / "net.orlan.config");
  // With a file in the place of the folder, creating or writing anything below it fails, whatever
  // rights the user running the test has.
  write_file(home / "net.orlan.config" / "configs", "");

  const Outcome outcome = run({"flash", "--port", sim.device(), "--yes", hex.string()});
  EXPECT_EQ(outcome.status, kExitFailed);
  // The run must end before the search for the bootloader is announced, as by then the module
  // would have been told to restart.
  EXPECT_EQ(outcome.err.find("waiting for the bootloader"), std::string::npos) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with(
      "orlanctl: the backup could not be stored, so the firmware was not sent and the module was "
      "not touched: put the configuration folder right and flash again, or flash without a "
      "backup (--no-backup)\n"))
      << outcome.err;
  EXPECT_EQ(read_file(log).find("rx X"), std::string::npos) << "the module was never restarted";
}

TEST_F(CliTest, FlashAsksOnTheTerminalAndSendsNothingUnlessToldYes) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  const auto library = home / "net.orlan.config" / "configs";
  struct Case {
    // An empty text and no text are different answers: the first is Enter alone, the second means
    // that nothing more can be read.
    std::optional<std::string> typed;  // nothing: end of input or Ctrl+C
  };
  // Anything but a clear yes counts as no. "yess" shows that beginning like a yes is not enough,
  // and Enter alone takes the default, the capital N in the question.
  for (const Case& c : std::vector<Case>{{"n"}, {""}, {"yess"}, {std::nullopt}}) {
    SCOPED_TRACE(c.typed.value_or("(end of input)"));
    int asked = 0;
    // The fixture calls this function in place of reading from a terminal. It refers to variables
    // of this loop, so each round sets a new one, and the last part of the test replaces it again.
    answer = [&]() {
      ++asked;
      return c.typed;
    };
    const Outcome outcome = run({"flash", "--port", sim.device(), hex.string()});
    EXPECT_EQ(outcome.status, kExitFailed);
    // A reply that is not understood is not followed by a second question.
    EXPECT_EQ(asked, 1);
    EXPECT_NE(outcome.err.find("flash this firmware? [y/N] "), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("orlanctl: not confirmed; nothing was sent to the module\n"))
        << outcome.err;
  }
  EXPECT_EQ(read_file(log).find("boot-probe"), std::string::npos);
  EXPECT_EQ(read_file(log).find("rx X"), std::string::npos) << "the module was never restarted";
  // The backup is made after the question, so the refused runs leave the store empty. This is what
  // lets the count of 1 at the end stand for the confirmed run alone.
  EXPECT_TRUE(config_store::list(library).value_or(std::vector<ConfigEntry>{}).empty())
      << "no backup without a flash";

  // Spaces around the answer are ignored, and "y" is enough.
  answer = [] { return std::optional<std::string>(" y "); };
  const Outcome yes = run({"flash", "--port", sim.device(), hex.string()});
  EXPECT_EQ(yes.status, kExitOk) << yes.err;
  EXPECT_EQ(config_store::list(library).value_or(std::vector<ConfigEntry>{}).size(), 1u);
}

TEST_F(CliTest, FlashWithoutATerminalNeedsYes) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  const Outcome outcome = run({"flash", "--port", sim.device(), hex.string()});
  // No way to ask is an error in how the program was called, unlike an answer of no, which gives
  // kExitFailed.
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_TRUE(outcome.err.starts_with(
      "orlanctl: flash asks before it replaces the module's firmware, and stdin is not a "
      "terminal; add --yes to flash without asking\n"))
      << outcome.err;
  // Not one line was received, not even a request for the settings: the missing --yes is noticed
  // before the module is spoken to.
  EXPECT_EQ(read_file(log).find("rx "), std::string::npos) << "the module was not even asked";
}

TEST_F(CliTest, CtrlCDuringTheBootloaderSearchCancelsTheFlash) {
  const auto log = files / "sim.log";
  // The bootloader never answers, so the search lasts until it is interrupted. After the boot
  // window the module returns to its firmware, which the read at the end needs.
  auto sim = start_sim({"--tick-ms", "0", "--boot-never-answer", "--boot-window-ms", "600",
                        "--reboot-ms", "100", "--log", log.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);

  std::atomic<bool> interrupt{false};
  std::thread ctrl_c([&] {
    wait_until([&] { return read_file(log).find("boot-probe") != std::string::npos; },
               "a bootloader probe");
    interrupt.store(true);
  });
  const Outcome outcome = run({"flash", "--port", sim.device(), "--yes", hex.string()}, &interrupt);
  ctrl_c.join();
  // An interrupted flash ends with kExitFailed and a code in brackets, whereas an interrupted
  // write has a status of its own, kExitInterrupted.
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_TRUE(outcome.err.ends_with("cancelling\norlanctl: cancelled by user [flash_cancelled]\n"))
      << outcome.err;

  // The flasher let the port go: the module can be read once it is back up.
  const Outcome read = run({"read", "--port", sim.device()});
  EXPECT_EQ(read.status, kExitOk) << read.err;
}

TEST_F(CliTest, FlashGivesUpOnABootloaderThatNeverAnswers) {
  const auto records = files / "records.txt";
  const auto log = files / "sim.log";
  // The module is back in its firmware before the search ends; the probes it
  // heard there are a partial line, forgotten before the read below.
  auto sim = start_sim({"--tick-ms", "0", "--boot-never-answer", "--boot-window-ms", "300",
                        "--reboot-ms", "100", "--line-idle-ms", "20", "--record-file",
                        records.string(), "--log", log.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);

  // The search is limited to 1 s so that the test does not sit through the usual waiting time. The
  // boot window of 300 ms is shorter, so the module has left its bootloader by the time the search
  // ends.
  const Outcome outcome =
      run({"flash", "--port", sim.device(), "--yes", "--no-backup", "--wait", "1", hex.string()});
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_TRUE(outcome.err.ends_with(fmt::format(
      "waiting for the bootloader (Ctrl+C cancels)\n"
      "no answer from the bootloader within 1 s; giving up\n"
      "orlanctl: the module on {} was told to restart, but its bootloader never answered, so "
      "the firmware was not sent. The module may still run its old firmware, or be in its "
      "bootloader. Switch the module off and on while flash searches for the bootloader, then "
      "run flash again [flash_no_bootloader]\n",
      sim.device())))
      << outcome.err;
  // The pair of checks tells two things apart: the bootloader was searched for, and still no
  // record was sent without an answer from it.
  EXPECT_NE(read_file(log).find("boot-probe"), std::string::npos) << "it did search";
  EXPECT_EQ(read_file(records), "") << "no record reached the module";
  const Outcome read = run({"read", "--port", sim.device()});
  EXPECT_EQ(read.status, kExitOk) << "the port was let go: " << read.err;
}

TEST_F(CliTest, FlashRefusesAFileThatCannotBeSentBeforeTouchingTheModule) {
  const auto log = files / "sim.log";
  auto sim = start_sim({"--tick-ms", "0", "--log", log.string()});
  write_file(files / "empty.hex", "");
  write_file(files / "no-colon.hex", ":00000001FF\n00000001FF\n");
  write_file(files / "no-data.hex", ":00000001FF\n");
  write_file(files / "checksum.hex", ":020000040000FA\n:0400000001020304F3\n:00000001FF\n");
  struct Case {
    std::string file;
    std::string err;
  };
  const std::string not_touched =
      "nothing was sent; the module was not touched and still runs its firmware";
  // The name "missing.hex" belongs to a file that was never created. The expected texts are
  // complete, so that a line about waiting or about the module before the error would also fail.
  const std::vector<Case> cases = {
      {"missing.hex",
       "orlanctl: could not read the HEX file (No such file or directory (os error 2)): " +
           not_touched + " [read_file_failed]\n"},
      {"empty.hex", "orlanctl: the HEX file is empty: " + not_touched + " [flash_empty_file]\n"},
      {"no-colon.hex",
       "orlanctl: the HEX file cannot be flashed, line 2 does not start with ':': " + not_touched +
           " [flash_bad_line]\n"},
      {"checksum.hex", "orlanctl: the HEX file cannot be flashed, checksum wrong on line 2: " +
                           not_touched + " [flash_bad_line]\n"},
      {"no-data.hex",
       fmt::format("orlanctl: {} holds no firmware (no data records); the module was not "
                   "touched [flash_no_data]\n",
                   (files / "no-data.hex").string())},
  };
  for (const auto& c : cases) {
    const Outcome outcome =
        run({"flash", "--port", sim.device(), "--yes", (files / c.file).string()});
    EXPECT_EQ(outcome.status, kExitFailed) << c.file;
    EXPECT_EQ(outcome.err, c.err) << "no word of waiting for the bootloader";
  }
  // A single look at the log after the loop is enough for all the cases, since they share one
  // simulator.
  EXPECT_EQ(read_file(log).find("rx "), std::string::npos) << "nothing was sent to the module";
}

TEST_F(CliTest, APortThatWillNotOpenIsDiagnosed) {
  // The path lies in the test's own folder, so it cannot meet an adapter that is really plugged
  // in.
  const std::string port = (files / "ttyUSB7").string();
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  const std::string expected = fmt::format(
      "orlanctl: could not open {0}: No such file or directory (os error 2) [could_not_open]\n"
      "{0} is not there: the adapter is not plugged in, or was unplugged. Plug it in and choose "
      "it again.\n",
      port);
  // The three verbs share the explanation, so one expected text serves them all: first the
  // system's error, then what the user can do about it.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"read", "--port", port},
           {"monitor", "--port", port},
           {"flash", "--port", port, "--yes", hex.string()},
       }) {
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, kExitFailed) << args[0];
    EXPECT_TRUE(outcome.err.ends_with(expected)) << outcome.err;
  }
  // invoke answers scripts: its error stays the one record.
  const Outcome invoke = run({"invoke", "--port", port, "ping"});
  EXPECT_EQ(invoke.status, kExitFailed);
  // The error is parsed as JSON as a whole, so a sentence of explanation after the record would
  // make this fail.
  EXPECT_EQ(parsed(invoke.err)["code"], "could_not_open") << invoke.err;
}

TEST_F(CliTest, APortAnotherProgramHoldsIsSaidToBeInUseByIt) {
  auto sim = start_sim({"--tick-ms", "0"});
  ChildProcess holder({ORLANCTL_PATH, "monitor", "--port", sim.device()});
  // The monitor has to be running before the second program tries the port, or that one could get
  // there first.
  wait_until([&] { return holder.out().find("outputs  ") != std::string::npos; }, "the monitor");
  const std::string in_use = fmt::format("could not open {}: it is in use by orlanctl (pid {})",
                                         sim.device(), holder.pid());

  const Outcome read = run({"read", "--port", sim.device()});
  EXPECT_EQ(read.status, kExitFailed);
  EXPECT_TRUE(read.err.starts_with("orlanctl: " + in_use + " [could_not_open]\n")) << read.err;
  // The system's own wording must not appear next to the sentence that names the holder.
  EXPECT_EQ(read.err.find("os error"), std::string::npos) << read.err;
  // The simulator keeps its side open as well: the lock's holder comes first.
  EXPECT_NE(read.err.find(fmt::format("  held by: orlanctl (pid {}), orlan-sim", holder.pid())),
            std::string::npos)
      << read.err;

  // A script reads the same from the record.
  const Outcome invoke = run({"invoke", "--port", sim.device(), "ping"});
  EXPECT_EQ(invoke.status, kExitFailed);
  const Json record = parsed(invoke.err);
  EXPECT_EQ(record["code"], "could_not_open") << invoke.err;
  EXPECT_EQ(record["values"]["reason"], "in_use");
  EXPECT_EQ(record["values"]["holder"], "orlanctl");
  // The process number is compared as text: the values of an error record are strings.
  EXPECT_EQ(record["values"]["holder_pid"], std::to_string(holder.pid()));
  // Ending the monitor through Ctrl+C also shows that the failed attempts of the others did not
  // disturb it.
  holder.signal(SIGINT);
  EXPECT_EQ(holder.wait(), kExitOk);
}

TEST_F(CliTest, DiagnoseSaysWhatStandsInTheWay) {
  orlan::test::Pty held;
  // The program does nothing with the port. Having it as its standard input is enough to count as
  // holding it open.
  ChildProcess holder({"/bin/sleep", "60"}, {.stdin_path = held.device()});
  orlan::test::Pty free;
  const std::string missing = (files / "ttyUSB7").string();
  struct Case {
    std::string port;
    int status;
    std::string out;
  };
  // The cases cover a held port, a missing one, a free one with nobody behind it, and a device of
  // another kind. They all end with kExitFailed, the free port too, because what counts is whether
  // a module can be reached.
  const std::vector<Case> cases = {
      {held.device(), kExitFailed,
       fmt::format("sleep (pid {0}) has {1} open: close it there, then connect again.\n"
                   "  held by: sleep (pid {0})\n",
                   holder.pid(), held.device())},
      {missing, kExitFailed,
       missing + " is not there: the adapter is not plugged in, or was unplugged. Plug it in "
                 "and choose it again.\n"},
      // The port opens, but nothing answers behind it, not even a bootloader.
      {free.device(), kExitFailed,
       "Nothing stands in the way of opening " + free.device() + ".\nNo module answered on " +
           free.device() +
           " within 3 s: check that the module is powered, that its cable is "
           "plugged in and that " +
           free.device() + " is the module's port.\n"},
      // A device, open to all and held by many, but no terminal.
      {"/dev/null", kExitFailed, "/dev/null is not a serial port: choose the adapter's port.\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run({"diagnose", "--port", c.port});
    EXPECT_EQ(outcome.status, c.status) << c.port;
    EXPECT_EQ(outcome.out, c.out);
    // The findings are the result of this verb and belong on stdout, even when the status says
    // that something is wrong.
    EXPECT_EQ(outcome.err, "");
  }

  const Outcome json = run({"diagnose", "--port", held.device(), "--json"});
  EXPECT_EQ(json.status, kExitFailed);
  const Json record = parsed(json.out);
  EXPECT_EQ(record["port"], held.device());
  EXPECT_EQ(record["problem"], "in_use");
  // The process number is a JSON number in this list, while the holder in an error record is given
  // as text. The doubled braces are literal braces to the formatter.
  EXPECT_EQ(record["facts"]["holders"],
            Json::parse(fmt::format(R"([{{"pid": {}, "name": "sleep"}}])", holder.pid())));
}

// Plays a module on a pseudo-terminal of its own until it goes: a bootloader answers each
// probe (0xEA) with 0xEB and nothing else; a module in its application answers each line
// with its identity and ignores probes.
class PlayedModule {
 public:
  explicit PlayedModule(bool in_bootloader)
      : in_bootloader_(in_bootloader), thread_([this] { run(); }) {}
  ~PlayedModule() {
    // Sets the flag before joining, since the loop looks at nothing else to find its end.
    stop_ = true;
    thread_.join();
  }
  const std::string& device() const { return pty_.device(); }

 private:
  void run() {
    while (!stop_) {
      // One byte at a time is enough, because both kinds of answer depend on a single byte. The
      // short limit lets the loop look at the stop flag every 20 ms, which bounds how long the
      // destructor waits.
      const std::string got = pty_.read(1, 20ms);
      if (got.empty()) continue;
      if (in_bootloader_ && got[0] == '\xEA') pty_.write("\xEB");
      // The carriage return ends a line, so the answer comes once for each line and does not
      // depend on what the line asked.
      if (!in_bootloader_ && got[0] == '\r') pty_.write("UAR8IO\r");
    }
  }

  orlan::test::Pty pty_;
  const bool in_bootloader_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once everything else exists
};

// A module left in its bootloader sends nothing: read and diagnose say what is true and how
// to finish the update; one in its application only answers.
TEST_F(CliTest, AModuleInItsBootloaderIsNamedAsSuch) {
  PlayedModule waiting(true);
  const std::string port = waiting.device();
  // The first letter is left out because it differs: after "orlanctl: " the sentence goes on with
  // a small "t", while on a line of its own it begins with a capital "T".
  const std::string sentence =
      "he module on " + port +
      " is waiting in its bootloader: a firmware update did not finish. Flash firmware to finish "
      "it: orlanctl flash --port " +
      port + " FILE (without a backup: a module in its bootloader reports no settings)";

  const Outcome read = run({"read", "--port", port, "--timeout", "0.5"});
  EXPECT_EQ(read.status, kExitFailed);
  EXPECT_EQ(read.out, "");
  EXPECT_TRUE(read.err.ends_with("orlanctl: t" + sentence + "\n")) << read.err;

  const Outcome diagnose = run({"diagnose", "--port", port});
  EXPECT_EQ(diagnose.status, kExitFailed);
  EXPECT_EQ(diagnose.out,
            "Nothing stands in the way of opening " + port + ".\nT" + sentence + ".\n");
  // Scripts find the state in the key "module": "in_bootloader" here and "answers" for the second
  // module below.
  EXPECT_EQ(parsed(run({"diagnose", "--port", port, "--json"}).out)["module"], "in_bootloader");

  PlayedModule running(false);
  // An answering module is the one case here that gives kExitOk. The text then has no second
  // sentence.
  const Outcome answers = run({"diagnose", "--port", running.device()});
  EXPECT_EQ(answers.status, kExitOk) << answers.err;
  EXPECT_EQ(answers.out, "Nothing stands in the way of opening " + running.device() + ".\n");
  EXPECT_EQ(parsed(run({"diagnose", "--port", running.device(), "--json"}).out)["module"],
            "answers");
}

// A module left in its bootloader by an update that did not finish is flashed
// without the backup it cannot give, and the run says why; a port that is
// merely silent is still refused.
TEST_F(CliTest, FlashFinishesAnUpdateOnAModuleWaitingInItsBootloader) {
  const auto records = files / "records.txt";
  // The simulator begins in its bootloader, which is the state an update leaves behind when it
  // breaks off.
  auto sim =
      start_sim({"--tick-ms", "0", "--start-in-bootloader", "--record-file", records.string()});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);

  const Outcome outcome = run({"flash", "--port", sim.device(), "--yes", "--json", hex.string()});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  // --yes is given but --no-backup is not. The run drops the backup by itself and has to say so
  // first, before the usual summary of file and module.
  EXPECT_TRUE(outcome.err.starts_with(fmt::format(
      "the module on {0} is waiting in its bootloader and cannot report its settings: flashing "
      "without a backup\n"
      "file:   fw.hex, {1} bytes, 3 records\n"
      "module: waiting in its bootloader on {0}\n"
      "backup: none (the module waits in its bootloader)\n",
      sim.device(), kHexFile.size())))
      << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("firmware sent: 3 lines; the module restarts with it\n"))
      << outcome.err;
  EXPECT_EQ(read_file(records), kHexFile) << "the module received every record";
  EXPECT_FALSE(std::filesystem::exists(home / "net.orlan.config" / "configs"));

  const Json document = parsed(outcome.out);
  EXPECT_EQ(document["flashed"], true);
  EXPECT_EQ(document["backup"], nullptr);
  // The reason is "bootloader" here and "no_backup" when the user asked for it, so a script can
  // tell the two apart although "backup" is null in both.
  EXPECT_EQ(document["backup_skipped"], "bootloader");
  EXPECT_EQ(document["port"], sim.device());
  EXPECT_EQ(document["records_sent"], 3);

  auto entries = SqliteJournal(journal_path()).entries({});
  ASSERT_TRUE(entries.has_value() && !entries->empty());
  const Entry& flash = entries->front();
  EXPECT_EQ(flash.operation, "flash");
  EXPECT_EQ(flash.result, "flashed");
  // The default value tells a null from an absent key: the entry must contain "backup" with null
  // in it, not leave it out.
  EXPECT_EQ(flash.details.value("backup", Json("missing")), nullptr)
      << json::to_text(flash.details);

  // A port behind which nothing answers, not even a bootloader.
  orlan::test::Pty silent;
  // Without an answer there is no proof that a bootloader is waiting, so the missing backup stops
  // the run. The user has to choose --no-backup explicitly.
  const Outcome refused = run({"flash", "--port", silent.device(), "--yes", hex.string()});
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_EQ(refused.err, fmt::format("orlanctl: the module on {} did not report its settings "
                                     "within 3 s, so they cannot be backed up; nothing was sent. "
                                     "--no-backup flashes without a backup\n",
                                     silent.device()));
}

// ---- monitor ---------------------------------------------------------------------

TEST_F(CliTest, MonitorShowsLinesAndBitsUntilCtrlC) {
  auto sim = start_sim({"--tick-ms", "0", "--inputs", "5"});
  // These buffers are read here while the verb writes to them from another thread, which is the
  // reason for not using ordinary string streams.
  SharedText out_text;
  SharedText err_text;
  std::ostream out(&out_text);
  std::ostream err(&err_text);
  std::atomic<bool> interrupt{false};
  // The task refers to the streams and the flag by reference. The call to get() further down ends
  // it before they go out of scope.
  auto status = std::async(std::launch::async, [&] {
    return run_into({"monitor", "--port", sim.device()}, out, err, &interrupt);
  });
  wait_until([&] { return out_text.text().find("outputs  ") != std::string::npos; }, "the outputs");
  interrupt.store(true);
  EXPECT_EQ(status.get(), kExitOk) << err_text.text();
  const std::string text = out_text.text();
  EXPECT_NE(text.find("line     UAR8IO\n"), std::string::npos) << text;
  // The inputs given as 5 come as @E in the line and as bits 0 and 2 in the second line, I0 on the
  // left. The two lines must follow each other directly.
  EXPECT_NE(text.find("line     I@E\ninputs   10100000\n"), std::string::npos) << text;
}

TEST_F(ReadTest, MonitorShowsControlBytesFromTheModuleEscaped) {
  SharedText out_text;
  SharedText err_text;
  std::ostream out(&out_text);
  std::ostream err(&err_text);
  std::atomic<bool> interrupt{false};
  auto status = std::async(std::launch::async, [&] {
    return run_into({"monitor", "--port", pty.device()}, out, err, &interrupt);
  });
  // Waiting for the request makes sure that the verb has opened the port before the report is
  // sent.
  EXPECT_EQ(pty.read(2, 3s), "Q\r");
  // A name report whose bytes would clear the screen, ring the bell and start
  // a C1 control sequence, then an input report.
  pty.write(
      "NOne\x1b[2J\x07\x9b"
      "31m\\\xe4\rIAB\r");
  wait_until([&] { return out_text.text().find("inputs") != std::string::npos; }, "the inputs");
  interrupt.store(true);
  EXPECT_EQ(status.get(), kExitOk) << err_text.text();
  // The byte E4 arrives as the letter ä and is shown as such, while 9B is escaped and the
  // backslash doubled. AB in the input line is 0x12: bits 1 and 4 give 01001000.
  EXPECT_EQ(out_text.text(),
            "line     NOne\\u{1b}[2J\\u{7}\\u{9b}31m\\\\\u00e4\n"
            "line     IAB\n"
            "inputs   01001000\n");
}

TEST_F(CliTest, MonitorEndsWithAnErrorWhenTheModuleGoesAway) {
  // The simulator drops the connection by itself after 300 ms, so no interrupt is needed and the
  // verb has to notice the loss on its own.
  auto sim = start_sim({"--tick-ms", "0", "--unplug-after-ms", "300"});
  const Outcome outcome = run({"monitor", "--port", sim.device()});
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_TRUE(
      outcome.err.ends_with(fmt::format("orlanctl: the connection to {} was lost\n", sim.device())))
      << outcome.err;
}

// ---- invoke ----------------------------------------------------------------------

TEST_F(CliTest, InvokeAnswersWithTheCommandsJson) {
  auto sim = start_sim({"--tick-ms", "0"});
  const Outcome ping = run({"invoke", "--port", sim.device(), "--events", "ping"});
  EXPECT_EQ(ping.status, kExitOk) << ping.err;
  // A command without a result still prints a JSON value, so a script can parse stdout after each
  // success.
  EXPECT_EQ(ping.out, "null\n");
  EXPECT_NE(ping.err.find(
                fmt::format(R"({{"event":"serial://disconnected","payload":"{}"}})", sim.device())),
            std::string::npos)
      << "--events prints each event as a JSON line: " << ping.err;

  // This command works without a port, so none is given. An error goes to stderr as one record and
  // leaves stdout empty.
  const Outcome preset = run({"invoke", "load_preset", R"({"name": "Default"})"});
  EXPECT_EQ(preset.status, kExitFailed);
  EXPECT_EQ(preset.out, "");
  EXPECT_EQ(preset.err, R"({"code":"preset_not_found","message":"preset \"Default\" not found",)"
                        R"("values":{"name":"Default"}})"
                        "\n");
}

// The module's commands only send: a port where nothing answers is no
// failure for them (the help says so, and points at read).
TEST_F(CliTest, InvokeOfAModuleCommandSucceedsOnceTheLineIsSent) {
  orlan::test::Pty silent;
  for (const std::vector<std::string>& command : {std::vector<std::string>{"ping"},
                                                  {"query"},
                                                  {"read_inputs"},
                                                  {"write_name", R"({"name": "Pump"})"}}) {
    // The command and its JSON argument follow the options, so one loop serves the commands with
    // and without an argument.
    std::vector<std::string> args = {"invoke", "--port", silent.device()};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, kExitOk) << command[0] << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "null\n") << command[0];
  }
  // The pseudo-terminal has kept what the runs wrote. Finding the name in it shows that success
  // meant a line was really sent.
  EXPECT_NE(silent.drain(50ms).find("Pump"), std::string::npos) << "the lines were sent";
}

// A flow-control byte inside a name would stop the module's own output, an LF
// would end the line early: such names, and names longer than the module
// keeps, fail before a single byte of them goes out.
TEST_F(ReadTest, InvokeWriteNameRefusesWhatTheModuleCannotStore) {
  // What connecting alone puts on the line.
  const Outcome connected = run({"invoke", "--port", pty.device(), "connected_port"});
  ASSERT_EQ(connected.status, kExitOk) << connected.err;
  // Connecting sends lines of its own. They are recorded here as the standard for comparison, as
  // "nothing was sent" would be wrong even for a refused name.
  const std::string on_connect = pty.drain(300ms);

  struct Case {
    std::string name;
    std::string code;
  };
  // The name with a NUL needs its length, or it would be cut to "a" and accepted. The last name
  // has 21 characters, one more than the module keeps. The literals are split because "b" is a hex
  // digit and would become part of the escape.
  const std::vector<Case> cases = {
      {"a\x13"
       "b",
       "module_name_not_storable"},
      {"a\x11"
       "b",
       "module_name_not_storable"},
      {"a\nb", "module_name_not_storable"},
      {std::string("a\0b", 3), "module_name_not_storable"},
      {std::string(21, 'x'), "module_name_too_long"},
  };
  for (const auto& c : cases) {
    // The name passes through the JSON writer, which escapes the control characters. Put into the
    // text by hand, they would make the argument invalid JSON, and another error would hide the
    // one tested.
    const Outcome outcome = run(
        {"invoke", "--port", pty.device(), "write_name", json::to_text(Json{{"name", c.name}})});
    EXPECT_EQ(outcome.status, kExitFailed) << c.name;
    EXPECT_EQ(parsed(outcome.err)["code"], c.code) << outcome.err;
    // The drain also empties the line for the next case. Bytes left over would be taken for output
    // of the following run.
    EXPECT_EQ(pty.drain(300ms), on_connect) << "the name went out: " << c.name;
  }
}

TEST_F(CliTest, InvokeWithAMissingArgumentPrintsTheBridgesText) {
  const Outcome outcome = run({"invoke", "save_config", R"({"name": "x"})"});
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_EQ(outcome.out, "");
  // The error is a JSON string with its quotes, not a record with a code: a missing argument is
  // noticed before the command itself runs.
  EXPECT_EQ(outcome.err,
            "\"invalid args `config` for command `save_config`: missing required key\"\n");
  EXPECT_FALSE(std::filesystem::exists(home / "net.orlan.config")) << "nothing was written";
}

TEST_F(CliTest, AnUnknownCommandIsAUsageError) {
  const Outcome outcome = run({"invoke", "reboot"});
  // An unknown command gives kExitUsage, while a known one that fails gives kExitFailed. A script
  // can thus tell a typing error from a real failure.
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err,
            "orlanctl: unknown command 'reboot'; 'orlanctl invoke --list' lists the commands\n"
            "Try 'orlanctl invoke --help'.\n");
}

// ---- configs ---------------------------------------------------------------------

std::string stored_config_text(std::string_view module_name) {
  // Name, one channel and the watchdog differ from a new configuration, so a store that lost one
  // of them would change the text.
  StoredConfig config;
  config.module_name = module_name;
  config.channels[4].func = Func::Cross;
  config.watchdog = {7, 3};
  return *to_file_text(config);
}

// A legacy file whose name field holds `name` (at most 20 bytes).
std::string legacy_file(std::string_view name) {
  // The file is all zero bytes apart from the name, which starts at offset 73. As many bytes are
  // replaced as the name is long, so the size stays 985. A shorter name is followed by zeros, and
  // an empty one leaves the field blank.
  std::string bytes(985, '\0');
  bytes.replace(73, name.size(), name);
  return bytes;
}

TEST_F(CliTest, ConfigsWorkOnTheSameStore) {
  const auto source = files / "pump.json";
  write_file(source, stored_config_text("Pump"));

  EXPECT_EQ(run({"configs", "list"}).out, "no stored configurations\n");
  // The spaces around the name are removed, and the later commands find the configuration as "Pump
  // 1". The name is independent of the module name "Pump" inside the file.
  EXPECT_EQ(run({"configs", "save", " Pump 1 ", source.string()}).status, kExitOk);
  EXPECT_EQ(read_file(home / "net.orlan.config" / "configs" / "Pump 1.json"),
            stored_config_text("Pump"))
      << "where Orlan Config looks for it, under the trimmed name";

  const Outcome list = run({"configs", "list", "--json"});
  ASSERT_EQ(list.status, kExitOk);
  const Json entries = parsed(list.out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "Pump 1");
  EXPECT_TRUE(entries[0]["saved_at_ms"].is_number());

  // Showing adds a line break for the terminal. The export below has none, so the exported file
  // equals the stored one byte for byte.
  EXPECT_EQ(run({"configs", "show", "Pump 1"}).out, stored_config_text("Pump") + "\n");
  const auto exported = files / "out.json";
  EXPECT_EQ(run({"configs", "export", "Pump 1", exported.string()}).status, kExitOk);
  EXPECT_EQ(read_file(exported), stored_config_text("Pump"));

  EXPECT_EQ(run({"configs", "delete", "Pump 1"}).status, kExitOk);
  // A deleted configuration is reported like one that never existed, with the code in brackets.
  const Outcome gone = run({"configs", "show", "Pump 1"});
  EXPECT_EQ(gone.status, kExitFailed);
  EXPECT_EQ(gone.err, "orlanctl: config \"Pump 1\" not found [config_not_found]\n");
}

TEST_F(CliTest, ExportRefusesAPipeAndLeavesItAPipe) {
  const auto source = files / "pump.json";
  write_file(source, stored_config_text("Pump"));
  ASSERT_EQ(run({"configs", "save", "Pump", source.string()}).status, kExitOk);
  const auto fifo = files / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome outcome = run({"configs", "export", "Pump", fifo.string()});
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_EQ(outcome.err,
            fmt::format("orlanctl: {} is a named pipe, not a regular file; nothing was "
                        "exported and it was left as it is "
                        "[export_target_not_regular]\n",
                        fifo.string()));
  struct stat st {};
  // lstat looks at the entry itself and does not open it. Opening the pipe could block, and an
  // export that put a regular file in its place would be seen here.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliTest, ImportsAreSavedUnderANewNameOnly) {
  // The name inside the file differs from the file name on purpose: the first case below shows
  // that --save without a name takes "pump" from the file name and not "From file".
  write_file(files / "pump.json", stored_config_text("From file"));
  write_file(files / "named.cfg", legacy_file("Pumpe "));
  write_file(files / "nameless.cfg", legacy_file(""));
  ASSERT_EQ(run({"configs", "save", "pump", (files / "pump.json").string()}).status, kExitOk);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const auto path = [&](const char* name) { return (files / name).string(); };
  // The text is used as a format string for several names. It is not a compile-time constant, so
  // the formatter needs it wrapped in fmt::runtime.
  const std::string taken =
      "orlanctl: a configuration named \"{}\" already exists; choose "
      "another name with --save NAME\n";
  // The order of the cases matters, because each save takes a name that a later case runs into. "
  // Pump B" clashes with "Pump B" after trimming, and the second nameless file clashes with the
  // "legacy-import" left by the first: no number is added to get around it.
  const std::vector<Case> cases = {
      {{"configs", "import", path("pump.json"), "--save"},
       kExitFailed,
       fmt::format(fmt::runtime(taken), "pump")},
      {{"configs", "import", "--save", "Pump B", path("pump.json")},
       kExitOk,
       "saved as \"Pump B\"\n"},
      {{"configs", "import", "--save", " Pump B", path("pump.json")},
       kExitFailed,
       fmt::format(fmt::runtime(taken), "Pump B")},
      {{"configs", "import-legacy", path("named.cfg"), "--save"}, kExitOk, "saved as \"Pumpe\"\n"},
      {{"configs", "import-legacy", path("nameless.cfg"), "--save"},
       kExitOk,
       "saved as \"legacy-import\"\n"},
      {{"configs", "import-legacy", path("nameless.cfg"), "--save"},
       kExitFailed,
       fmt::format(fmt::runtime(taken), "legacy-import")},
      {{"configs", "import", path("pump.json"), "--save", "a/b"},
       kExitFailed,
       "orlanctl: config name \"a/b\" contains forbidden characters [config_unsafe_name]\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.args[1] << ' ' << c.args[2];
    EXPECT_EQ(outcome.err, c.err) << c.args[1] << ' ' << c.args[2];
    // The imported configuration goes to stdout even when saving it is refused, so this holds for
    // the failed cases as well.
    EXPECT_TRUE(parse_stored_config(outcome.out).has_value()) << "the import is printed";
  }

  const Json entries = parsed(run({"configs", "list", "--json"}).out);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e["name"]);
  // The order of the list is not part of this test. Sorting goes by byte value, which puts capital
  // letters before small ones.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Pump B", "Pumpe", "legacy-import", "pump"}));
  EXPECT_EQ(parsed(run({"configs", "show", "pump"}).out)["module_name"], "From file")
      << "the refused import left the stored one alone";
}

// Entries that are no configuration are listed apart, by file and reason;
// the JSON list stays one of configurations.
TEST_F(CliTest, ConfigsListShowsUnreadableEntriesApart) {
  const auto store = home / "net.orlan.config" / "configs";
  std::filesystem::create_directories(store);
  // One good entry stands beside three kinds of bad ones: JSON of the wrong shape, an empty file
  // and a symbolic link.
  write_file(store / "Pump.json", stored_config_text("Pump"));
  write_file(store / "x.json", "[1,2,3]");
  write_file(store / "empty.json", "");
  // The target is a file outside the store that ordinary users cannot read. The expected reason is
  // the link itself, not a failed attempt to read what it points to.
  std::filesystem::create_symlink("/etc/shadow", store / "shadow.json");

  const Outcome list = run({"configs", "list"});
  ASSERT_EQ(list.status, kExitOk) << list.err;
  const std::string apart =
      "unreadable: empty.json (empty)\n"
      "unreadable: shadow.json (a symbolic link, not followed)\n"
      "unreadable: x.json (not a configuration)\n";
  EXPECT_NE(list.out.find("Pump"), std::string::npos) << list.out;
  EXPECT_TRUE(list.out.ends_with(apart)) << list.out;
  // The last line without "unreadable: " has 29 characters including its line break. If the first
  // match is at that place, the file is not listed a second time further up among the
  // configurations.
  EXPECT_EQ(list.out.find("x.json"), list.out.size() - 29) << "only apart";
  const Json entries = parsed(run({"configs", "list", "--json"}).out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "Pump");

  const Outcome shown = run({"configs", "show", "shadow"});
  EXPECT_EQ(shown.status, kExitFailed);
  EXPECT_EQ(shown.err,
            "orlanctl: the stored configuration \"shadow\" cannot be used: its file is a symbolic "
            "link, not followed [config_unreadable]\n");
  // Deleting has to work for an entry that cannot be shown, or it could not be cleared through the
  // program. The link is what goes, as the next check shows.
  EXPECT_EQ(run({"configs", "delete", "shadow"}).status, kExitOk);
  EXPECT_FALSE(std::filesystem::is_symlink(store / "shadow.json"));
}

TEST_F(CliTest, PortsListsAsJson) {
  const Outcome outcome = run({"ports", "--json"});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  // Which ports exist depends on the computer running the test, so only the shape is checked. An
  // empty array is a valid answer.
  EXPECT_TRUE(parsed(outcome.out).is_array());
}

}  // namespace
}  // namespace orlan::cli::test
