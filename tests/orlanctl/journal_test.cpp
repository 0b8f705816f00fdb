// What orlanctl's verbs leave in the service journal, against the simulator.
#include <fmt/format.h>

#include "cli_fixture.hpp"
#include "core/base/sha256.hpp"
#include "core/journal/sqlite_journal.hpp"

namespace orlan::cli::test {
namespace {

using json::Json;

constexpr std::string_view kSimSerial = "00:00:01:23:45:67";
constexpr std::string_view kHexFile = ":020000040000FA\n:0400000001020304F2\n:00000001FF\n";

class JournalTest : public CliTest {
 protected:
  std::vector<Entry> journalled(JournalFilter filter = {}) {
    auto found = SqliteJournal(journal_path()).entries(filter);
    EXPECT_TRUE(found.has_value()) << journal_error_text(found.error());
    return found.value_or(std::vector<Entry>{});
  }

  // The module's settings with another name, as a file for `write`.
  std::filesystem::path renamed_config(const sim::SimProcess& sim, const std::string& name) {
    const Outcome read = run({"read", "--port", sim.device()});
    EXPECT_EQ(read.status, kExitOk) << read.err;
    Json wanted = *json::parse(read.out);
    wanted["module_name"] = name;
    const auto file = files / "wanted.json";
    write_file(file, wanted.dump(2));
    return file;
  }
};

TEST_F(JournalTest, AWriteIsJournalledWithWhatWasSentAndItsCheck) {
  auto sim = start_sim({"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "100"});
  const auto file = renamed_config(sim, "Line 3");
  const Outcome written = run({"write", "--port", sim.device(), file.string()});
  ASSERT_EQ(written.status, kExitOk) << written.err;

  const auto entries = journalled({.serial = std::string(kSimSerial)});
  ASSERT_EQ(entries.size(), 4u) << "the read's connect, then the write's connect, write, check";
  const Entry& check = entries[0];
  const Entry& write = entries[1];
  const Entry& connect = entries[2];
  EXPECT_EQ(connect.operation, "connect");
  EXPECT_EQ(connect.result, "identified");
  EXPECT_EQ(connect.module,
            (ModuleIdentity{"R8IOA", std::string(kSimSerial), "2.14", "Bench module"}));
  EXPECT_EQ(connect.port, sim.device());
  EXPECT_EQ(connect.origin.tool, "orlanctl");
  EXPECT_EQ(connect.origin.tool_version, "1.0.0");
  EXPECT_FALSE(connect.origin.host.empty());

  EXPECT_EQ(write.operation, "write");
  EXPECT_EQ(write.result, "sent");
  EXPECT_EQ(write.details["written"], Json::array({"name"}));
  ASSERT_EQ(write.details["changes"].size(), 1u);
  EXPECT_EQ(write.details["changes"][0]["field"], "name");
  EXPECT_EQ(write.details["changes"][0]["from"], "Bench module");
  EXPECT_EQ(write.details["changes"][0]["to"], "Line 3");

  EXPECT_EQ(check.operation, "check");
  EXPECT_EQ(check.result, "verified");
  EXPECT_EQ(check.details["differences"], Json::array());
  EXPECT_LE(connect.at_ms, write.at_ms);
  EXPECT_LE(write.at_ms, check.at_ms);
}

TEST_F(JournalTest, AFlashIsJournalledWithTheFilesDigest) {
  auto sim = start_sim({"--tick-ms", "0"});
  const auto hex = files / "fw.hex";
  write_file(hex, kHexFile);
  const Outcome flashed =
      run({"flash", "--port", sim.device(), "--yes", "--no-backup", hex.string()});
  ASSERT_EQ(flashed.status, kExitOk) << flashed.err;

  const auto entries = journalled();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].operation, "connect");
  const Entry& flash = entries[0];
  EXPECT_EQ(flash.operation, "flash");
  EXPECT_EQ(flash.result, "flashed");
  EXPECT_EQ(flash.module.serial, kSimSerial);
  EXPECT_EQ(json::to_text(flash.details), json::to_text(Json{{"file", "fw.hex"},
                                                             {"sha256", sha256_hex(kHexFile)},
                                                             {"records", 3},
                                                             {"backup", nullptr}}));
}

TEST_F(JournalTest, APortThatWillNotOpenIsJournalledAsAFailedConnect) {
  const Outcome read = run({"read", "--port", (files / "no-such-port").string()});
  EXPECT_EQ(read.status, kExitFailed);
  const auto entries = journalled();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].operation, "connect");
  EXPECT_EQ(entries[0].result, "failed");
  EXPECT_TRUE(entries[0].details.contains("error")) << json::to_text(entries[0].details);
}

TEST_F(JournalTest, AJournalThatFailsIsSaidOnceAndTheWriteGoesOnAsIfNothingHappened) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"the data folder is a file",
       [&] {
         std::filesystem::remove_all(home / "data");
         write_file(home / "data", "not a folder");
       }},
      {"the database holds garbage",
       [&] {
         std::filesystem::remove_all(home / "data");
         std::filesystem::create_directories(journal_path().parent_path());
         write_file(journal_path(), std::string(3000, '\x07'));
       }},
  };
  auto sim = start_sim({"--tick-ms", "0", "--boot-window-ms", "200", "--reboot-ms", "100"});
  int round = 0;
  for (const auto& c : cases) {
    const auto file = renamed_config(sim, fmt::format("Round {}", ++round));
    c.spoil();
    const Outcome written = run({"write", "--port", sim.device(), file.string()});
    EXPECT_EQ(written.status, kExitOk) << c.what << ": " << written.err;
    EXPECT_TRUE(written.out.ends_with("Written and verified.\n")) << c.what;
    const std::string said = "orlanctl: the journal entry could not be stored: the journal ";
    const auto at = written.err.find(said);
    ASSERT_NE(at, std::string::npos) << c.what << ": " << written.err;
    EXPECT_EQ(written.err.find("orlanctl: ", at + 1), std::string::npos)
        << "one line, said once: " << written.err;
    EXPECT_NE(written.err.find(journal_path().string(), at), std::string::npos) << written.err;
  }
}

}  // namespace
}  // namespace orlan::cli::test
