// apply: one file onto several simulated modules at once.
#include <signal.h>

#include <algorithm>

#include <fmt/format.h>

#include "child_process.hpp"
#include "cli_fixture.hpp"
#include "core/journal/sqlite_journal.hpp"

namespace orlan::cli::test {
namespace {

using json::Json;

// Matches byte for byte, so the spacing and punctuation of an expected line count as well.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Starts simulated modules whose number is both the last byte of the serial and part of the log's
// name, so a test can look up what a module received from the number alone. module(103) logs to
// sim103.log and has the serial 00:00:01:23:45:67, because 103 is 0x67; 104 gives 68 in the same
// way.
class ApplyTest : public CliTest {
 protected:
  // A module with a quick restart, serial ...:45:LAST, logging to its own file.
  sim::SimProcess module(int last, std::vector<std::string> extra = {}) {
    // The serial goes in as decimal bytes and comes back from orlanctl in hex: 0,0,1,35,69,103 is
    // shown as 00:00:01:23:45:67.
    std::vector<std::string> args = {"--tick-ms",
                                     "0",
                                     "--boot-window-ms",
                                     "200",
                                     "--reboot-ms",
                                     "100",
                                     "--serial",
                                     fmt::format("0,0,1,35,69,{}", last),
                                     "--log",
                                     log_of(last).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return start_sim(args);
  }

  // Depends on the number alone, so two modules of one test need different numbers or they would
  // log to the same file.
  std::filesystem::path log_of(int last) const { return files / fmt::format("sim{}.log", last); }

  // The settings of a bench module, renamed and with channel 6 direct.
  std::filesystem::path wanted_file(const std::string& port) {
    // The file starts from what the module on this port holds now, so the module must be running,
    // and what the file changes is known exactly: the name and channel 6.
    const Outcome before = run({"read", "--port", port});
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
    EXPECT_EQ(before.status, kExitOk) << before.err;
    Json wanted = parsed(before.out);
    wanted.erase("module");
    wanted.erase("inputs");
    wanted.erase("outputs");
    wanted["module_name"] = "Line 3";
    // The index counts from 0 and is the number used on the wire and in the messages too:
    // channels[6] goes out as the line starting with z6 and is called channel 6.
    wanted["channels"][6] = {{"func", "direct"},
                             {"inputs", 1},
                             {"t1", {{"value", 0}, {"base", "ms"}}},
                             {"t2", {{"value", 0}, {"base", "ms"}}},
                             {"negate", 0}};
    const auto file = files / "wanted.json";
    write_file(file, wanted.dump(2));
    return file;
  }

  // As wanted_file, with channel 1 direct as well: two channel lines 500 ms apart.
  std::filesystem::path two_channels_file(const std::string& port) {
    // Writes over the file that wanted_file made and returns the same path, so a test can use one
    // of the two, not both side by side.
    const auto file = wanted_file(port);
    Json wanted = parsed(read_file(file));
    wanted["channels"][1] = wanted["channels"][6];
    write_file(file, wanted.dump(2));
    return file;
  }
};

// What a module's line says of a write that Ctrl+C stopped after `logged`
// (what the simulator received of the name, channel 1, channel 6, restart).
std::string interrupted_line(const std::vector<std::string>& logged) {
  // Must stay in the order in which the lines are sent, because only the number of logged lines is
  // used below, not their content.
  const std::vector<std::string> parts = {"name", "channel 1", "channel 6", "the restart"};
  if (logged.empty()) return "not written (interrupted)";
  // The count splits the parts in two: with 2 lines logged the text is "sent name, channel 1; not
  // sent: channel 6, the restart". The min keeps the iterators inside the list should a log hold
  // more than four lines.
  const auto sent = static_cast<std::ptrdiff_t>(std::min(logged.size(), parts.size()));
  return fmt::format("partly written (interrupted): sent {}; not sent: {}",
                     fmt::join(parts.begin(), parts.begin() + sent, ", "),
                     fmt::join(parts.begin() + sent, parts.end(), ", "));
}

// Ctrl+C while the modules take their channels: no line follows it, a line on
// its way is finished, each module's line says what it got, and so does the
// journal.
TEST_F(ApplyTest, CtrlCStopsEveryWriteAtItsNextLineAndSaysWhatWent) {
  auto a = module(103);
  auto b = module(104);
  const auto file = two_channels_file(a.device());

  // A real SIGINT needs a process of its own, so this runs the built program instead of calling
  // run(). With --yes there is no question to hold it up.
  ChildProcess child(
      {ORLANCTL_PATH, "apply", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  // The two lines are the name and channel 1. The signal then falls into the 500 ms before channel
  // 6, which is what makes the expected split below predictable for this module.
  wait_until([&] { return writes_in_log(read_file(log_of(103))).size() == 2; },
             "the first channel line");
  child.signal(SIGINT);
  // wait() also joins the thread that collects the output, so out() and err() are complete from
  // here on.
  EXPECT_EQ(child.wait(), kExitInterrupted) << child.err();

  const std::vector<std::string> at_a = writes_in_log(read_file(log_of(103)));
  // ASSERT, because the next check reads at_a[1].
  ASSERT_EQ(at_a.size(), 2u) << "nothing after the interrupt";
  EXPECT_TRUE(at_a[1].starts_with("z1")) << at_a[1];
  EXPECT_TRUE(
      contains(child.out(), fmt::format("{}  00:00:01:23:45:67  partly written (interrupted): sent "
                                        "name, channel 1; not sent: channel 6, the restart\n",
                                        a.device())))
      << child.out();
  // The other module is at about the same step; its line says what it holds.
  const std::vector<std::string> at_b = writes_in_log(read_file(log_of(104)));
  // The signal is timed by the first module's log, so this one may have got fewer lines. Its
  // expected text is therefore built from its own log, but it must not have gone past channel 1
  // either.
  EXPECT_LE(at_b.size(), 2u);
  EXPECT_TRUE(contains(
      child.out(), fmt::format("{}  00:00:01:23:45:68  {}\n", b.device(), interrupted_line(at_b))))
      << child.out();
  EXPECT_TRUE(child.out().ends_with("0 of 2 modules verified (2 interrupted).\n")) << child.out();
  // Channel 6 must not even be announced as progress.
  EXPECT_FALSE(contains(child.err(), "writing output O6")) << child.err();

  auto entries = SqliteJournal(journal_path()).entries({"00:00:01:23:45:67"});
  ASSERT_TRUE(entries.has_value() && !entries->empty());
  const Entry& write = entries->front();
  EXPECT_EQ(write.operation, "write") << "no check follows it";
  EXPECT_EQ(write.result, "failed");
  // A missing key gives the default, null here and an empty string below, so the check fails
  // instead of throwing.
  EXPECT_EQ(write.details.value("written", Json()), Json::array({"name", "channel 1"}));
  EXPECT_EQ(write.details.value("error", ""), "interrupted");
}

// Ctrl+C at the question: nothing is sent, each module says so.
TEST_F(ApplyTest, CtrlCAtTheQuestionSendsNothing) {
  auto a = module(103);
  auto b = module(104);
  const auto file = wanted_file(a.device());
  // Takes the place of the signal: run() gets the flag directly, so no child process is needed.
  std::atomic<bool> interrupt{false};
  // Ends the input without an answer, as the end-of-input case of the test on asking does. There
  // the run ends with kExitFailed; the flag set here is what turns it into kExitInterrupted.
  answer = [&] {
    interrupt.store(true);
    return std::optional<std::string>();
  };
  const Outcome outcome = run(
      {"apply", "--json", file.string(), "--port", a.device(), "--port", b.device()}, &interrupt);
  EXPECT_EQ(outcome.status, kExitInterrupted) << outcome.err;
  const Json document = parsed(outcome.out);
  // With an empty list the loop below would check nothing and still pass.
  ASSERT_EQ(document["modules"].size(), 2u) << outcome.out;
  for (const Json& m : document["modules"]) {
    EXPECT_EQ(m["result"], "interrupted");
    EXPECT_EQ(m["written"], false);
    EXPECT_EQ(m["sent"], Json::array());
    // Lists just what differs from the module, in sending order. The JSON says "restart" where the
    // text output says "the restart".
    EXPECT_EQ(m["not_sent"], Json::array({"name", "channel 6", "restart"}));
  }
  EXPECT_EQ(document["summary"]["interrupted"], 2);
  // The report alone is no proof, so the modules' own logs are checked for writes as well.
  for (int last : {103, 104}) EXPECT_TRUE(writes_in_log(read_file(log_of(last))).empty());
}

// Runs the same apply twice. The first run has to write, restart and verify both modules; the
// second finds the file's values already there and must leave the modules alone.
TEST_F(ApplyTest, WritesEveryModuleAtOnceAndVerifiesEach) {
  auto a = module(103);
  auto b = module(104);
  const auto file = wanted_file(a.device());

  const Outcome outcome =
      run({"apply", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.out << outcome.err;
  for (const auto& [port, serial] :
       {std::pair{a.device(), "00:00:01:23:45:67"}, std::pair{b.device(), "00:00:01:23:45:68"}}) {
    EXPECT_TRUE(contains(
        outcome.out, fmt::format("Changes to the module on {} ({}) (module value → value in {}):\n"
                                 "  Name: Bench module → Line 3\n",
                                 port, serial, file.string())))
        << outcome.out;
    // The line breaks on both sides pin the whole line, so "verified (no changes)" would not pass
    // here.
    EXPECT_TRUE(contains(outcome.out, fmt::format("\n{}  {}  verified\n", port, serial)))
        << outcome.out;
    // Progress says whose it is.
    EXPECT_TRUE(contains(outcome.err, fmt::format("{}: the module is back\n", port)))
        << outcome.err;
  }
  EXPECT_TRUE(outcome.out.ends_with("2 of 2 modules verified.\n")) << outcome.out;
  // Both changes come before any outcome.
  EXPECT_LT(outcome.out.rfind("Changes to the module"), outcome.out.find("  verified\n"));
  for (int last : {103, 104}) {
    // Comparing the whole list proves the order, with the restart last, and that no unchanged
    // setting was sent.
    EXPECT_EQ(writes_in_log(read_file(log_of(last))),
              (std::vector<std::string>{"nLine 3", "z6@A@A@@@@@@@@@@@@", "X"}))
        << last;
  }

  // Once they hold it, nothing more is sent, and they still count as verified.
  const Outcome again =
      run({"apply", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  EXPECT_EQ(again.status, kExitOk) << again.err;
  EXPECT_TRUE(contains(again.out,
                       fmt::format("{}  00:00:01:23:45:67  verified (no changes)\n", a.device())))
      << again.out;
  // The three lines are those of the first run; a second write would have made it more.
  EXPECT_EQ(writes_in_log(read_file(log_of(104))).size(), 3u);
}

// A module that does not take the name is named in its line; the other one
// is written all the same.
TEST_F(ApplyTest, AModuleThatDoesNotTakeAValueFailsAloneAndTheExitSaysSo) {
  auto a = module(103);
  auto b = module(104, {"--keep-name"});
  // Nothing is created at this path, so opening the port fails.
  const std::string missing = (files / "ttyUSB9").string();
  const auto file = wanted_file(a.device());

  const Outcome outcome = run({"apply", file.string(), "--port", a.device(), "--port", b.device(),
                               "--port", missing, "--yes"});
  // One module that differs or fails is enough for this status, although the first one is
  // verified.
  EXPECT_EQ(outcome.status, kExitFailed) << outcome.err;
  EXPECT_TRUE(contains(outcome.out, fmt::format("{}  00:00:01:23:45:67  verified\n", a.device())))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, fmt::format("{}  00:00:01:23:45:68  differs (sent → reported): "
                                                "Name: Line 3 → Bench module\n",
                                                b.device())))
      << outcome.out;
  // The serial is read from the module, so a port that never opened shows a dash in its place.
  EXPECT_TRUE(
      contains(outcome.out, fmt::format("{}  -  failed: the module could not be read\n", missing)))
      << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("1 of 3 modules verified (1 differ, 1 failed).\n"))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.err, fmt::format("could not open {}", missing))) << outcome.err;

  // The first run left its mark: module 103 now holds every value and comes out as unchanged,
  // while 104 still has its old name, is written again and differs again.
  const Outcome as_json =
      run({"apply", "--json", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  EXPECT_EQ(as_json.status, kExitFailed) << as_json.err;
  const Json document = parsed(as_json.out);
  ASSERT_EQ(document["modules"].size(), 2u) << as_json.out;
  const Json& first = document["modules"][0];
  EXPECT_EQ(first["port"], a.device());
  EXPECT_EQ(first["serial"], "00:00:01:23:45:67");
  EXPECT_EQ(first["result"], "unchanged");
  EXPECT_EQ(first["changes"], Json::array());
  const Json& second = document["modules"][1];
  EXPECT_EQ(second["serial"], "00:00:01:23:45:68");
  EXPECT_EQ(second["result"], "differs");
  EXPECT_EQ(second["written"], true);
  // The module did report its settings after the write; it is the comparison that failed, not the
  // reading.
  EXPECT_EQ(second["reported"], true);
  EXPECT_EQ(second["verified"], false);
  // "from" is the value sent and "to" the one the module reported, the same direction as in the
  // text line above.
  EXPECT_EQ(second["differences"], Json::parse(R"([{"field": "name", "label": "Name",
                             "from": "Line 3", "to": "Bench module"}])"));
  EXPECT_EQ(document["summary"]["modules"], 2);
  EXPECT_EQ(document["summary"]["unchanged"], 1);
  EXPECT_EQ(document["summary"]["differs"], 1);
  EXPECT_EQ(document["summary"]["all_verified"], false);
}

TEST_F(ApplyTest, AsksOnceForAllModulesAndSendsNothingUnlessToldYes) {
  auto a = module(103);
  auto b = module(104);
  const auto file = wanted_file(a.device());

  // Runs before any answer is set, which is how the fixture shows a stdin that is not a terminal.
  const Outcome no_terminal = run({"apply", file.string(), "--port", a.device()});
  EXPECT_EQ(no_terminal.status, kExitUsage);
  EXPECT_TRUE(no_terminal.err.starts_with(
      "orlanctl: apply asks before it writes to the modules, and stdin is not a terminal; add "
      "--yes to write without asking\n"))
      << no_terminal.err;

  // A plain Enter and the end of input count as no, as the capital N in the prompt promises.
  for (const std::optional<std::string>& typed :
       std::vector<std::optional<std::string>>{"n", "", std::nullopt}) {
    SCOPED_TRACE(typed.value_or("(end of input)"));
    int asked = 0;
    // Holds references to this turn's counter and text, so each turn sets a new one before it
    // calls run().
    answer = [&] {
      ++asked;
      return typed;
    };
    const Outcome outcome =
        run({"apply", file.string(), "--port", a.device(), "--port", b.device()});
    EXPECT_EQ(outcome.status, kExitFailed);
    // Two modules, one question.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(contains(outcome.err, "Write to 2 modules? [y/N] ")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("orlanctl: not confirmed; nothing was sent to the modules\n"))
        << outcome.err;
  }
  // Covers all the refused runs above at once, so it has to come before the confirmed run, which
  // does write.
  for (int last : {103, 104}) EXPECT_TRUE(writes_in_log(read_file(log_of(last))).empty());

  int asked = 0;
  answer = [&] {
    ++asked;
    return std::optional<std::string>("y");
  };
  const Outcome yes = run({"apply", file.string(), "--port", a.device(), "--port", b.device()});
  EXPECT_EQ(yes.status, kExitOk) << yes.err;
  EXPECT_EQ(asked, 1);
  // The name, channel 6 and the restart.
  for (int last : {103, 104}) EXPECT_EQ(writes_in_log(read_file(log_of(last))).size(), 3u);
}

}  // namespace
}  // namespace orlan::cli::test
