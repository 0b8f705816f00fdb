/*
 * Checks what the window's commands leave in the journal. Commands run through the table while the
 * test emits the module's reports through the observed app; from these the recorder learns which
 * module is connected and how it is configured, plans each write against that, and stores entries
 * in a SQLite file in a temporary folder. A test therefore connects first, then introduces the
 * module, then writes and checks. Entries are ordered by their millisecond, so pauses separate
 * those whose order matters. The last test drives the recorder directly, with a journal that is
 * unavailable.
 */
#include "core/commands/journal_recorder.hpp"

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "core/commands/command_table.hpp"
#include "core/journal/journal_csv.hpp"
#include "core/journal/sqlite_journal.hpp"
#include "support/pty.hpp"
#include "support/runtime_fixture.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using json::Json;

// The origin the recorder is given and has to put into its entries. The history made up further
// down names another program, so its entries can be told from these.
const Origin kWindow{"ines", "bench-3", "orlan-config", "1.0.0"};

// Only the function varies. Two such channels differ in exactly one field, which lets the tests
// count changes.
Json channel(const char* func) {
  return {{"func", func},
          {"inputs", 1},
          {"t1", {{"value", 1}, {"base", "s"}}},
          {"t2", {{"value", 0}, {"base", "ms"}}},
          {"negate", 0}};
}

// write_channels refuses any other number of channels. All eight have the same function, so the
// function alone shows whether a channel in an entry came from a write or from the reports.
Json eight(const char* func) {
  Json all = Json::array();
  for (int i = 0; i < 8; ++i) all.push_back(channel(func));
  return all;
}

// The window's commands against a module on a pseudo-terminal, whose
// reports the test plays as the reader would pass them on.
class JournalRecorderTest : public test::RuntimeFixture {
 protected:
  // The reader ends before what it reports through goes.
  void TearDown() override { (void)call("disconnect"); }

  // Waits for the reply and gives nullopt for an unknown name. The tests read the journal right
  // after a call, so they rely on an entry being stored before its command answers.
  std::optional<CommandReply> call(std::string_view name, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    if (!invoke_command(ctx, name, std::move(args),
                        [promise](CommandReply r) { promise->set_value(std::move(r)); })) {
      return std::nullopt;
    }
    return reply.get();
  }

  // Plays a module's complete introduction. Entries show it joined up: model "AR88" and suffix "S"
  // become "AR88S", and the six serial bytes become "00:00:01:23:45:67".
  void introduce(const char* name = "Pump", const char* func = "direct") {
    observed.emit("module://identity", {{"model", "AR88"}, {"suffix", "S"}, {"connector", "A"}});
    observed.emit("module://version", Json("2.14"));
    observed.emit("module://serial", Json::array({0, 0, 1, 0x23, 0x45, 0x67}));
    observed.emit("module://name", Json(name));
    // Channels are numbered from 0 to 7 here and in the entries.
    for (int i = 0; i < 8; ++i)
      observed.emit("module://channel", {{"index", i}, {"channel", channel(func)}});
    observed.emit("module://watchdog", {{"timeout_tenths", 9}, {"outputs", 2}});
  }

  // Newest first. A journal that cannot be read fails the test and gives an empty list.
  std::vector<Entry> entries() {
    auto all = store.entries({});
    EXPECT_TRUE(all.has_value());
    return all ? *all : std::vector<Entry>{};
  }

  test::TempDir dir;
  // The members from here on build on one another: the recorder takes the store, the observed app
  // takes the recorder, and the context takes both. Their order must stay, since members are
  // constructed from top to bottom and destroyed in reverse.
  SqliteJournal store{dir / "journal.sqlite3"};
  JournalRecorder recorder{store, kWindow, app};
  ObservedApp observed{app, recorder};
  FlashCancel cancel;
  // The commands get the observed app and not app itself, so what they emit passes the recorder as
  // well. A lambda builds the context because the journal is set after the other members.
  CommandContext ctx = [this] {
    CommandContext c{observed, serial, cancel, runtime.executor(), real_delay, {}};
    c.journal = &recorder;
    return c;
  }();
  test::Pty pty;
};

TEST_F(JournalRecorderTest, AConnectIsRecordedOnceTheModuleHasIntroducedItself) {
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  EXPECT_TRUE(entries().empty()) << "nothing before the module said who it is";
  introduce();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  introduce();  // the module announces itself again after a reset
  const auto all = entries();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].operation, "connect");
  EXPECT_EQ(all[0].result, "identified");
  EXPECT_EQ(all[0].port, pty.device());
  EXPECT_EQ(all[0].module, (ModuleIdentity{"AR88S", "00:00:01:23:45:67", "2.14", "Pump"}));
  EXPECT_EQ(all[0].origin, kWindow);
  const test::RecordedEvent recorded{"journal://recorded", {{"serial", "00:00:01:23:45:67"}}};
  // Exactly one notice for two introductions: the repeated one neither adds an entry nor makes the
  // page read again.
  EXPECT_EQ(std::ranges::count(app.events(), recorded), 1)
      << "a page showing the module's history reads it again";

  // A connect that fails is recorded at once, with no introduction to wait for, and its entry
  // keeps the code of the error that the caller got.
  auto failed = call("connect", {{"port", "/nonexistent/ttyORLAN0"}});
  ASSERT_TRUE(failed && !failed->has_value());
  EXPECT_EQ(entries().front().result, "failed");
  EXPECT_EQ(entries().front().details.at("error"), (*failed).error().at("code"));
}

TEST_F(JournalRecorderTest, AWriteIsPlannedAgainstTheReportsAndKeepsTheWholeConfiguration) {
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  introduce();
  // Flags 1 and 6 are set, counted from 0, which the entry gives as "channels 1, 6". All eight
  // channels are passed as "blink", so the flags alone decide which ones count as written.
  Json dirty = Json::array({false, true, false, false, false, false, true, false});
  ASSERT_EQ(call("write_channels", {{"channels", eight("blink")}, {"dirty", dirty}}),
            CommandReply(Json(nullptr)));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(call("write_name", {{"name", "Fan"}}), CommandReply(Json(nullptr)));

  const auto all = entries();
  // Newest first: the name write, the channel write, then the connect.
  ASSERT_EQ(all.size(), 3u);
  const Entry& name = all[0];
  const Entry& channels = all[1];
  EXPECT_EQ(channels.operation, "write");
  EXPECT_EQ(channels.result, "sent");
  EXPECT_EQ(channels.details.at("written"), Json::array({"channels 1, 6"}));
  // Only the flagged channels' function changes; the rest stays as reported.
  const Json changes = channels.details.at("changes");
  // One change for each flagged channel, since "direct" to "blink" is the only field that differs.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].at("channel"), 1);
  EXPECT_EQ(changes[1].at("channel"), 6);
  const Json wanted = channels.details.at("wanted");
  EXPECT_EQ(wanted.at("channels")[1].at("func"), "blink");
  EXPECT_EQ(wanted.at("channels")[2].at("func"), "direct");
  EXPECT_EQ(wanted.at("module_name"), "Pump");

  // The name write is planned against what the channel write left.
  EXPECT_EQ(name.details.at("written"), Json::array({"name"}));
  EXPECT_EQ(name.details.at("changes").size(), 1u);
  EXPECT_EQ(name.details.at("wanted").at("module_name"), "Fan");
  // No report came between the two writes, so "blink" can only be here because the recorder
  // carried the first write over into what it knows of the module.
  EXPECT_EQ(name.details.at("wanted").at("channels")[6].at("func"), "blink");
}

TEST_F(JournalRecorderTest, TheCoreDecidesTheCheckFromWhatWasSentAndWhatCameBack) {
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  introduce();
  const Json sent = {{"watchdog", {{"timeout_tenths", 5}, {"outputs", 1}}}};
  struct Case {
    Json reported;
    bool restarted;
    std::string result;
    std::size_t differences;
  };
  // A check needs both a restart and a report. The last case reports exactly what was sent and is
  // still "not_answered", with no differences listed, because the module did not restart.
  const std::vector<Case> cases = {
      {sent, true, "verified", 0},
      {{{"watchdog", {{"timeout_tenths", 6}, {"outputs", 1}}}}, true, "differs", 1},
      {nullptr, true, "not_answered", 0},
      {sent, false, "not_answered", 0},  // holds it, but did not restart
  };
  for (const auto& c : cases) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // newest first, by millisecond
    auto reply =
        call("check_write", {{"sent", sent}, {"reported", c.reported}, {"restarted", c.restarted}});
    ASSERT_TRUE(reply && reply->has_value()) << c.result;
    EXPECT_EQ((*reply)->size(), c.differences) << c.result;
    const Entry last = entries().front();
    EXPECT_EQ(last.operation, "check");
    EXPECT_EQ(last.result, c.result);
    EXPECT_EQ(last.details.at("differences"), **reply) << "the page gets what was recorded";
  }
}

TEST_F(JournalRecorderTest, ARestoreIsRecordedAfterItsWritesAndChecks) {
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  introduce();
  // Finishing without a start is answered with null, not an error, and the single entry is that of
  // the connect.
  EXPECT_EQ(call("restore_finish"), CommandReply(Json(nullptr)));
  EXPECT_EQ(entries().size(), 1u) << "no restore begun, none recorded";

  ASSERT_EQ(call("restore_start", {{"backup", "backup AR88S 2027-01-04 09-12"}}),
            CommandReply(Json(nullptr)));
  const Json watchdog = {{"timeout_tenths", 5}, {"outputs", 1}};
  // The restore itself writes nothing: the ordinary write and check commands between start and
  // finish do the work. With the name written first, the wanted configuration of both writes holds
  // "Fan", so the lookup at the end does not depend on which of the two counts as later.
  ASSERT_EQ(call("write_name", {{"name", "Fan"}}), CommandReply(Json(nullptr)));
  ASSERT_EQ(call("write_watchdog", {{"watchdog", watchdog}}), CommandReply(Json(nullptr)));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const Json sent = {{"module_name", "Fan"}, {"watchdog", watchdog}};
  ASSERT_TRUE(call("check_write", {{"sent", sent}, {"reported", sent}, {"restarted", true}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(call("restore_finish"), CommandReply(Json(nullptr)));

  const Entry restore = entries().front();
  EXPECT_EQ(restore.operation, "restore");
  EXPECT_EQ(restore.result, "sent");
  EXPECT_EQ(restore.details.at("backup"), "backup AR88S 2027-01-04 09-12");
  // From what was reported to what the writes left: "Pump" to "Fan", timeout 9 to 5 and outputs 2
  // to 1.
  EXPECT_EQ(restore.details.at("changes").size(), 3u) << "the name, the timeout and the outputs";
  // The check still belongs to the write that holds what the restore left on the module.
  auto verified = call("last_verified_write", {{"serial", "00:00:01:23:45:67"}});
  ASSERT_TRUE(verified && verified->has_value());
  EXPECT_EQ((*verified)->at("details").at("wanted").at("module_name"), "Fan");
}

TEST_F(JournalRecorderTest, TheJournalIsAskedThroughTheTable) {
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  introduce();
  // So far there is only the connect. With no verified write the answer is null.
  EXPECT_EQ(call("last_verified_write", {{"serial", "00:00:01:23:45:67"}}),
            CommandReply(Json(nullptr)));
  // Entries are ordered by their millisecond: the check comes after the write.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(call("write_name", {{"name", "Fan"}}), CommandReply(Json(nullptr)));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // A check may cover part of a configuration; here just the name that was written.
  const Json sent = {{"module_name", "Fan"}};
  ASSERT_TRUE(call("check_write", {{"sent", sent}, {"reported", sent}, {"restarted", true}}));

  auto verified = call("last_verified_write", {{"serial", "00:00:01:23:45:67"}});
  ASSERT_TRUE(verified && verified->has_value());
  EXPECT_EQ((*verified)->at("operation"), "write");
  EXPECT_EQ((*verified)->at("user"), "ines");

  // The limit keeps the newest entries: the check and the write stay, and the connect as the third
  // is cut off.
  auto some = call("journal_entries", {{"serial", "00:00:01:23:45:67"}, {"limit", 2}});
  ASSERT_TRUE(some && some->has_value());
  ASSERT_EQ((*some)->size(), 2u);
  EXPECT_EQ((**some)[0].at("operation"), "check");
  EXPECT_EQ((**some)[1].at("operation"), "write");
  // A serial the journal does not know gives an empty list, not an error.
  EXPECT_EQ(call("journal_entries", {{"serial", "00:00:00:00:00:00"}}),
            CommandReply(Json::array()));

  auto modules = call("journal_modules");
  ASSERT_TRUE(modules && modules->has_value());
  // One row per module, taken from its newest entry: the name is "Fan", although the connect
  // recorded "Pump", and the operation is the check. The count covers the connect, the write and
  // the check.
  ASSERT_EQ((*modules)->size(), 1u);
  const Json& seen = (**modules)[0];
  EXPECT_EQ(seen.at("module").at("serial"), "00:00:01:23:45:67");
  EXPECT_EQ(seen.at("module").at("name"), "Fan");
  EXPECT_EQ(seen.at("operation"), "check");
  EXPECT_EQ(seen.at("result"), "verified");
  EXPECT_EQ(seen.at("entries"), 3);
}

TEST_F(JournalRecorderTest, TheExportWritesTheCoresCsvWhereTheUserChose) {
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  introduce();
  app.file_to_save = dir / "out.csv";
  EXPECT_EQ(call("export_journal"), CommandReply(Json((dir / "out.csv").string())));
  // Read in binary, so that line ends are compared byte for byte with the CSV made from the same
  // entries.
  std::ifstream in(dir / "out.csv", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, journal_csv(entries()));
  EXPECT_TRUE(text.find("identified") != std::string::npos);
  // With no file chosen the export answers null, which is a success and not an error.
  app.file_to_save.reset();
  EXPECT_EQ(call("export_journal", {{"serial", "00:00:01:23:45:67"}}), CommandReply(Json(nullptr)));
}

TEST_F(JournalRecorderTest, JournalArgumentsAreRefusedBeforeTheBodyRuns) {
  // -1 is a whole number but outside the range, so its text names the bounds. The string "10" is
  // not turned into a number.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"since", -1}},
       "invalid args `since` for command `journal_entries`: expected a whole number from 0 to "
       "9223372036854775807"},
      {{{"limit", "10"}},
       "invalid args `limit` for command `journal_entries`: expected a whole number"},
      {{{"serial", 5}},
       "invalid args `serial` for command `journal_entries`: invalid type: integer `5`, expected a "
       "string"},
  };
  for (const auto& [args, text] : cases)
    EXPECT_EQ(call("journal_entries", args)->error(), Json(text));
  // rfind from position 0 can match only at the start, so 0 means the text begins with this. What
  // follows is left open.
  EXPECT_EQ(call("check_write", {{"sent", Json::object()}, {"reported", 3}, {"restarted", true}})
                ->error()
                .get<std::string>()
                .rfind("invalid args `reported` for command `check_write`", 0),
            0u);
}

// What the journal knows of other modules before the new one comes: an old
// one of its model with a verified write, one of another model, and one of its
// model that was never verified.
void fill_history(Journal& store) {
  const Origin ctl{"ines", "bench-3", "orlanctl", "1.0.0"};
  StoredConfig wanted;
  wanted.version = 1;
  wanted.module_name = "Old pump";
  wanted.watchdog = {12, 3};
  // Sets fixed times from 1 to 5 seconds after 1970. The history is thus in order without pauses,
  // and older than what the recorder stores during the test.
  auto entry = [](Entry e, std::int64_t at) {
    e.at_ms = at;
    return e;
  };
  const ModuleIdentity old{"AR88S", "00:00:0A:00:00:01", "2.10", "Old pump"};
  const ModuleIdentity other{"R8IOA", "00:00:0B:00:00:02", "2.14", "Other"};
  const ModuleIdentity unverified{"AR88S", "00:00:0C:00:00:03", "2.14", "Never checked"};
  // ASSERT_TRUE returns from this function only, which is why it has to be void; the calling test
  // would go on after a failure here.
  ASSERT_TRUE(store.record(
      entry(write_entry(ctl, "/dev/ttyUSB1", old, {}, {"name"}, std::nullopt, wanted), 1'000)));
  ASSERT_TRUE(
      store.record(entry(check_entry(ctl, "/dev/ttyUSB1", old, CheckOutcome::Verified), 2'000)));
  ASSERT_TRUE(store.record(
      entry(write_entry(ctl, "/dev/ttyUSB2", other, {}, {"name"}, std::nullopt, wanted), 3'000)));
  ASSERT_TRUE(
      store.record(entry(check_entry(ctl, "/dev/ttyUSB2", other, CheckOutcome::Verified), 4'000)));
  // Only a connect, so this module has the right model but no configuration to hand on.
  ASSERT_TRUE(store.record(entry(connect_entry(ctl, "/dev/ttyUSB3", unverified), 5'000)));
}

TEST_F(JournalRecorderTest, ANewModuleIsOfferedTheModulesOfItsModelItMayReplace) {
  fill_history(store);
  ASSERT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  // The serial it reports is not in the history, which is what makes it new.
  introduce("Fresh");

  auto offered = call("replace_candidates");
  ASSERT_TRUE(offered && offered->has_value());
  ASSERT_EQ((*offered)->size(), 1u) << "not another model, not one never verified";
  const Json& old = (**offered)[0];
  EXPECT_EQ(old.at("module").at("serial"), "00:00:0A:00:00:01");
  EXPECT_EQ(old.at("port"), "/dev/ttyUSB1");
  EXPECT_EQ(old.at("config").at("module_name"), "Old pump");
  EXPECT_EQ(old.at("verified").at("user"), "ines");

  // One serial for each reason to refuse. The last is the connected module's own, which cannot
  // replace itself.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"00:00:0B:00:00:02", "other_model"},
      {"00:00:0C:00:00:03", "no_verified_config"},
      {"00:00:00:00:00:00", "unknown_module"},
      {"00:00:01:23:45:67", "same_module"},
  };
  for (const auto& [serial, reason] : refused) {
    auto reply = call("replace_start", {{"old", serial}});
    ASSERT_TRUE(reply && !reply->has_value()) << serial;
    EXPECT_EQ(reply->error().at("code"), "replace_refused");
    EXPECT_EQ(reply->error().at("values").at("reason"), reason) << serial;
  }
  // The refused starts must leave nothing behind that could be finished.
  EXPECT_EQ(call("replace_finish"), CommandReply(Json(nullptr))) << "nothing was started";

  auto started = call("replace_start", {{"old", "00:00:0A:00:00:01"}});
  ASSERT_TRUE(started && started->has_value());
  EXPECT_EQ((*started)->at("config").at("watchdog").at("timeout_tenths"), 12);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(call("write_name", {{"name", "Old pump"}}), CommandReply(Json(nullptr)));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const Json name = {{"module_name", "Old pump"}};
  ASSERT_TRUE(call("check_write", {{"sent", name}, {"reported", name}, {"restarted", true}}));
  const Json watchdog = {{"watchdog", {{"timeout_tenths", 12}, {"outputs", 3}}}};
  // Outputs 1 came back where 3 was sent. The name was verified just before, so the replacement
  // has one check of each result.
  const Json other = {{"watchdog", {{"timeout_tenths", 12}, {"outputs", 1}}}};
  ASSERT_TRUE(call("check_write", {{"sent", watchdog}, {"reported", other}, {"restarted", true}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(call("replace_finish"), CommandReply(Json{{"result", "differs"}}))
      << "one check that differs is enough";

  const Entry replace = entries().front();
  EXPECT_EQ(replace.operation, "replace");
  EXPECT_EQ(replace.result, "differs");
  // Compared as a whole, so the entry holds the two serials and nothing else.
  EXPECT_EQ(replace.details,
            (Json{{"old_serial", "00:00:0A:00:00:01"}, {"new_serial", "00:00:01:23:45:67"}}));
  // Written to, it is no longer new.
  EXPECT_EQ(call("replace_candidates"), CommandReply(Json::array()));
  auto again = call("replace_start", {{"old", "00:00:0A:00:00:01"}});
  // The same old module was accepted above. The refusal now comes from the new one, which has been
  // written to since.
  ASSERT_TRUE(again && !again->has_value());
  EXPECT_EQ(again->error().at("values").at("reason"), "not_new");
}

// A journal that cannot be written holds nothing up: the write answers as
// always, and the page is told why its entry was not stored.
TEST(JournalRecorderUnavailable, AWriteGoesOnAndThePageIsTold) {
  test::RecordingApp app;
  UnavailableJournal journal(
      JournalError{"/data/journal.sqlite3", JournalFault::Corrupt, "file is not a database"});
  JournalRecorder recorder(journal, kWindow, app);
  // No module has reported anything, so the write begins with nothing known. Neither call may
  // throw, and the two together give the page exactly one notice.
  const auto pending = recorder.begin_write({});
  recorder.end_write(pending, {"name"}, std::nullopt);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "journal://unavailable");
  EXPECT_EQ(events[0].payload.at("code"), "journal_unavailable");
  // The fault reaches the page as a word, next to the path of the journal.
  EXPECT_EQ(events[0].payload.at("values").at("reason"), "corrupt");
  EXPECT_EQ(events[0].payload.at("values").at("path"), "/data/journal.sqlite3");
}

}  // namespace
}  // namespace orlan
