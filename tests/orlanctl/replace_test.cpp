// replace: a new simulated module gets what the journal says the old one was
// last verified to hold.
#include <signal.h>

#include <algorithm>

#include <fmt/format.h>

#include "child_process.hpp"
#include "cli_fixture.hpp"
#include "core/journal/sqlite_journal.hpp"

namespace orlan::cli::test {
namespace {

using json::Json;

// The serial numbers of module(103) and module(104) in the notation the program prints: the bytes
// 0,0,1,35,69,103 are 00:00:01:23:45:67 in hex, and 104 is 68.
constexpr std::string_view kOld = "00:00:01:23:45:67";
constexpr std::string_view kNew = "00:00:01:23:45:68";

// Several simulated modules run side by side in these tests. The last byte of the serial number
// tells them apart and also names the log, so a test can ask what one particular module received.
class ReplaceTest : public CliTest {
 protected:
  // A module with a quick restart, serial ...:45:LAST.
  sim::SimProcess module(int last, std::vector<std::string> extra = {}) {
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
    // The extra options go after the defaults, for example "--model", "R4IO" for a module of
    // another model.
    args.insert(args.end(), extra.begin(), extra.end());
    return start_sim(args);
  }

  // The name depends on the last serial byte alone, so two modules started with the same byte in
  // one test would write to the same log.
  std::filesystem::path log_of(int last) const { return files / fmt::format("sim{}.log", last); }

  // Writes a renamed configuration with channel 6 direct (and channel 1 too,
  // when told) to `port` and gives the file.
  std::filesystem::path commission(const std::string& port, bool channel_1_too = false) {
    // The configuration is built from what the module itself reports, so that the write below
    // differs from it in the name and the chosen channels and in nothing else.
    const Outcome before = run({"read", "--port", port});
    EXPECT_EQ(before.status, kExitOk) << before.err;
    Json wanted = parsed(before.out);
    // These three keys describe the module and the present state of its lines. What is left are
    // the settings that a configuration file holds.
    for (const char* key : {"module", "inputs", "outputs"}) wanted.erase(key);
    wanted["module_name"] = "Line 3";
    wanted["channels"][6] = {{"func", "direct"},
                             {"inputs", 1},
                             {"t1", {{"value", 0}, {"base", "ms"}}},
                             {"t2", {{"value", 0}, {"base", "ms"}}},
                             {"negate", 0}};
    // A second changed channel gives the write two channel lines, and so a point between them at
    // which a test can interrupt it.
    if (channel_1_too) wanted["channels"][1] = wanted["channels"][6];
    const auto file = files / "wanted.json";
    write_file(file, wanted.dump(2));
    // This write is more than preparation: its verified entry in the journal is what `replace`
    // later takes the old module's configuration from.
    const Outcome written = run({"write", "--port", port, file.string()});
    EXPECT_EQ(written.status, kExitOk) << written.err;
    return file;
  }

  std::vector<Entry> journalled(std::string_view serial) {
    // The journal is opened anew by its path, next to the runs that wrote it, and filtered by
    // serial number. The entries come newest first, so a search from the front finds the latest
    // one of its kind.
    auto found = SqliteJournal(journal_path()).entries({std::string(serial)});
    EXPECT_TRUE(found.has_value());
    // A journal that could not be read has already failed the test above. The empty list lets the
    // caller go on without touching a missing value.
    return found.value_or(std::vector<Entry>{});
  }
};

// The old serial number is typed without colons here, while the output shows it with them:
// 000001234567 and 00:00:01:23:45:67 name the same module.
TEST_F(ReplaceTest, TheNewModuleGetsTheOldOnesLastVerifiedConfiguration) {
  auto old_module = module(103);
  const auto file = commission(old_module.device());
  auto new_module = module(104);

  const Outcome replaced =
      run({"replace", "--port", new_module.device(), "--old", "000001234567", "--yes"});
  ASSERT_EQ(replaced.status, kExitOk) << replaced.err;
  EXPECT_TRUE(replaced.out.starts_with(
      fmt::format("Changes to the module on {} ({}) (module value → the configuration {} last "
                  "verified):\n  Name: Bench module → Line 3\n",
                  new_module.device(), kNew, kOld)))
      << replaced.out;
  EXPECT_TRUE(replaced.out.ends_with(
      fmt::format("Written and verified.\nModule {} replaced {}.\n", kNew, kOld)))
      << replaced.out;
  // Just the name, the one changed channel and the restart reach the new module. The rest of the
  // old configuration equals what a fresh simulator holds, so it is not sent.
  EXPECT_EQ(writes_in_log(read_file(log_of(104))),
            (std::vector<std::string>{"nLine 3", "z6@A@A@@@@@@@@@@@@", "X"}));

  const Outcome read_back = run({"read", "--port", new_module.device()});
  const Json now = parsed(read_back.out);
  const Json wanted = parsed(read_file(file));
  // The settings are compared key by key. The whole documents could not be equal, since the
  // "module" part carries the serial number.
  for (const char* key : {"module_name", "channels", "watchdog"}) {
    EXPECT_EQ(now[key], wanted[key]) << key;
  }

  const std::vector<Entry> entries = journalled(kNew);
  const auto replace_at = std::ranges::find(entries, "replace", &Entry::operation);
  // This has to be an assertion that stops the test, because the next line dereferences the
  // iterator.
  ASSERT_NE(replace_at, entries.end());
  const Entry& replace = *replace_at;
  EXPECT_EQ(replace.result, "verified");
  EXPECT_EQ(replace.module.serial, kNew);
  EXPECT_EQ(replace.details, (Json{{"old_serial", kOld}, {"new_serial", kNew}}));
  const Outcome listed = run({"journal", "--serial", std::string(kNew)});
  EXPECT_NE(listed.out.find(fmt::format("verified (module {} replaced {})", kNew, kOld)),
            std::string::npos)
      << listed.out;

  // The new module's own verified write now stands for it in turn.
  auto third = module(105);
  // The old serial number is now that of the second module. No `write` was run on it, so this
  // passes only if the write made by `replace` counts as a verified one. The third module's last
  // byte, 105, is 69 in hex.
  const Outcome again =
      run({"replace", "--json", "--port", third.device(), "--old", std::string(kNew), "--yes"});
  EXPECT_EQ(again.status, kExitOk) << again.err;
  const Json document = parsed(again.out);
  EXPECT_EQ(document["result"], "verified");
  EXPECT_EQ(document["verified"], true);
  EXPECT_EQ(document["old_serial"], kNew);
  EXPECT_EQ(document["new_serial"], "00:00:01:23:45:69");
}

// Ctrl+C between two channel lines: the rest is not sent, the outcome names
// what the new module got, and the journal keeps it as an interrupted write.
TEST_F(ReplaceTest, CtrlCStopsTheWriteAndSaysWhatTheNewModuleGot) {
  auto old_module = module(103);
  commission(old_module.device(), true);
  auto new_module = module(104);

  ChildProcess child({ORLANCTL_PATH, "replace", "--json", "--port", new_module.device(), "--old",
                      std::string(kOld), "--yes"});
  // The name and channel 1 are the two lines waited for. Channel 6 and the restart are still to
  // come at that moment, which is what the lists "sent" and "not_sent" below depend on.
  wait_until([&] { return writes_in_log(read_file(log_of(104))).size() == 2; },
             "the first channel line");
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(), kExitInterrupted) << child.err();
  const std::vector<std::string> got = writes_in_log(read_file(log_of(104)));
  // The log is read again after the program has ended: still two lines, so neither channel 6 nor
  // the restart went out after the signal.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[1].starts_with("z1")) << got[1];

  const Json document = parsed(child.out());
  EXPECT_EQ(document["result"], "interrupted");
  EXPECT_EQ(document["written"], true);
  EXPECT_EQ(document["sent"], Json::array({"name", "channel 1"}));
  EXPECT_EQ(document["not_sent"], Json::array({"channel 6", "restart"}));
  EXPECT_EQ(document["new_serial"], kNew);

  const std::vector<Entry> entries = journalled(kNew);
  const auto replace = std::ranges::find(entries, "replace", &Entry::operation);
  ASSERT_NE(replace, entries.end());
  // One interrupted run leaves two entries, "replace" and the "write" it made. Both have to be
  // "failed": a write recorded as verified could later be taken as the source for another
  // replacement.
  EXPECT_EQ(replace->result, "failed");
  EXPECT_EQ(replace->details.value("error", ""), "interrupted");
  const auto write = std::ranges::find(entries, "write", &Entry::operation);
  ASSERT_NE(write, entries.end());
  EXPECT_EQ(write->result, "failed");
  EXPECT_EQ(write->details.value("written", Json()), Json::array({"name", "channel 1"}));
  EXPECT_EQ(std::ranges::count(entries, "check", &Entry::operation), 0) << "nothing was checked";
}

// Each refusal sends nothing to the module on the port.
TEST_F(ReplaceTest, RefusesWhatTheJournalCannotVouchForOrAModuleOfAnotherModel) {
  auto old_module = module(103);
  commission(old_module.device());
  auto unwritten = module(110);
  // Reading puts the module into the journal without a write. That separates "only read, never
  // written" from a serial number the journal has never seen.
  ASSERT_EQ(run({"read", "--port", unwritten.device()}).status, kExitOk);

  auto other_model = module(104, {"--model", "R4IO"});
  auto same_model = module(105);
  struct Case {
    std::string what;
    // The simulators are held by reference, so they have to outlive the table. They are declared
    // before it for that reason.
    const sim::SimProcess& target;
    int last;
    std::string old;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"another model", other_model, 104, std::string(kOld),
       fmt::format("orlanctl: the module on {} is a R4IOA, but {} was a R8IOA: a replacement must "
                   "be of the same model; nothing was sent\n",
                   other_model.device(), kOld)},
      {"unknown serial", same_model, 105, "00:00:00:00:00:01",
       "orlanctl: the journal knows no module with the serial number 00:00:00:00:00:01; nothing "
       "was sent\n"},
      {"only read, never written", same_model, 105, "00:00:01:23:45:6e",
       "orlanctl: the journal has no verified write for the module 00:00:01:23:45:6E: no write to "
       "it was checked as verified, so what it held is not known; nothing was sent\n"},
      {"the old module itself", old_module, 103, std::string(kOld),
       fmt::format("orlanctl: the module on {} is {} itself, not a replacement; 'orlanctl write' "
                   "writes to it; nothing was sent\n",
                   old_module.device(), kOld)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The writes are counted before and after the run because the old module is a target too, and
    // its log already holds the lines from commissioning.
    const std::size_t before = writes_in_log(read_file(log_of(c.last))).size();
    const Outcome outcome = run({"replace", "--port", c.target.device(), "--old", c.old, "--yes"});
    EXPECT_EQ(outcome.status, kExitFailed);
    EXPECT_TRUE(outcome.err.ends_with(c.error)) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(writes_in_log(read_file(log_of(c.last))).size(), before) << "nothing was written";
  }
  // The log of module 105 is free of any received line, not only of writes: both cases aimed at it
  // are refused from the journal alone. The other model and the old module have to be asked first
  // who they are.
  EXPECT_EQ(read_file(log_of(105)).find("rx "), std::string::npos)
      << "the journal is asked before the module";
  // The newest entry of the old module is still not a "replace", so a refusal leaves no such entry
  // under its serial number.
  EXPECT_TRUE(journalled(kOld).front().operation != "replace");

  // Without --yes the program would have to ask, and this run has no terminal to ask on. That
  // counts as wrong usage, with a status different from that of the refusals above.
  const Outcome no_terminal =
      run({"replace", "--port", same_model.device(), "--old", std::string(kOld)});
  EXPECT_EQ(no_terminal.status, kExitUsage);
  EXPECT_TRUE(no_terminal.err.starts_with(
      "orlanctl: replace asks before it writes to the module, and stdin is not a terminal; add "
      "--yes to write without asking\n"))
      << no_terminal.err;
}

}  // namespace
}  // namespace orlan::cli::test
