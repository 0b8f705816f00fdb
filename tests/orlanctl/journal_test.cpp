// What orlanctl's verbs leave in the service journal, against the simulator.
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <future>

#include <fmt/format.h>

#include "cli_fixture.hpp"
#include "core/base/sha256.hpp"
#include "core/journal/sqlite_journal.hpp"

namespace orlan::cli::test {
namespace {

using json::Json;

// The form in which entries hold the serial. The --serial option also takes the bare digits, as
// the tests below do with 000001234567.
constexpr std::string_view kSimSerial = "00:00:01:23:45:67";
// Three records, which is the count the flash entry must give. The digest is taken over exactly
// these bytes, line ends included.
constexpr std::string_view kHexFile = ":020000040000FA\n:0400000001020304F2\n:00000001FF\n";

// CliTest's SetUp points the data folder into the test's own home, so the journal holds only what
// the test itself caused and exact entry counts can be asserted.
class JournalTest : public CliTest {
 protected:
  // Reads the database directly, not through the journal verb, and returns the newest entry first.
  // An unreadable journal fails the test and yields an empty list, so callers assert the size
  // before they index.
  std::vector<Entry> journalled(JournalFilter filter = {}) {
    auto found = SqliteJournal(journal_path()).entries(filter);
    EXPECT_TRUE(found.has_value()) << journal_error_text(found.error());
    return found.value_or(std::vector<Entry>{});
  }

  // The module's settings with another name, as a file for `write`.
  std::filesystem::path renamed_config(const sim::SimProcess& sim, const std::string& name) {
    // This read is a session of its own and leaves a connect entry in the journal, which tests
    // that count entries have to include.
    const Outcome read = run({"read", "--port", sim.device()});
    EXPECT_EQ(read.status, kExitOk) << read.err;
    Json wanted = *json::parse(read.out);
    wanted["module_name"] = name;
    const auto file = files / "wanted.json";
    write_file(file, wanted.dump(2));
    return file;
  }
};

TEST_F(JournalTest, AWriteIsListedWithWhatWasSentAndItsCheck) {
  auto sim = start_sim({"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "100"});
  const auto file = renamed_config(sim, "Line 3");
  const Outcome written = run({"write", "--port", sim.device(), file.string()});
  ASSERT_EQ(written.status, kExitOk) << written.err;

  // Asked for by bare digits, although the entries carry the serial with colons.
  const Outcome listed = run({"journal", "--serial", "000001234567", "--json"});
  ASSERT_EQ(listed.status, kExitOk) << listed.err;
  const auto entries = json::parse(listed.out);
  ASSERT_TRUE(entries.has_value() && entries->is_array()) << listed.out;
  ASSERT_EQ(entries->size(), 4u) << "the read's connect, then the write's connect, write, check";
  const Json& check = (*entries)[0];
  const Json& write = (*entries)[1];
  const Json& connect = (*entries)[2];
  // The connect entry describes the module as it was found, so it still has the old name; the
  // check entry further down has the new one.
  EXPECT_EQ(connect["operation"], "connect");
  EXPECT_EQ(connect["result"], "identified");
  EXPECT_EQ(connect["module"], (Json{{"model", "R8IOA"},
                                     {"serial", kSimSerial},
                                     {"firmware", "2.14"},
                                     {"name", "Bench module"}}));
  EXPECT_EQ(connect["port"], sim.device());
  EXPECT_EQ(connect["tool"], "orlanctl");
  EXPECT_EQ(connect["version"], "1.0.0");
  EXPECT_NE(connect["host"], "");

  EXPECT_EQ(write["operation"], "write");
  EXPECT_EQ(write["result"], "sent");
  // "written" names the parts that were sent, "changes" gives each differing field with its old
  // and new value.
  EXPECT_EQ(write["details"]["written"], Json::array({"name"}));
  ASSERT_EQ(write["details"]["changes"].size(), 1u);
  EXPECT_EQ(write["details"]["changes"][0]["field"], "name");
  EXPECT_EQ(write["details"]["changes"][0]["from"], "Bench module");
  EXPECT_EQ(write["details"]["changes"][0]["to"], "Line 3");
  // The whole configuration, not only what differed: what the module holds
  // after the check, as the file has it.
  const auto wanted = read_stored_config(write["details"]["wanted"]);
  ASSERT_TRUE(wanted.has_value()) << write["details"];
  // Both sides go through the parser and to_json, so the layout of the file plays no part in the
  // comparison.
  EXPECT_EQ(to_json(*wanted), to_json(*parse_stored_config(read_file(file))));

  EXPECT_EQ(check["operation"], "check");
  EXPECT_EQ(check["result"], "verified");
  EXPECT_EQ(check["details"]["differences"], Json::array());
  EXPECT_EQ(check["module"]["name"], "Line 3") << "as the module reports itself after the write";
  // Less-or-equal, since entries made in quick succession may carry the same time.
  EXPECT_LE(connect["time"].get<std::string>(), write["time"].get<std::string>());
  EXPECT_LE(write["time"].get<std::string>(), check["time"].get<std::string>());

  const Outcome other = run({"journal", "--serial", "00:00:00:00:00:01", "--json"});
  EXPECT_EQ(other.out, "[]\n") << "another module's history is empty";
}

// The write itself succeeds, but the module comes back from its reboot with another channel 6. The
// check must notice, fail the command and journal which fields differ.
TEST_F(JournalTest, AWriteTheModuleDoesNotKeepIsJournalledAsDiffering) {
  const auto log = files / "sim.log";
  const auto control = files / "control";
  auto sim = start_sim({"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "200", "--log",
                        log.string(), "--control", control.string()});
  const Outcome before = run({"read", "--port", sim.device()});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  Json wanted = *json::parse(before.out);
  wanted["channels"][6] = {{"func", "direct"},
                           {"inputs", 1},
                           {"t1", {{"value", 0}, {"base", "ms"}}},
                           {"t2", {{"value", 0}, {"base", "ms"}}},
                           {"negate", 0}};
  const auto file = files / "wanted.json";
  write_file(file, wanted.dump(2));
  // While the module reboots, channel 6 is changed behind the tool's back.
  auto meddler = std::async(std::launch::async, [&] {
    // Polls the simulator's log until the reboot command shows up as a whole line. By then the
    // write has been sent, and the settings have not yet been read back for the check.
    wait_until([&] { return read_file(log).find("\nrx X\n") != std::string::npos; },
               "the reboot line");
    // The temporary stream closes at the end of the statement, which pushes the line out to the
    // file at once.
    std::ofstream(control) << "store z6@B@B@B@A@@@@@@@@\n";
  });
  const Outcome written = run({"write", "--port", sim.device(), file.string()});
  // Joins the helper thread before any fatal assertion can leave the test, and passes on an
  // exception thrown in it.
  meddler.get();
  ASSERT_EQ(written.status, kExitFailed);

  const auto entries = journalled();
  // Only the two newest entries matter here; the connects of the read and the write lie behind
  // them.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[1].operation, "write");
  EXPECT_EQ(entries[1].details["written"], Json::array({"channel 6"}));
  const Entry& check = entries[0];
  EXPECT_EQ(check.operation, "check");
  EXPECT_EQ(check.result, "differs");
  std::vector<std::string> fields;
  for (const Json& d : check.details["differences"]) {
    EXPECT_EQ(d["channel"], 6);
    fields.push_back(d["field"].get<std::string>());
  }
  // t2 and negate came back as sent, so they are absent. The order is that of the fields within a
  // channel.
  EXPECT_EQ(fields, (std::vector<std::string>{"function", "inputs", "t1"}))
      << json::to_text(check.details);
  // In a check, "from" is the value sent and "to" the one reported, whereas in a write's changes
  // "from" is what the module held before.
  EXPECT_EQ(check.details["differences"][0]["from"], "direct") << "sent → reported";
}
TEST_F(JournalTest, AFlashIsJournalledWithTheFilesDigest) {
  auto sim = start_sim({"--tick-ms", "0"});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  // The fixture's answer is left unset, as if stdin were no terminal, so --yes has to stand in for
  // the confirmation. --no-backup is why the entry's backup is null.
  const Outcome flashed =
      run({"flash", "--port", sim.device(), "--yes", "--no-backup", hex.string()});
  ASSERT_EQ(flashed.status, kExitOk) << flashed.err;

  const auto entries = journalled();
  // Exactly a connect and a flash: unlike a write, this flash adds no check entry.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].operation, "connect");
  const Entry& flash = entries[0];
  EXPECT_EQ(flash.operation, "flash");
  EXPECT_EQ(flash.result, "flashed");
  EXPECT_EQ(flash.module.serial, kSimSerial);
  // The file appears by its bare name, without the folder it was read from.
  EXPECT_EQ(json::to_text(flash.details), json::to_text(Json{{"file", "fw.hex"},
                                                             {"sha256", sha256_hex(kHexFile)},
                                                             {"records", 3},
                                                             {"backup", nullptr}}));
}

// No simulator is needed: the path does not exist, so the session ends at the connect, and that
// failure is the only entry.
TEST_F(JournalTest, APortThatWillNotOpenIsJournalledAsAFailedConnect) {
  const Outcome read = run({"read", "--port", (files / "no-such-port").string()});
  EXPECT_EQ(read.status, kExitFailed);
  const auto entries = journalled();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].operation, "connect");
  EXPECT_EQ(entries[0].result, "failed");
  EXPECT_TRUE(entries[0].details.contains("error")) << json::to_text(entries[0].details);
}

// The journal is secondary to the work: a write must still be sent, verified and exit with success
// when no entry can be stored.
TEST_F(JournalTest, AJournalThatFailsIsSaidOnceAndTheWriteGoesOnAsIfNothingHappened) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"the data folder is a file",
       [&] {
         // With a regular file in the place of the data folder, the journal's own folder cannot be
         // created beneath it.
         std::filesystem::remove_all(home / "data");
         write_file(home / "data", "not a folder");
       }},
      {"the database holds garbage",
       [&] {
         // Also clears away the plain file that the case before left under this name;
         // create_directories would fail on it.
         std::filesystem::remove_all(home / "data");
         std::filesystem::create_directories(journal_path().parent_path());
         write_file(journal_path(), std::string(3000, '\x07'));
       }},
  };
  auto sim = start_sim({"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "100"});
  int round = 0;
  for (const auto& c : cases) {
    // The simulator runs on through both rounds, so each needs a new name for the write to have
    // something to change. The file is made before spoiling, but in round two this read already
    // meets the journal spoiled in round one and must succeed as well.
    const auto file = renamed_config(sim, fmt::format("Round {}", ++round));
    c.spoil();
    const Outcome written = run({"write", "--port", sim.device(), file.string()});
    EXPECT_EQ(written.status, kExitOk) << c.what << ": " << written.err;
    EXPECT_TRUE(written.out.ends_with("Written and verified.\n")) << c.what;
    const std::string said = "orlanctl: the journal entry could not be stored: the journal ";
    const auto at = written.err.find(said);
    // Fatal when missing, because the next search starts from this position.
    ASSERT_NE(at, std::string::npos) << c.what << ": " << written.err;
    // A write normally makes three entries (connect, write, check), so a message for each would
    // show up here as a second "orlanctl: " prefix.
    EXPECT_EQ(written.err.find("orlanctl: ", at + 1), std::string::npos)
        << "one line, said once: " << written.err;
    EXPECT_NE(written.err.find(journal_path().string(), at), std::string::npos) << written.err;
  }
}

// ---- listing and export, over entries of known times -----------------------------

class JournalListTest : public JournalTest {
 protected:
  // The base SetUp comes first, since it sets the folder that the journal is created in. The fixed
  // time zone makes local times predictable: Berlin is one hour ahead of UTC on these January
  // days.
  void SetUp() override {
    JournalTest::SetUp();
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    SqliteJournal journal(journal_path());
    const Origin bench{"tech", "bench-1", "orlan-config", "1.0.0"};
    // The comma and the quotes in the name force the CSV export to quote the field and double the
    // quotes inside.
    const ModuleIdentity pump{"AR88S", "00:00:01:23:45:67", "2.14", "Pump, \"east\""};
    const ModuleIdentity fan{"R8IO", "00:00:00:00:00:09", "1.2", "Fan"};
    Entry early = connect_entry(bench, "/dev/ttyUSB0", pump);
    early.at_ms = 1'798'963'200'000;  // 2027-01-03T08:00:00Z, 09:00 in Berlin
    // No module was identified on this port, so the table shows "-" for its serial and model, and
    // a serial filter leaves the entry out.
    Entry failed = connect_failed_entry(bench, "/dev/ttyUSB1", "could_not_open");
    failed.at_ms = 1'799'049'600'000;  // 2027-01-04T08:00:00Z
    Entry late = flash_entry(bench, "/dev/ttyUSB0", fan, {"fw.hex", "ab", 3, std::nullopt});
    late.at_ms = 1'799'053'200'000;  // 2027-01-04T09:00:00Z
    // Recorded oldest first, the reverse of the order in which the table lists them. A failed
    // assertion in SetUp keeps the test body from running.
    for (const Entry& e : {early, failed, late}) ASSERT_TRUE(journal.record(e));
  }
};

TEST_F(JournalListTest, TheTableIsNewestFirstInLocalTime) {
  const Outcome listed = run({"journal"});
  ASSERT_EQ(listed.status, kExitOk) << listed.err;
  EXPECT_EQ(
      listed.out,
      "TIME                 WHO   HOST     SERIAL             MODEL  OPERATION  RESULT\n"
      "2027-01-04 10:00:00  tech  bench-1  00:00:00:00:00:09  R8IO   flash      flashed\n"
      "2027-01-04 09:00:00  tech  bench-1  -                  -      connect    failed "
      "(could_not_open)\n"
      "2027-01-03 09:00:00  tech  bench-1  00:00:01:23:45:67  AR88S  connect    identified\n");
}

TEST_F(JournalListTest, SinceIsLocalTimeUnlessItSaysUtc) {
  struct Case {
    std::string since;
    std::size_t count;
  };
  // 2027-01-04 means local midnight, 23:00Z the day before, which leaves two entries. 09:00 local
  // is exactly the failed connect's 08:00Z, so the bound is inclusive, and one second later drops
  // it. 08:30Z leaves one; taken as local time it would be 07:30Z and leave two.
  const std::vector<Case> cases = {
      {"2027-01-03", 3},          {"2027-01-04", 2},        {"2027-01-04T09:00", 2},
      {"2027-01-04T09:00:01", 1}, {"2027-01-04T08:30Z", 1}, {"2027-01-05", 0},
  };
  for (const auto& c : cases) {
    const Outcome listed = run({"journal", "--since", c.since, "--json"});
    ASSERT_EQ(listed.status, kExitOk) << listed.err;
    EXPECT_EQ(json::parse(listed.out)->size(), c.count) << c.since;
  }
}

TEST_F(JournalListTest, ExportWritesCsvAndOnlyToARegularFile) {
  const auto csv = files / "journal.csv";
  const Outcome exported = run({"journal", "export", csv.string(), "--serial", "000001234567"});
  ASSERT_EQ(exported.status, kExitOk) << exported.err;
  // The count goes to the error stream. The serial filter leaves one of the three entries.
  EXPECT_EQ(exported.err, fmt::format("1 entry written to {}\n", csv.string()));
  // Unlike the table, the export gives times in UTC with milliseconds, and its lines end in CRLF.
  EXPECT_EQ(read_file(csv),
            "time,user,host,tool,version,port,serial,model,firmware,name,operation,result,"
            "details\r\n"
            "2027-01-03T08:00:00.000Z,tech,bench-1,orlan-config,1.0.0,/dev/ttyUSB0,"
            "00:00:01:23:45:67,AR88S,2.14,\"Pump, \"\"east\"\"\",connect,identified,{}\r\n");

  ASSERT_EQ(::mkfifo((files / "pipe").c_str(), 0600), 0);
  // Opening a pipe for writing blocks until somebody reads it, so the kind of target has to be
  // checked before it is opened; otherwise this test would hang.
  for (const auto& target : {files / "pipe", files.path(), std::filesystem::path("/dev/null")}) {
    const Outcome refused = run({"journal", "export", target.string()});
    EXPECT_EQ(refused.status, kExitFailed) << target;
    EXPECT_EQ(refused.err, fmt::format("orlanctl: {} is not a regular file; the export writes a "
                                       "new file or replaces a regular one\n",
                                       target.string()));
  }
  // An export that put a finished file in the target's place would have turned the pipe into a
  // regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(files / "pipe")) << "left as it was";
}

// Here the journal is the very thing asked for, so damage fails the command, whereas a write only
// mentions it and goes on.
TEST_F(JournalListTest, AnUnreadableJournalFailsTheListing) {
  write_file(journal_path(), "garbage, not a database");
  const Outcome listed = run({"journal"});
  EXPECT_EQ(listed.status, kExitFailed);
  // Nothing on the output stream, so a script cannot mistake the failure for an empty journal.
  EXPECT_EQ(listed.out, "");
  EXPECT_TRUE(listed.err.starts_with(fmt::format(
      "orlanctl: could not read the journal: the journal {} is damaged or not a journal",
      journal_path().string())))
      << listed.err;
}

}  // namespace
}  // namespace orlan::cli::test
