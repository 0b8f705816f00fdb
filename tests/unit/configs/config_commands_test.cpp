/*
 * Runs the configuration commands against real files in a temporary directory, with a fake
 * application in place of the file dialogs. A test sets dialog_answer before it starts an export
 * or import, drives the task to its end with run_task, and then looks at the files left behind and
 * at the dialogs the application recorded. The store commands for listing, loading, saving,
 * deleting and matching answer directly, without a task. Failures are mostly compared in their
 * wire form, since code, message and values are what the interface receives.
 */
#include "core/configs/config_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/unique_fd.hpp"
#include "core/configs/atomic_file.hpp"
#include "support/fake_dialog_app.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using test::FakeDialogApp;
using test::run_task;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using DialogKind = FakeDialogApp::DialogKind;

// Name, channel 1 and watchdog are all set, so a part lost on the way through a file shows as an
// unequal record. The version stays at its default, which tests compare against after a save.
StoredConfig sample_config() {
  StoredConfig config;
  config.module_name = "Pump 1";
  config.channels[1] = Channel{Func::Anzug, 2, Time{3, TimeBase::Min}, Time{0, TimeBase::S}, 0};
  config.watchdog = Watchdog{25, 2};
  return config;
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a command
// run next sees the complete file. An existing file is cut to the new content, and zero bytes pass
// through because the view carries its length.
void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The record the interface receives for a failed command.
json::Json wire_json(const CommandError& error) { return to_json(wire(error)); }

class ConfigCommands : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers of app and configs use it, and members are built
  // in the order of declaration. It is also destroyed last, after the application that works
  // inside it.
  TempDir tmp;
  FakeDialogApp app{tmp / "app"};
  std::filesystem::path configs = tmp / "app" / "configs";
};

TEST_F(ConfigCommands, StoreCommandsWorkInTheConfigsDirectory) {
  // A store that does not exist yet lists as empty rather than as an error, and asking must not
  // create the directory.
  EXPECT_THAT(list_configs(app).value(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(configs));

  StoredConfig sent = sample_config();
  // A save does not take over the version it is sent: the record loaded below equals
  // sample_config() with its default version, not 9. The blanks around the name are dropped too,
  // so the file is "Pump 1.json".
  sent.version = 9;
  ASSERT_TRUE(save_config(app, " Pump 1 ", sent).has_value());
  EXPECT_TRUE(std::filesystem::exists(configs / "Pump 1.json"));
  auto listed = list_configs(app).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Pump 1");
  EXPECT_TRUE(listed[0].saved_at_ms.has_value());
  EXPECT_EQ(load_config(app, "Pump 1"), sample_config());
  // Matching goes by channels and watchdog; no name is passed in, and the answer is the name of
  // the saved configuration.
  EXPECT_THAT(find_matching(app, sample_config().channels, sample_config().watchdog).value(),
              ElementsAre("Pump 1"));

  ASSERT_TRUE(delete_config(app, "Pump 1").has_value());
  EXPECT_THAT(list_configs(app).value(), IsEmpty());
  // Deleting the same name twice reports the second attempt as not found instead of passing it
  // over.
  EXPECT_EQ(wire_json(delete_config(app, "Pump 1").error()),
            json::parse(R"({"code": "config_not_found", "message": "config \"Pump 1\" not found",
                            "values": {"name": "Pump 1"}})")
                .value());
}

TEST_F(ConfigCommands, StoreErrorsKeepTheirOwnWireRecord) {
  EXPECT_EQ(wire_json(save_config(app, "a/b", sample_config()).error()),
            json::parse(R"({"code": "config_unsafe_name",
                            "message": "config name \"a/b\" contains forbidden characters",
                            "values": {"name": "a/b"}})")
                .value());
  // A name of blanks alone is empty once trimmed, so it gets the code for an empty name, with no
  // values in the record.
  EXPECT_EQ(
      wire_json(load_config(app, "  ").error()),
      json::parse(R"({"code": "config_empty_name", "message": "config name is empty"})").value());
}

TEST(ConfigCommandsWithoutDirectory, EveryCommandReportsTheUnresolvableDirectory) {
  // The application is built with an error in place of its directory. The commands below all have
  // to pass that text on in one identical record, whatever name or configuration they were given.
  FakeDialogApp app{std::unexpected("no home")};
  const json::Json expected = json::parse(R"({"code": "internal",
      "message": "could not resolve config directory: no home", "values": {"detail": "no home"}})")
                                  .value();
  EXPECT_EQ(wire_json(list_configs(app).error()), expected);
  EXPECT_EQ(wire_json(load_config(app, "a").error()), expected);
  EXPECT_EQ(wire_json(save_config(app, "a", sample_config()).error()), expected);
  EXPECT_EQ(wire_json(delete_config(app, "a").error()), expected);
  EXPECT_EQ(wire_json(find_matching(app, sample_config().channels, Watchdog{}).error()), expected);
  EXPECT_EQ(wire_json(run_task(export_config(app, "a")).error()), expected);
  // Export is among the commands above, so this also shows that it resolves the directory before
  // it asks the user for a file.
  EXPECT_THAT(app.dialogs, IsEmpty());
}

// ---- export ------------------------------------------------------------------

TEST_F(ConfigCommands, ExportWritesTheRecordAsLoadedInTheFileLayout) {
  // The file is written by hand because save_config would not keep version 3. The export must
  // carry that version over, while the unknown key "extra" is lost on loading and does not appear
  // in the output.
  std::filesystem::create_directories(configs);
  json::Json stored = to_json(sample_config());
  stored["version"] = 3;
  stored["extra"] = true;
  write_bytes(configs / "Pump 1.json", json::to_text(stored));
  app.dialog_answer = tmp / "out.json";

  // The trailing blank is ignored when the stored file is looked up but kept in the name the
  // dialog proposes, hence "Pump 1 .json" below.
  auto exported = run_task(export_config(app, "Pump 1 "));
  ASSERT_TRUE(exported.has_value()) << message(exported.error());
  EXPECT_EQ(*exported, tmp / "out.json") << "the file written, for the interface to name";

  ASSERT_EQ(app.dialogs.size(), 1u);
  EXPECT_EQ(app.dialogs[0].kind, DialogKind::Save);
  EXPECT_EQ(app.dialogs[0].filter.name, "JSON");
  EXPECT_THAT(app.dialogs[0].filter.extensions, ElementsAre("json"));
  EXPECT_EQ(app.dialogs[0].default_name, "Pump 1 .json");  // the name as sent
  StoredConfig expected = sample_config();
  expected.version = 3;
  EXPECT_EQ(read_whole_file(tmp / "out.json"), to_file_text(expected).value());
}

TEST_F(ConfigCommands, ExportRoundTripsThroughImport) {
  ASSERT_TRUE(save_config(app, "Pump 1", sample_config()).has_value());
  app.dialog_answer = tmp / "Pump 1.json";
  ASSERT_TRUE(run_task(export_config(app, "Pump 1")).has_value());
  auto imported = run_task(import_config(app));
  ASSERT_TRUE(imported.has_value());
  // Compared with the loaded record rather than with sample_config(), so the import is held to
  // what the store returns, version included.
  EXPECT_EQ(imported->value().config, load_config(app, "Pump 1").value());
}

TEST_F(ConfigCommands, CancelledExportWritesNothing) {
  ASSERT_TRUE(save_config(app, "Pump 1", sample_config()).has_value());
  // An empty answer plays a dialog the user closed. That is a success with no path in it, not an
  // error, so the outer expected has a value and the inner optional has none.
  app.dialog_answer = std::nullopt;
  auto exported = run_task(export_config(app, "Pump 1"));
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(*exported, std::nullopt);
  EXPECT_EQ(app.dialogs.size(), 1u);
  // Counts the entries beside the application's directory, so a leftover temporary file would fail
  // the test as much as an exported one.
  EXPECT_THAT(std::vector(std::filesystem::directory_iterator(tmp.path()), {}),
              ::testing::SizeIs(1));  // just "app"
}

TEST_F(ConfigCommands, ExportFailsBeforeAnyDialogWhenTheConfigCantBeLoaded) {
  // An answer is ready although no dialog may open: if the command did ask, it would have a path
  // to write to, and the last check would find the file.
  app.dialog_answer = tmp / "out.json";
  auto missing = run_task(export_config(app, "nothing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(wire(missing.error()).code, "config_not_found");

  std::filesystem::create_directories(configs);
  write_bytes(configs / "broken.json", "{");
  auto broken = run_task(export_config(app, "broken"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(wire(broken.error()).code, "config_unreadable");
  EXPECT_EQ(wire(broken.error()).values.at("reason"), "not_json");

  EXPECT_THAT(app.dialogs, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(tmp / "out.json"));
}

TEST_F(ConfigCommands, ExportWriteFailureIsAnIoErrorOnTheChosenPath) {
  ASSERT_TRUE(save_config(app, "Pump 1", sample_config()).has_value());
  // The configuration loads and the dialog is answered, so the failure can only arise at the
  // write, where the parent directory is missing.
  app.dialog_answer = tmp / "no-such-dir" / "out.json";
  auto exported = run_task(export_config(app, "Pump 1"));
  ASSERT_FALSE(exported.has_value());
  const WireError w = wire(exported.error());
  EXPECT_EQ(w.code, "internal");
  EXPECT_EQ(w.message, "io error on " + (tmp / "no-such-dir" / "out.json").string() +
                           ": No such file or directory (os error 2)");
  EXPECT_EQ(w.values.at("detail"), w.message);
}

// ---- import ------------------------------------------------------------------

// ---- what the export target is -------------------------------------------------

// What `path` is, without following a link: "regular", "link", "fifo"…
std::string kind_at(const std::filesystem::path& path) {
  // lstat describes the link itself, where stat would describe its target. The tests need that to
  // tell a link left in place from a file that took its name. The strings for fifo, directory and
  // character device equal the "kind" values on the wire, so both can be compared directly.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISREG(st.st_mode)) return "regular";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISCHR(st.st_mode)) return "character_device";
  if (S_ISDIR(st.st_mode)) return "directory";
  return "other";
}

// Follows links, unlike kind_at, and so gives the mode, owner and inode of the file reached. On
// failure the test is marked as failed but goes on with a zeroed record.
struct stat status_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

class ExportTarget : public ConfigCommands {
 protected:
  // The expected text is made from sample_config() itself, which works because it equals the
  // record as stored. If the save fails, the fatal assertion keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(save_config(app, "Pump 1", sample_config()).has_value());
    exported_text = to_file_text(sample_config()).value();
  }

  std::expected<std::optional<std::filesystem::path>, CommandError> export_to(
      const std::filesystem::path& path) {
    // The answer is always a path here, so a result without an error also holds a path; the empty
    // optional of a cancelled dialog does not occur.
    app.dialog_answer = path;
    return run_task(export_config(app, "Pump 1"));
  }

  std::string exported_text;
};

// Replaced, a device node (run as root, /dev/full) became a plain file.
// What is not a regular file is refused and stays what it was. The
// character device is one made for the test where that is allowed (root);
// else /dev/null, which a regression could not replace without root.
TEST_F(ExportTarget, RefusesWhatIsNotARegularFileAndLeavesItAsItIs) {
  std::filesystem::path device = "/dev/null";
  if (::geteuid() == 0) {
    device = tmp / "device.json";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0)
        << "mknod as root: " << std::strerror(errno);
  }
  const auto fifo = tmp / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = tmp / "folder.json";
  std::filesystem::create_directory(folder);
  const auto link_to_fifo = tmp / "link-to-pipe.json";
  std::filesystem::create_symlink(fifo, link_to_fifo);

  struct Case {
    std::filesystem::path path;
    std::string kind;             // the value "kind"
    std::filesystem::path stays;  // what must keep its kind
    std::string stays_as;
  };
  const Case cases[] = {
      {device, "character_device", device, "character_device"},
      {fifo, "fifo", fifo, "fifo"},
      {folder, "directory", folder, "directory"},
      // Followed: the link's target is what counts, and both stay.
      {link_to_fifo, "fifo", link_to_fifo, "link"},
      {link_to_fifo, "fifo", fifo, "fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto exported = export_to(c.path);
    ASSERT_FALSE(exported.has_value());
    const WireError w = wire(exported.error());
    EXPECT_EQ(w.code, "export_target_not_regular");
    // "file" and "path" name what the user chose, while "kind" describes what a link leads to: for
    // link-to-pipe.json the record gives that name with the kind "fifo". The whole map is
    // compared, so an additional value would fail as well.
    EXPECT_EQ(w.values, (std::map<std::string, std::string>{{"file", c.path.filename().string()},
                                                            {"kind", c.kind},
                                                            {"path", c.path.string()}}));
    EXPECT_EQ(kind_at(c.stays), c.stays_as);
  }
  // An export that took the folder for a place to write into would have left a file here.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// As a text editor saves: the file a link names gets the content, the link
// stays a link; a link to a name not yet taken creates that file.
TEST_F(ExportTarget, FollowsALinkToTheFileItNames) {
  std::filesystem::create_directory(tmp / "real");
  write_bytes(tmp / "real" / "old.json", "old");
  ASSERT_EQ(::chmod((tmp / "real" / "old.json").c_str(), 0640), 0);
  // A relative target counts from the directory that holds the link, not from the working
  // directory, so the export has to resolve it the same way. chain.json below adds a second step:
  // it leads through this link to real/old.json.
  std::filesystem::create_symlink("real/old.json", tmp / "relative.json");
  std::filesystem::create_symlink(tmp / "real" / "new.json", tmp / "dangling.json");
  std::filesystem::create_symlink("relative.json", tmp / "chain.json");

  for (const char* link : {"relative.json", "dangling.json", "chain.json"}) {
    SCOPED_TRACE(link);
    auto exported = export_to(tmp / link);
    ASSERT_TRUE(exported.has_value()) << message(exported.error());
    // The answer is the link's path, not the resolved one, so the interface names the file the
    // user picked.
    EXPECT_EQ(*exported, tmp / link) << "the file as chosen";
    EXPECT_EQ(kind_at(tmp / link), "link");
  }
  EXPECT_EQ(read_whole_file(tmp / "real" / "old.json"), exported_text);
  EXPECT_EQ(status_of(tmp / "real" / "old.json").st_mode & 07777, 0640u) << "its mode kept";
  EXPECT_EQ(read_whole_file(tmp / "real" / "new.json"), exported_text);
  EXPECT_EQ(std::filesystem::read_symlink(tmp / "relative.json"), "real/old.json");
}

// A file of the user's own with no other name is replaced by a new one
// (atomically: a failure leaves the old content whole), with its mode.
TEST_F(ExportTarget, ReplacesAnOwnFileKeepingItsMode) {
  const auto file = tmp / "out.json";
  write_bytes(file, std::string(5000, 'x'));
  // A new file would get its mode from the umask, for example 0644 with a umask of 022. 0604 is
  // not what such a default gives, so finding it afterwards shows that the mode was carried over.
  ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
  // The inode number tells the two ways of writing apart: writing in place keeps it, while
  // renaming a new file over the name changes it. Both files exist until the rename, so they
  // cannot share a number.
  const ino_t before = status_of(file).st_ino;
  ASSERT_TRUE(export_to(file).has_value());
  EXPECT_EQ(read_whole_file(file), exported_text);
  EXPECT_EQ(status_of(file).st_mode & 07777, 0604u);
  EXPECT_NE(status_of(file).st_ino, before) << "a new file renamed over it";
}

// A file with another name is written in place: both names see the export,
// and they stay one file.
TEST_F(ExportTarget, WritesAHardLinkedFileInPlace) {
  const auto file = tmp / "out.json";
  write_bytes(file, std::string(5000, 'x'));
  // Renaming a new file over out.json would part the two names: the other one would keep the old
  // content and the link count would drop to 1. The three checks below cover content, identity and
  // count.
  std::filesystem::create_hard_link(file, tmp / "other-name.json");
  ASSERT_TRUE(export_to(file).has_value());
  EXPECT_EQ(read_whole_file(tmp / "other-name.json"), exported_text);
  EXPECT_EQ(status_of(file).st_ino, status_of(tmp / "other-name.json").st_ino);
  EXPECT_EQ(status_of(file).st_nlink, 2u);
}

// Run as root into a user's file, the export left the file root's. Now it is
// written in place and keeps owner, group and mode.
TEST_F(ExportTarget, KeepsTheOwnerOfAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const auto file = tmp / "theirs.json";
  write_bytes(file, "old");
  // Owner and group differ, so mixing them up would show. The ids need no matching accounts, as
  // chown takes plain numbers.
  ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(export_to(file).has_value());
  const struct stat after = status_of(file);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4322u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(read_whole_file(file), exported_text);
}

// A text the interface made goes through the same dialog and the same rules
// for the file chosen as a configuration's export.
TEST_F(ConfigCommands, ExportTextWritesWhereTheUserChoseUnderTheExportRules) {
  // The CRLF line ends must arrive byte for byte; a translation of line ends on the way to the
  // file would fail the comparison below.
  const std::string text = "time_utc_iso8601,I0\r\n2027-01-04T09:00:00.000Z,1\r\n";
  // The filter comes back as a pointer that is null for a name the core does not offer, as the
  // last check of this test shows for "json".
  const FileFilter csv = *text_export_filter("csv");
  auto export_to = [&](std::optional<std::filesystem::path> answer) {
    app.dialog_answer = std::move(answer);
    return run_task(export_text(app, "io-timeline.csv", csv, text));
  };

  auto cancelled = export_to(std::nullopt);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(*cancelled, std::nullopt);
  ASSERT_EQ(app.dialogs.size(), 1u);
  EXPECT_EQ(app.dialogs[0].kind, DialogKind::Save);
  EXPECT_EQ(app.dialogs[0].default_name, "io-timeline.csv");
  EXPECT_EQ(app.dialogs[0].filter.name, "CSV");
  EXPECT_THAT(app.dialogs[0].filter.extensions, ElementsAre("csv"));

  std::filesystem::create_directory(tmp / "real");
  // The link's target does not exist yet, so this covers following a link and creating the file it
  // names in a single export.
  std::filesystem::create_symlink("real/out.csv", tmp / "link.csv");
  auto written = export_to(tmp / "link.csv");
  ASSERT_TRUE(written.has_value()) << message(written.error());
  EXPECT_EQ(*written, tmp / "link.csv");
  EXPECT_EQ(read_whole_file(tmp / "real" / "out.csv"), text);
  EXPECT_EQ(kind_at(tmp / "link.csv"), "link");

  const auto fifo = tmp / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(tmp / "folder.csv");
  // The first element fixes the pair type, path and text, that the braces after it convert to.
  for (const auto& [path, kind] : {std::pair{fifo, "fifo"},
                                   {tmp / "folder.csv", "directory"},
                                   {std::filesystem::path("/dev/null"), "character_device"}}) {
    SCOPED_TRACE(path.string());
    auto refused = export_to(path);
    ASSERT_FALSE(refused.has_value());
    const WireError w = wire(refused.error());
    EXPECT_EQ(w.code, "export_target_not_regular");
    EXPECT_EQ(w.values.at("kind"), kind);
    EXPECT_EQ(kind_at(path), kind);
  }
  EXPECT_EQ(text_export_filter("json"), nullptr) << "only the filters the core offers";
}

TEST_F(ConfigCommands, ImportReadsTheChosenFileAsIs) {
  json::Json doc = to_json(sample_config());
  // Import must leave both values alone, unlike save_config, which sets its own version and
  // refuses names with forbidden characters. Here the module name is content of the record, not
  // the name of a file.
  doc["version"] = 7;
  doc["module_name"] = "../not validated";
  write_bytes(tmp / "in.json", json::to_text(doc));
  app.dialog_answer = tmp / "in.json";

  auto imported = run_task(import_config(app));
  ASSERT_TRUE(imported.has_value()) << message(imported.error());
  StoredConfig expected = sample_config();
  expected.version = 7;
  expected.module_name = "../not validated";
  EXPECT_EQ(imported->value(), (ImportedConfig{expected, "in"}));
  ASSERT_EQ(app.dialogs.size(), 1u);
  EXPECT_EQ(app.dialogs[0].kind, DialogKind::Open);
  EXPECT_EQ(app.dialogs[0].filter.name, "JSON");
  EXPECT_THAT(app.dialogs[0].filter.extensions, ElementsAre("json"));
  EXPECT_FALSE(std::filesystem::exists(configs));  // nothing is stored
}

TEST_F(ConfigCommands, CancelledImportsAnswerNothing) {
  app.dialog_answer = std::nullopt;
  auto json_import = run_task(import_config(app));
  ASSERT_TRUE(json_import.has_value());
  EXPECT_FALSE(json_import->has_value());
  auto legacy_import = run_task(import_legacy_config(app));
  ASSERT_TRUE(legacy_import.has_value());
  EXPECT_FALSE(legacy_import->has_value());
  EXPECT_EQ(app.dialogs.size(), 2u);
  // A cancelled import reaches the interface as JSON null, which it can tell from a record and
  // from an error.
  EXPECT_EQ(json::to_text(to_json(std::optional<ImportedConfig>())), "null");
}

// The file's name travels beside the record, whose readers skip the extra key.
TEST_F(ConfigCommands, ImportsAnswerTheRecordWithTheFileStem) {
  // The stem loses just the last extension, so "Pump 1.backup.json" gives "Pump 1.backup".
  write_bytes(tmp / "Pump 1.backup.json", json::to_text(to_json(sample_config())));
  // 985 zero bytes make a valid legacy file: the size is the one expected, and zero is accepted as
  // each channel's function.
  std::string legacy(985, '\0');
  write_bytes(tmp / "old pump.cfg", legacy);

  app.dialog_answer = tmp / "Pump 1.backup.json";
  auto json_import = run_task(import_config(app));
  ASSERT_TRUE(json_import.has_value()) << message(json_import.error());
  app.dialog_answer = tmp / "old pump.cfg";
  auto legacy_import = run_task(import_legacy_config(app));
  ASSERT_TRUE(legacy_import.has_value()) << message(legacy_import.error());

  for (const auto& [imported, stem] :
       {std::pair{*json_import, "Pump 1.backup"}, std::pair{*legacy_import, "old pump"}}) {
    const json::Json answer = to_json(imported);
    EXPECT_EQ(answer["file_stem"], stem);
    // Reading the answer back as a stored configuration shows that the additional file_stem key
    // does no harm to a reader of the record.
    EXPECT_EQ(read_stored_config(answer), imported->config);
    json::Json record = answer;
    record.erase("file_stem");
    EXPECT_EQ(record, to_json(imported->config)) << "the record's own keys are unchanged";
  }
}

TEST_F(ConfigCommands, ImportErrorsNameTheChosenPath) {
  json::Json doc = to_json(sample_config());
  // Dropping one of the eight channels keeps the JSON well-formed, so the error is about the
  // record's shape and has to state both lengths.
  doc["channels"].erase(0);
  write_bytes(tmp / "seven.json", json::to_text(doc));
  app.dialog_answer = tmp / "seven.json";
  auto bad_shape = run_task(import_config(app));
  ASSERT_FALSE(bad_shape.has_value());
  EXPECT_EQ(wire_json(bad_shape.error())["values"]["detail"],
            "could not parse " + (tmp / "seven.json").string() +
                ": invalid length 7, expected an array of length 8");

  app.dialog_answer = tmp / "absent.json";
  auto absent = run_task(import_config(app));
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(message(absent.error()), "io error on " + (tmp / "absent.json").string() +
                                         ": No such file or directory (os error 2)");
}

// ---- legacy import -----------------------------------------------------------

TEST_F(ConfigCommands, LegacyImportConvertsTheChosenFile) {
  std::string bytes(985, '\0');
  // Six bytes replace six, which keeps the file at the 985 bytes the size check demands. The blank
  // at the end and the zero bytes after it are not part of the name that comes out.
  bytes.replace(73, 6, "Pumpe ");
  bytes[93] = 1;  // channel 0: direct
  bytes[94] = 1;
  write_bytes(tmp / "old.cfg", bytes);
  app.dialog_answer = tmp / "old.cfg";

  auto imported = run_task(import_legacy_config(app));
  ASSERT_TRUE(imported.has_value()) << message(imported.error());
  ASSERT_TRUE(imported->has_value());
  EXPECT_EQ((*imported)->config.module_name, "Pumpe");
  EXPECT_EQ((*imported)->config.channels[0].func, Func::Direct);
  EXPECT_EQ((*imported)->file_stem, "old");
  ASSERT_EQ(app.dialogs.size(), 1u);
  EXPECT_EQ(app.dialogs[0].kind, DialogKind::Open);
  EXPECT_EQ(app.dialogs[0].filter.name, "Legacy config");
  EXPECT_THAT(app.dialogs[0].filter.extensions, ElementsAre("cfg"));
}

// The message reads as before; the code and values say what is wrong.
TEST_F(ConfigCommands, LegacyFileErrorsCarryTheirCodeAndValues) {
  struct Case {
    std::string bytes;
    std::string reason;
    std::string code;
    std::map<std::string, std::string> facts;
  };
  // Of the right size, so that the failure is about content: the byte at offset 93 holds channel
  // 0's function, and 9 is none. The other two cases lie one byte to either side of 985.
  std::string bad_func(985, '\0');
  bad_func[93] = 9;
  const std::vector<Case> cases = {
      {std::string(984, '\0'),
       "expected 985 bytes, got 984",
       "legacy_size",
       {{"expected", "985"}, {"got", "984"}}},
      {std::string(986, '\0'),
       "expected 985 bytes, got 986",
       "legacy_size",
       {{"expected", "985"}, {"got", "986"}}},
      {bad_func, "invalid func enum value 9", "legacy_content", {{"offset", "93"}, {"value", "9"}}},
  };
  const std::string path = (tmp / "old.cfg").string();
  for (const auto& c : cases) {
    write_bytes(tmp / "old.cfg", c.bytes);
    app.dialog_answer = tmp / "old.cfg";
    auto imported = run_task(import_legacy_config(app));
    ASSERT_FALSE(imported.has_value()) << c.reason;
    const WireError w = wire(imported.error());
    EXPECT_EQ(w.code, c.code);
    EXPECT_EQ(w.message, "io error on " + path + ": " + c.reason);
    // The file and its path belong to every case, so they are added here rather than repeated in
    // the table. The comparison covers the whole map and so also rules out values nobody expects.
    auto expected = c.facts;
    expected.emplace("file", "old.cfg");
    expected.emplace("path", path);
    EXPECT_EQ(w.values, expected) << c.reason;
  }
}

// ---- what the chosen file is ---------------------------------------------------

// A pipe or a device chosen in a dialog is refused at once: read, a pipe
// without a writer held this runtime thread (and the window's exit) and
// /dev/zero filled the memory (a gigabyte in ten seconds). A regular file is
// read only up to what its kind can hold; the sizes are sparse files.
TEST_F(ConfigCommands, ImportsReadOnlyRegularFilesOfTheirKindsSize) {
  const auto fifo = tmp / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = [&](const char* name, off_t size) {
    const auto path = tmp / name;
    // ftruncate sets the size without writing data, so the file of 1 << 30 bytes costs next to no
    // space where sparse files are supported. The descriptor is closed on return, before an import
    // opens the file.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_TRUE(fd && ::ftruncate(fd.get(), size) == 0);
    return path;
  };
  using Import = Task<std::expected<std::optional<ImportedConfig>, CommandError>> (*)(AppHandle&);
  // Both import commands have the signature of Import, so one table can drive them through a plain
  // function pointer.
  struct Case {
    const char* command;
    Import import;
    std::filesystem::path file;
    std::string code;
    std::map<std::string, std::string> facts;  // besides "path" and "file"
  };
  // The limits are inclusive. (1 << 20) + 1 is 1048577, one byte over the limit for JSON, while
  // the legacy file of exactly 4096 bytes passes its limit and fails on the size check instead.
  const std::vector<Case> cases = {
      {"import_config", import_config, fifo, "not_a_regular_file", {{"kind", "fifo"}}},
      {"import_legacy_config",
       import_legacy_config,
       fifo,
       "not_a_regular_file",
       {{"kind", "fifo"}}},
      {"import_config",
       import_config,
       "/dev/zero",
       "not_a_regular_file",
       {{"kind", "character_device"}}},
      {"import_legacy_config",
       import_legacy_config,
       "/dev/zero",
       "not_a_regular_file",
       {{"kind", "character_device"}}},
      {"import_config",
       import_config,
       sparse("big.json", (1 << 20) + 1),
       "file_too_large",
       {{"limit", "1048576"}}},
      {"import_legacy_config",
       import_legacy_config,
       sparse("big.cfg", 1 << 30),
       "file_too_large",
       {{"limit", "4096"}}},
      // Up to the limit a legacy file of the wrong size is told by its size.
      {"import_legacy_config",
       import_legacy_config,
       sparse("long.cfg", 4096),
       "legacy_size",
       {{"expected", "985"}, {"got", "4096"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.file.string());
    app.dialog_answer = c.file;
    // Runs on a thread of its own so that a blocked import can be noticed. app is shared by
    // reference, so the loop must not set the next dialog_answer before this run has ended; both
    // branches below wait for that.
    auto pending = std::async(std::launch::async, [&] { return run_task(c.import(app)); });
    if (pending.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      // The test has failed by now, but the thread still has to finish, because the future's
      // destructor would wait for it too. O_NONBLOCK keeps this thread from blocking when it opens
      // the pipe.
      ADD_FAILURE() << "the import waits on the file";
      // A writer that comes and goes lets a blocked open of the pipe return.
      UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      // Closing the writing end gives a reader end of file, so an import that got past the open
      // and waits in a read returns as well.
      writer.reset();
      pending.wait();
      continue;
    }
    auto imported = pending.get();
    ASSERT_FALSE(imported.has_value());
    const WireError w = wire(imported.error());
    EXPECT_EQ(w.code, c.code);
    auto expected = c.facts;
    expected.emplace("path", c.file.string());
    expected.emplace("file", c.file.filename().string());
    EXPECT_EQ(w.values, expected);
    // Just the start is fixed here, as the rest of the message differs by case; code and values
    // above tell the reasons apart.
    EXPECT_TRUE(w.message.starts_with("io error on " + c.file.string() + ": ")) << w.message;
  }
}

}  // namespace
}  // namespace orlan
