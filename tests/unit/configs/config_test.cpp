/*
 * Checks the configuration file format and the store that keeps such files in a folder. Most of
 * the cases start from sample_config(), whose text is the valid file that they alter, cut or save.
 * The format tests work on strings alone; the store tests work in a TempDir, prepare files by hand
 * or through the store, then compare both the returned value or error and the names left in the
 * folder. Calls that might block run on other threads with a time limit, and saves that must
 * survive a crash run in a forked child that is killed.
 */
#include "core/configs/config.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/unique_fd.hpp"
#include "core/configs/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Each caller gets its own copy to alter. Version is 1 because save writes that number, so a saved
// and reloaded sample compares equal to this one.
StoredConfig sample_config() {
  StoredConfig config;
  config.version = 1;
  config.module_name = "Pump 1";
  // The fields are, in order, func, inputs, t1, t2 and negate: here inputs 3, 5 ms, 2 s and negate
  // 2, as the expected file text below spells out.
  config.channels[0] = Channel{Func::Blink, 3, Time{5, TimeBase::Ms}, Time{2, TimeBase::S}, 2};
  // Channels 1 to 6 stay at their defaults, so the file text shows both set and untouched
  // channels. 128 and 255 use the top bit of a byte, so a reader that narrowed or sign-extended
  // them would not give the sample back.
  config.channels[7] = Channel{Func::Cross, 128, Time{0, TimeBase::H}, Time{255, TimeBase::Min}, 1};
  config.watchdog = Watchdog{50, 1};
  return config;
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when the function returns. An existing file is truncated. A failed open
  // throws nothing, so the folder must already be there.
  std::ofstream(path, std::ios::binary) << text;
}

void write_config(const std::filesystem::path& path) {
  // value() throws if the sample cannot be serialised, which ends the test instead of leaving an
  // odd file behind.
  write_text(path, to_file_text(sample_config()).value());
}

std::string read_text(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  // A read error is recorded as a failure but does not stop the caller, which goes on with an
  // empty string.
  EXPECT_TRUE(text.has_value()) << path;
  return text.value_or("");
}

// Sets the modification time to `seconds` (+ `nanos`) since the epoch.
void set_mtime(const std::filesystem::path& path, long seconds, long nanos = 0) {
  // utimensat takes the access time first and the modification time second; both get the same
  // value. AT_SYMLINK_NOFOLLOW makes the call act on a link itself and not on its target.
  const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  // ASSERT leaves only this helper: the test is marked failed but its body runs on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Keeps the order of the entries, so tests of the sort order can compare the result directly.
std::vector<std::string> names_of(const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// Gives the names as the directory holds them, in no sorted order and with hidden files included,
// which is how leftover temporary files are noticed. Iterating throws if the directory is missing.
std::vector<std::string> directory_names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out.push_back(e.path().filename().string());
  }
  return out;
}

// ---- file form ---------------------------------------------------------------

TEST(StoredConfigJson, FileTextIsTheTwoSpacePrettyLayoutWithoutFinalNewline) {
  // The raw string starts with the four spaces that indent a channel inside the array, and it ends
  // without a comma so that the loop below can add the separator.
  const std::string default_channel = R"(    {
      "func": "null",
      "inputs": 0,
      "t1": {
        "value": 0,
        "base": "ms"
      },
      "t2": {
        "value": 0,
        "base": "ms"
      },
      "negate": 0
    })";
  std::string expected = R"({
  "version": 1,
  "module_name": "Pump 1",
  "channels": [
    {
      "func": "blink",
      "inputs": 3,
      "t1": {
        "value": 5,
        "base": "ms"
      },
      "t2": {
        "value": 2,
        "base": "s"
      },
      "negate": 2
    },
)";
  // Fills in channels 1 to 6. Channels 0 and 7 are written out, since the sample sets those.
  for (int i = 1; i < 7; ++i) expected += default_channel + ",\n";
  expected += R"(    {
      "func": "cross",
      "inputs": 128,
      "t1": {
        "value": 0,
        "base": "h"
      },
      "t2": {
        "value": 255,
        "base": "min"
      },
      "negate": 1
    }
  ],
  "watchdog": {
    "timeout_tenths": 50,
    "outputs": 1
  }
})";

  auto text = to_file_text(sample_config());
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, expected);
  // The parse result is compared as a whole, so a parse error fails here as well as a wrong field.
  EXPECT_EQ(parse_stored_config(*text), sample_config());
}

// The direct reader takes only texts whose strict reading is the same, and it
// takes the texts this program writes.
TEST(StoredConfigJson, PlainReaderOnlyTakesWhatTheStrictReaderReadsTheSame) {
  // The indented text and the compact dump hold the same data, so the direct reader is tried on
  // both layouts.
  const std::string file = *to_file_text(sample_config());
  const std::string compact = to_json(sample_config()).dump();
  // Changes only the first place where `from` occurs: "base":"ms" is found in t1 of channel 0 and
  // later ones stay. `from` has to occur in the text, since replace throws std::out_of_range when
  // find returned npos.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = compact;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    bool plain;  // whether the direct reader takes it
  };
  // False means that the direct reader declines the text, not that the text is wrong. An escape is
  // good JSON, and an unknown key is something the strict reader skips; such texts are left to it.
  // Others, such as the text with its last brace cut off, fail in both readers.
  const std::vector<Case> cases = {
      {file, true},
      {compact, true},
      {"\r\n\t " + file + " \n", true},
      {replaced(R"("version":1,)", "") + "", false},  // missing key
      {replaced(R"("version":1,)", R"("version":1,"version":1,)"), false},
      {replaced(R"("version":1,)", R"("note":"x","version":1,)"), false},  // unknown key
      {replaced(R"("Pump 1")", R"("Pumpe \u00e4")"), false},               // escape
      {replaced(R"("Pump 1")", "\"Pumpe \xC3\xA4\""), true},               // UTF-8 as is
      {replaced(R"("Pump 1")", "\"Pumpe \xC3\""), false},                  // broken UTF-8
      {replaced(R"("Pump 1")", "\"Pumpe\t1\""), false},                    // raw control
      {replaced(R"("inputs":3)", R"("inputs":256)"), false},
      {replaced(R"("inputs":3)", R"("inputs":-0)"), false},
      {replaced(R"("inputs":3)", R"("inputs":03)"), false},
      {replaced(R"("inputs":3)", R"("inputs":3.0)"), false},
      {replaced(R"("inputs":3)", R"("inputs":3e0)"), false},
      {replaced(R"("func":"blink")", R"("func":"Blink")"), false},
      {replaced(R"("base":"ms")", R"("base":null)"), false},
      {replaced(R"("timeout_tenths":50,)", ""), false},
      {compact + "x", false},
      {compact.substr(0, compact.size() - 1), false},
      {"\xEF\xBB\xBF" + compact, false},  // byte-order mark
  };
  for (const auto& c : cases) {
    const auto plain = read_plain_stored_config(c.text);
    EXPECT_EQ(plain.has_value(), c.plain) << c.text;
    auto document = json::parse(c.text);
    // Both branches must have the same type, so a syntax error is wrapped like a failure of
    // read_stored_config. `strict` then holds the one result that the other two readers are
    // measured against.
    const auto strict =
        document ? read_stored_config(*document)
                 : std::expected<StoredConfig, std::string>(std::unexpected(document.error()));
    // Declining costs nothing, because parse_stored_config must still give the strict result. A
    // text that is taken has to be valid for the strict reader too and give an equal record.
    if (plain) {
      ASSERT_TRUE(strict.has_value()) << c.text;
      EXPECT_EQ(*plain, *strict) << c.text;
    }
    // Through either reader, parse_stored_config reads what the strict one reads.
    EXPECT_EQ(parse_stored_config(c.text), strict) << c.text;
  }
}

TEST(StoredConfigJson, ModuleNameThatIsNotUtf8CannotBeSerialised) {
  StoredConfig config = sample_config();
  // The byte 0xff occurs nowhere in valid UTF-8. Serialising must report it as an error value, so
  // a caller such as save has something to return.
  config.module_name = "bad \xff";
  auto text = to_file_text(config);
  ASSERT_FALSE(text.has_value());
  EXPECT_THAT(text.error(), ::testing::HasSubstr("invalid UTF-8 byte"));
}

TEST(StoredConfigJson, ReadingKeepsVersionAndSkipsUnknownKeysInAnyLayout) {
  json::Json doc = to_json(sample_config());
  // Reading must leave an unfamiliar version number alone. This differs from save, which puts 1 in
  // the file whatever it is given.
  doc["version"] = 7;
  doc["comment"] = "kept elsewhere";
  auto config = parse_stored_config(json::to_text(doc));
  ASSERT_TRUE(config.has_value()) << config.error();
  StoredConfig expected = sample_config();
  expected.version = 7;
  EXPECT_EQ(*config, expected);
}

TEST(StoredConfigJson, MalformedFilesFailWithTheReadersReason) {
  const std::string valid = json::to_text(to_json(sample_config()));
  // Builds a fresh document for each call, so one case's missing key does not carry over into the
  // next.
  auto without = [&](std::string_view key) {
    json::Json doc = to_json(sample_config());
    doc.erase(std::string(key));
    return json::to_text(doc);
  };
  auto seven_channels = [&] {
    json::Json doc = to_json(sample_config());
    // Index 7 is the last of eight channels, so seven remain and the length check has to notice
    // it.
    doc["channels"].erase(7);
    return json::to_text(doc);
  };
  struct Case {
    std::string text;
    std::string reason;
  };
  // The reasons are compared word for word. For the duplicate, substr(1) drops the opening brace
  // of the valid text and a new start with its own version is put before it, so the key appears
  // twice in one object, which a parsed document could not show.
  const std::vector<Case> cases = {
      {without("watchdog"), "missing field `watchdog`"},
      {without("version"), "missing field `version`"},
      {without("module_name"), "missing field `module_name`"},
      {seven_channels(), "invalid length 7, expected an array of length 8"},
      {R"({"version": 1, )" + valid.substr(1), "duplicate field `version`"},
      {"[]", "invalid type: sequence, expected struct StoredConfig"},
  };
  for (const auto& c : cases) {
    auto config = parse_stored_config(c.text);
    ASSERT_FALSE(config.has_value()) << c.text;
    EXPECT_EQ(config.error(), c.reason) << c.text;
  }
  // Syntax errors carry the JSON reader's own text.
  auto truncated = parse_stored_config(valid.substr(0, valid.size() - 1));
  // The text lacks only its final closing brace, so the error comes from the JSON parser before
  // any field is looked at.
  ASSERT_FALSE(truncated.has_value());
  EXPECT_THAT(truncated.error(), ::testing::HasSubstr("syntax error"));
}

TEST(ConfigEntryJson, TimeIsANumberOrNull) {
  // The third member is left out of the initialiser and so stays empty; it must still be written
  // as null, so that readers find the same keys in each entry.
  EXPECT_EQ(json::to_text(to_json(ConfigEntry{"Pump", 1700000000123})),
            R"({"name":"Pump","saved_at_ms":1700000000123,"name_refused":null})");
  EXPECT_EQ(json::to_text(to_json(ConfigEntry{"Pump", std::nullopt})),
            R"({"name":"Pump","saved_at_ms":null,"name_refused":null})");
}

// ---- UTF-8 -------------------------------------------------------------------

// ---- names -------------------------------------------------------------------

TEST(ConfigName, ValidNamesAreTrimmed) {
  // Each pair holds the input and the name expected back. Trimming takes white space from the ends
  // only, and two dots inside a name are fine, while the bare name ".." is refused in the next
  // test.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Pump 1  ", "Pump 1"},
      {"\u3000\tPump\n\u2003", "Pump"},  // Unicode white space at both ends
      {"\u00DCbung-2_final 1.0", "\u00DCbung-2_final 1.0"},
      {"\u540D\u524D", "\u540D\u524D"},  // other scripts
      {"x\u00B2", "x\u00B2"},            // superscript two: numeric
      {"\u216B", "\u216B"},              // Roman numeral twelve: letter number
      {"a..b", "a..b"},
  };
  for (const auto& [name, trimmed] : cases) {
    auto valid = config_store::validate_name(name);
    ASSERT_TRUE(valid.has_value()) << name << ": " << message(valid.error());
    EXPECT_EQ(*valid, trimmed);
  }
}

TEST(ConfigName, EmptyAndUnsafeNamesAreRefused) {
  // These are empty, or become empty once trimmed, and must be reported as EmptyName and not as
  // UnsafeName.
  for (std::string name : {"", "   ", "\t\n\u3000"}) {
    auto valid = config_store::validate_name(name);
    ASSERT_FALSE(valid.has_value()) << name;
    EXPECT_TRUE(std::holds_alternative<config_error::EmptyName>(valid.error())) << name;
  }
  // The second string is the name that the error carries. It is the trimmed one: " a/b " comes
  // back as "a/b".
  const std::vector<std::pair<std::string, std::string>> unsafe = {
      {" a/b ", "a/b"},         {"..", ".."},     {".hidden", ".hidden"},
      {"x:y", "x:y"},           {"a\tb", "a\tb"}, {"a\\b", "a\\b"},
      {"(old)", "(old)"},       {"a\"b", "a\"b"}, {"a*b?", "a*b?"},
      {"a\u00A0b", "a\u00A0b"},  // a non-ASCII space inside
      {"a\u2013b", "a\u2013b"},  // en dash: punctuation
      {"ab\xff", "ab\xff"},      // not UTF-8
  };
  for (const auto& [name, carried] : unsafe) {
    auto valid = config_store::validate_name(name);
    ASSERT_FALSE(valid.has_value()) << name;
    ASSERT_TRUE(std::holds_alternative<config_error::UnsafeName>(valid.error())) << name;
    EXPECT_EQ(std::get<config_error::UnsafeName>(valid.error()).name, carried);
  }
  // Quotes inside the name are escaped in the message, so the end of the quoted name stays clear.
  EXPECT_EQ(message(config_store::validate_name("a/\"b\"").error()),
            R"(config name "a/\"b\"" contains forbidden characters)");
}

// ---- listing -----------------------------------------------------------------

TEST(BackupName, SaysWhatAndWhenAndIsAlwaysAValidName) {
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 must come out as 2026-12.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;  // December
  when.tm_mday = 5;
  when.tm_hour = 9;
  when.tm_min = 3;
  when.tm_sec = 59;  // minutes only
  // The time is written 09-03 because a colon is refused in names. Characters are replaced one for
  // one, so "AR/88:S" becomes "AR-88-S", but a model with nothing usable in it, such as "///", is
  // dropped altogether instead of turning into dashes. "../.." may keep its dots, since the word
  // before them stops the name from starting with one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AR88S", "backup AR88S 2026-12-05 09-03"},
      {"", "backup 2026-12-05 09-03"},
      {"   ", "backup 2026-12-05 09-03"},
      {"  AR 88  ", "backup AR 88 2026-12-05 09-03"},
      // Characters a name may not hold become "-".
      {"AR/88:S", "backup AR-88-S 2026-12-05 09-03"},
      {"../..", "backup ..-.. 2026-12-05 09-03"},
      {"AR\t88", "backup AR-88 2026-12-05 09-03"},
      {"\xFF\xFE", "backup 2026-12-05 09-03"},  // not UTF-8: nothing to say
      {"///", "backup 2026-12-05 09-03"},
      {"\u00DCber 7", "backup \u00DCber 7 2026-12-05 09-03"},
  };
  for (const auto& [model, expected] : cases) {
    const std::string name = config_store::backup_name(model, when);
    EXPECT_EQ(name, expected) << model;
    // The generated name must pass the check that save and load apply, and must come back from it
    // unchanged.
    auto valid = config_store::validate_name(name);
    ASSERT_TRUE(valid.has_value()) << name;
    EXPECT_EQ(*valid, name) << "a name that trims to another one would not find its file";
  }
}

TEST(BackupName, AClashGetsTheFirstFreeNumber) {
  TempDir dir;
  const std::string base = "backup AR88S 2026-12-15 14-03";
  // A folder that does not exist holds no names, so the base name is free and no error is raised.
  EXPECT_EQ(config_store::unused_name(dir.path() / "missing", base), base);
  EXPECT_EQ(config_store::unused_name(dir.path(), base), base);
  ASSERT_TRUE(config_store::save(dir.path(), base, sample_config()).has_value());
  // Numbering starts at 2: the file without a number counts as the first.
  EXPECT_EQ(config_store::unused_name(dir.path(), base), base + "-2");
  ASSERT_TRUE(config_store::save(dir.path(), base + "-2", sample_config()).has_value());
  // The first free number, not one past the highest taken.
  ASSERT_TRUE(config_store::save(dir.path(), base + "-4", sample_config()).has_value());
  // With the base, -2 and -4 taken, the gap at -3 is the answer.
  EXPECT_EQ(config_store::unused_name(dir.path(), base), base + "-3");
  // A name that fails validation is returned as an error; no number could make it usable.
  auto refused = config_store::unused_name(dir.path(), "a/b");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(std::holds_alternative<config_error::UnsafeName>(refused.error()));
}

// Creating under a name that must be new never replaces: a taken name is
// the exists error with the old content kept, and the next-free variant
// skips every taken name, also one that is not a configuration file.
TEST(ConfigCreate, ATakenNameIsRefusedOrSkippedAndNeverReplaced) {
  TempDir dir;
  StoredConfig first = sample_config();
  StoredConfig second = sample_config();
  second.module_name = "second";
  // The folder does not exist yet, so create has to make it. The name is stored trimmed, which is
  // why "a" clashes with it in the next call.
  ASSERT_TRUE(config_store::create(dir.path() / "new", " a ", first).has_value());
  auto again = config_store::create(dir.path() / "new", "a", second);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(wire(again.error()).code, "config_exists");
  EXPECT_EQ(wire(again.error()).values, (std::map<std::string, std::string>{{"name", "a"}}));
  // The refused call carried the module name "second"; finding "Pump 1" proves that the first file
  // was not touched.
  EXPECT_EQ(config_store::load(dir.path() / "new", "a")->module_name, "Pump 1");

  const std::string base = "backup AR88S 2026-12-15 14-03";
  ASSERT_TRUE(config_store::save(dir.path(), base, first).has_value());
  // Neither of these two entries is a configuration, but both names are taken. The link at -3
  // points nowhere, so a check that followed it would find nothing and wrongly call the name free.
  std::filesystem::create_directory(dir / (base + "-2.json"));
  ASSERT_EQ(::symlink("/nowhere", (dir / (base + "-3.json")).c_str()), 0);
  // The base, -2 and -3 are occupied by a file, a directory and a link, so the first name that can
  // be created is -4.
  EXPECT_EQ(config_store::create_unused(dir.path(), base, second), base + "-4");
  EXPECT_EQ(config_store::load(dir.path(), base)->module_name, "Pump 1");
  EXPECT_EQ(config_store::load(dir.path(), base + "-4")->module_name, "second");
  auto refused = config_store::create_unused(dir.path(), "a/b", second);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(std::holds_alternative<config_error::UnsafeName>(refused.error()));
}

// Two backups of one model made in the same minute: both start at once on
// the same base name, and each must end up in a file of its own.
TEST(ConfigCreate, ConcurrentCreatorsOfOneNameNeverShareOneAndLoseNothing) {
  constexpr int kRounds = 100;
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    // Counts the threads that have reached the start. Each spins until it reads 2, so both calls
    // to create_unused begin as close together as possible and the race for the base name is a
    // real one.
    std::atomic<int> ready{0};
    auto create = [&](std::string module) {
      StoredConfig config = sample_config();
      config.module_name = std::move(module);
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      return config_store::create_unused(dir.path(), "backup AR88S 2026-12-16 03-08", config);
    };
    // std::launch::async is required. A deferred task would first run inside a.get() and spin for
    // ever, waiting for a partner that has not been started.
    auto a = std::async(std::launch::async, create, "A");
    auto b = std::async(std::launch::async, create, "B");
    auto name_a = a.get();
    auto name_b = b.get();
    ASSERT_TRUE(name_a.has_value() && name_b.has_value()) << "round " << round;
    const auto files = directory_names(dir.path());
    // Comparing the names is not enough: two files must exist, so neither was replaced and no
    // temporary file is left, and each must hold the module name of the thread that was given that
    // name.
    const bool ok = *name_a != *name_b && files.size() == 2 &&
                    config_store::load(dir.path(), *name_a)->module_name == "A" &&
                    config_store::load(dir.path(), *name_b)->module_name == "B";
    // A bad round is counted and the loop goes on, so the recorded total shows how often the race
    // is lost and not just that it was.
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "round " << round << ": " << *name_a << " / " << *name_b << ", "
                    << files.size() << " files";
    }
  }
  RecordProperty("rounds", kRounds);
  RecordProperty("failures", failures);
}

TEST(ConfigList, MissingDirectoryListsEmptyAndIsNotCreated) {
  TempDir tmp;
  const auto dir = tmp / "configs";
  auto entries = config_store::list(dir);
  ASSERT_TRUE(entries.has_value());
  EXPECT_THAT(*entries, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(ConfigList, OnlyLowerCaseJsonFilesWithUtf8StemsAreListed) {
  TempDir dir;
  // Only the last suffix is dropped, so "a.b.json" gives "a.b". A file called just ".json" has no
  // name left and is passed over, as is the upper-case suffix. "(old)" is listed although
  // validate_name refuses it.
  for (const char* name : {"a.json", "a.b.json", "(old).json", "notes.txt", "Backup.JSON", ".json",
                           "x.json.bak", "\xff\xfe.json", ".Pump.json.tmp-Ab12Cd"}) {
    write_config(dir / name);
  }
  auto entries = config_store::list(dir.path());
  ASSERT_TRUE(entries.has_value());
  EXPECT_THAT(names_of(*entries), UnorderedElementsAre("a", "a.b", "(old)"));
}

TEST(ConfigList, NewestFirstWithUnreadableTimesLast) {
  TempDir dir;
  for (const char* name : {"old.json", "new.json", "mid.json", "ancient.json"}) {
    write_config(dir / name);
  }
  // The 999'999'999 nanoseconds must be cut down to 999 ms. Rounding up would give
  // 1'000'000'001'000 instead of the 1'000'000'000'999 expected below.
  set_mtime(dir / "old.json", 1'000'000'000, 999'999'999);
  set_mtime(dir / "new.json", 1'700'000'000, 123'456'789);
  set_mtime(dir / "mid.json", 1'500'000'000);
  set_mtime(dir / "ancient.json", -10);  // before the epoch: no time
  write_config(dir / "later.json");
  // A second file from before the epoch. The two have different times, but both count as having
  // none, so they go to the end and their order among themselves is left open.
  set_mtime(dir / "later.json", -20);

  auto entries = config_store::list(dir.path());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 5u);
  EXPECT_EQ((*entries)[0], (ConfigEntry{"new", 1'700'000'000'123}));
  EXPECT_EQ((*entries)[1], (ConfigEntry{"mid", 1'500'000'000'000}));
  EXPECT_EQ((*entries)[2], (ConfigEntry{"old", 1'000'000'000'999}));
  EXPECT_THAT(std::vector<std::string>({(*entries)[3].name, (*entries)[4].name}),
              UnorderedElementsAre("ancient", "later"));
  EXPECT_FALSE((*entries)[3].saved_at_ms.has_value());
  EXPECT_FALSE((*entries)[4].saved_at_ms.has_value());
}

TEST(ConfigList, EqualTimesKeepDirectoryOrder) {
  TempDir dir;
  // With equal times the sort has nothing to go by, so it must be stable to keep the order in
  // which the directory was read.
  for (int i = 0; i < 12; ++i) {
    const auto path = dir / ("c" + std::to_string(i) + ".json");
    write_config(path);
    set_mtime(path, 1'600'000'000);
  }
  std::vector<std::string> directory_order;
  // The folder is not changed between this reading and the one inside list, so the two orders can
  // be compared.
  for (const auto& name : directory_names(dir.path())) {
    directory_order.push_back(std::filesystem::path(name).stem().string());
  }
  auto entries = config_store::list(dir.path());
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(names_of(*entries), directory_order);
}

TEST(ConfigList, UnreadableDirectoryIsAnIoError) {
  TempDir tmp;
  const auto not_a_dir = tmp / "configs";
  // An ordinary file stands where the folder should be. Unlike a missing folder, which lists as
  // empty, this has to be reported with the path and the system's reason.
  write_text(not_a_dir, "");
  auto entries = config_store::list(not_a_dir);
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(message(entries.error()),
            "io error on " + not_a_dir.string() + ": Not a directory (os error 20)");
}

// ---- save, load, delete ------------------------------------------------------

TEST(ConfigStore, SaveWritesTrimmedFileWithVersionOneAndLoadReadsItBack) {
  TempDir tmp;
  const auto dir = tmp / "app" / "configs";  // created with its parents
  StoredConfig sent = sample_config();
  // The caller's version must not reach the file. The text compared below is that of the sample,
  // with version 1.
  sent.version = 7;
  ASSERT_TRUE(config_store::save(dir, "  Pump 1  ", sent).has_value());

  EXPECT_THAT(directory_names(dir), ElementsAre("Pump 1.json"));
  // Compares the bytes on disk with the serialised text, so extra white space or a final newline
  // would fail even though it would load the same.
  EXPECT_EQ(read_text(dir / "Pump 1.json"), to_file_text(sample_config()).value());
  auto loaded = config_store::load(dir, "Pump 1");
  ASSERT_TRUE(loaded.has_value()) << message(loaded.error());
  EXPECT_EQ(*loaded, sample_config());
}

TEST(ConfigStore, SaveOverwritesAndLeavesNoTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(config_store::save(dir.path(), "Pump", sample_config()).has_value());
  StoredConfig changed = sample_config();
  changed.module_name = "Changed";
  changed.watchdog = Watchdog{0, 0};
  ASSERT_TRUE(config_store::save(dir.path(), "Pump", changed).has_value());
  // ElementsAre names the whole content of the folder, so a temporary file left by either save
  // would fail here.
  EXPECT_THAT(directory_names(dir.path()), ElementsAre("Pump.json"));
  EXPECT_EQ(config_store::load(dir.path(), "Pump"), changed);
}

// A configuration may hold a module name no module can store (it came from a
// file): it is stored and listed all the same, with the refusal write_name
// would give, so the front ends can mark it.
TEST(ConfigStore, AModuleNameTheModuleCannotStoreIsListedWithItsRefusal) {
  TempDir dir;
  // A null code means that the module name is accepted. The rows match names[] by index, so both
  // arrays must be kept in the same order.
  const std::pair<const char*, const char*> cases[] = {
      {"Fine", nullptr},
      {"Held", "module_name_not_storable"},
      {"Long", "module_name_too_long"},
  };
  // The literal is split after \x13 because a hex escape takes as many hex digits as follow it,
  // and b is one. Written together, it would be read as a single escape.
  const std::string names[] = {"Pump 1", std::string("a\x13") + "b", std::string(21, 'x')};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    StoredConfig config = sample_config();
    config.module_name = names[i];
    ASSERT_TRUE(config_store::save(dir.path(), cases[i].first, config).has_value());
  }
  auto listed = config_store::list(dir.path());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), std::size(cases));
  for (const auto& [name, code] : cases) {
    // Looked up by name, because the listing is ordered by time and files saved this quickly may
    // share one.
    const auto entry = std::ranges::find(*listed, std::string(name), &ConfigEntry::name);
    ASSERT_NE(entry, listed->end()) << name;
    if (code == nullptr) {
      EXPECT_EQ(entry->name_refused, std::nullopt) << name;
      EXPECT_TRUE(to_json(*entry)["name_refused"].is_null());
    } else {
      ASSERT_TRUE(entry->name_refused.has_value()) << name;
      EXPECT_EQ(entry->name_refused->at("code"), code) << name;
    }
  }
}

TEST(ConfigStore, LoadReturnsTheRecordAsStored) {
  TempDir dir;
  json::Json doc = to_json(sample_config());
  // The file is written by hand, since save would put version 1 in it. Load must hand back version
  // 0 and the empty module name without correcting or refusing them.
  doc["version"] = 0;
  doc["module_name"] = "";
  write_text(dir / "x.json", json::to_text(doc));
  StoredConfig expected = sample_config();
  expected.version = 0;
  expected.module_name = "";
  EXPECT_EQ(config_store::load(dir.path(), " x "), expected);
}

TEST(ConfigStore, MissingFilesAreNotFoundForLoadAndDelete) {
  TempDir dir;
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one initialiser list.
  for (auto op :
       {+[](const std::filesystem::path& d) { return config_store::load(d, " Pump ").error(); },
        +[](const std::filesystem::path& d) {
          return config_store::remove(d, " Pump ").error();
        }}) {
    ConfigError error = op(dir.path());
    ASSERT_TRUE(std::holds_alternative<config_error::NotFound>(error));
    // The error carries the trimmed name, the one that was looked for, and not the caller's " Pump
    // ".
    EXPECT_EQ(std::get<config_error::NotFound>(error).name, "Pump");
    EXPECT_EQ(message(error), R"(config "Pump" not found)");
  }
}

TEST(ConfigStore, NamesAreValidatedBeforeAnyPathIsBuilt) {
  TempDir tmp;
  const auto dir = tmp / "configs";
  std::filesystem::create_directory(dir);
  // "../escape" joined to the folder would lead exactly to this valid file. Without the name check
  // load would succeed, save would overwrite it and remove would delete it.
  write_text(tmp / "escape.json", json::to_text(to_json(sample_config())));
  EXPECT_TRUE(std::holds_alternative<config_error::UnsafeName>(
      config_store::load(dir, "../escape").error()));
  EXPECT_TRUE(std::holds_alternative<config_error::UnsafeName>(
      config_store::save(dir, "../escape", sample_config()).error()));
  EXPECT_TRUE(std::holds_alternative<config_error::UnsafeName>(
      config_store::remove(dir, "../escape").error()));
  EXPECT_TRUE(std::holds_alternative<config_error::EmptyName>(
      config_store::save(dir, "   ", sample_config()).error()));
  // The file is still there after the refused remove, and the folder is empty after the refused
  // saves.
  EXPECT_TRUE(std::filesystem::exists(tmp / "escape.json"));
  EXPECT_THAT(directory_names(dir), IsEmpty());
}

TEST(ConfigStore, ListedFileWithInvalidNameCannotBeLoaded) {
  TempDir dir;
  write_text(dir / "(old).json", json::to_text(to_json(sample_config())));
  // Listing shows what the folder holds, while load applies the name rules. A name put there by
  // other means can therefore be seen but not opened.
  EXPECT_THAT(names_of(config_store::list(dir.path()).value()), ElementsAre("(old)"));
  auto loaded = config_store::load(dir.path(), "(old)");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_TRUE(std::holds_alternative<config_error::UnsafeName>(loaded.error()));
}

TEST(ConfigStore, BrokenFileFailsToLoadWithPathAndReason) {
  TempDir dir;
  json::Json doc = to_json(sample_config());
  // The text is still valid JSON, so the failure comes from reading the fields. It reaches the
  // front ends with the code "internal" and not as "config_unreadable".
  doc.erase("watchdog");
  write_text(dir / "broken.json", json::to_text(doc));
  auto loaded = config_store::load(dir.path(), "broken");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(message(loaded.error()),
            "could not parse " + (dir / "broken.json").string() + ": missing field `watchdog`");
  EXPECT_EQ(wire(loaded.error()).code, "internal");
}

TEST(ConfigStore, FileSystemFailuresAreIoErrorsOnTheirPath) {
  TempDir tmp;
  // A directory where the file should be: reading and replacing it fail.
  std::filesystem::create_directories(tmp / "configs" / "dir.json");
  auto loaded = config_store::load(tmp / "configs", "dir");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(message(loaded.error()), "io error on " + (tmp / "configs" / "dir.json").string() +
                                         ": Is a directory (os error 21)");
  // The final name is occupied by a directory, which a file cannot replace. The error must name
  // that path and not a temporary one.
  auto saved = config_store::save(tmp / "configs", "dir", sample_config());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(message(saved.error()), "io error on " + (tmp / "configs" / "dir.json").string() +
                                        ": Is a directory (os error 21)");
  auto removed = config_store::remove(tmp / "configs", "dir");
  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(std::holds_alternative<config_error::Io>(removed.error()));
  // The directory is still in place, and the failed save has cleared away whatever it wrote before
  // it failed.
  EXPECT_THAT(directory_names(tmp / "configs"), ElementsAre("dir.json"));

  // A directory that can't be created.
  write_text(tmp / "file", "");
  // The parent is an ordinary file, so the folder cannot be made. The error names the folder,
  // because no file path has been tried yet.
  auto no_dir = config_store::save(tmp / "file" / "configs", "x", sample_config());
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_EQ(message(no_dir.error()), "io error on " + (tmp / "file" / "configs").string() +
                                         ": Not a directory (os error 20)");
}

// The limit is the file system's name limit less ".json": the longest name
// saves, one byte more is refused with that limit and leaves nothing behind.
TEST(ConfigStore, ANameTooLongForAFileNameSaysSoWithTheLimit) {
  TempDir tmp;
  const long name_max = ::pathconf(tmp.path().c_str(), _PC_NAME_MAX);
  // pathconf returns -1 when it fails or when there is no limit, and this check rejects that as
  // well. It also keeps the subtraction below from wrapping. With a limit of 255 bytes the longest
  // name is 250.
  ASSERT_GT(name_max, 5);
  const auto limit = static_cast<std::size_t>(name_max) - 5;
  // A temporary file called .NAME.json.tmp-XXXXXX would be twelve bytes longer than the file
  // itself. The longest name must save all the same, so the store may not fail on the length of
  // its temporary name.
  ASSERT_TRUE(config_store::save(tmp.path(), std::string(limit, 'a'), sample_config()));

  const std::string name(limit + 1, 'b');
  auto saved = config_store::save(tmp.path(), name, sample_config());
  ASSERT_FALSE(saved.has_value());
  const WireError w = wire(saved.error());
  EXPECT_EQ(w.code, "config_name_too_long");
  // The limit handed out counts the name alone, without ".json", so a front end can show it as it
  // is.
  EXPECT_EQ(w.values,
            (std::map<std::string, std::string>{{"limit", std::to_string(limit)}, {"name", name}}));
  EXPECT_EQ(w.message, "io error on " + (tmp.path() / (name + ".json")).string() +
                           ": File name too long (os error 36)");
  EXPECT_THAT(directory_names(tmp.path()), ElementsAre(std::string(limit, 'a') + ".json"));

  // No file can have that name: the others say so too, rather than "not
  // found", and so does a name made longer by the next free number.
  auto created = config_store::create_unused(tmp.path(), name, sample_config());
  auto loaded = config_store::load(tmp.path(), name);
  auto removed = config_store::remove(tmp.path(), name);
  for (const ConfigError& e : {created.error(), loaded.error(), removed.error()}) {
    EXPECT_EQ(wire(e).code, "config_name_too_long") << message(e);
    EXPECT_EQ(wire(e).values.at("limit"), std::to_string(limit));
  }
  // The length is judged even though the folder does not exist; otherwise this would come back as
  // "not found".
  auto in_no_folder = config_store::load(tmp.path() / "missing", name);
  EXPECT_EQ(wire(in_no_folder.error()).code, "config_name_too_long");
  // The longest name is already taken, so the next candidate has "-2" added and is two bytes too
  // long. The error has to carry that longer name, the one that could not be created.
  auto next = config_store::create_unused(tmp.path(), std::string(limit, 'a'), sample_config());
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(wire(next.error()).code, "config_name_too_long");
  EXPECT_EQ(wire(next.error()).values.at("name"), std::string(limit, 'a') + "-2");
}

// A named pipe called x.json: opening it to read would wait for a writer
// for ever, and the store runs on the window's thread.
TEST(ConfigStore, ANamedPipeInTheFolderIsRefusedWithoutWaitingOnIt) {
  TempDir dir;
  ASSERT_TRUE(config_store::save(dir.path(), "good", sample_config()).has_value());
  const auto pipe = dir / "x.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  auto listed = std::async(std::launch::async, [&] { return config_store::list(dir.path()); });
  auto loaded = std::async(std::launch::async, [&] { return config_store::load(dir.path(), "x"); });
  auto found = std::async(std::launch::async, [&] {
    // Accepts whatever it is given, so the result shows which files find could read at all.
    return config_store::find(dir.path(), [](const StoredConfig&) { return true; });
  });
  bool finished = true;
  for (std::future_status status :
       {listed.wait_for(std::chrono::seconds(2)), loaded.wait_for(std::chrono::seconds(2)),
        found.wait_for(std::chrono::seconds(2))}) {
    finished = finished && status == std::future_status::ready;
  }
  if (!finished) {
    ADD_FAILURE() << "the store waits on the pipe";
    // Writers that come and go let the blocked opens return.
    for (int i = 0; i < 3; ++i) {
      // Opening a pipe for writing without blocking fails when nobody reads. When a reader is
      // stuck in open, it succeeds and releases that reader. This matters because a future from
      // std::async waits for its task when destroyed, so returning with a stuck task would hang
      // the test.
      UniqueFd writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return;
  }
  // Listed like any other entry, so that it can be seen and deleted.
  ASSERT_TRUE(listed.get().has_value());
  auto load = loaded.get();
  ASSERT_FALSE(load.has_value());
  // The reason is the store's own "not a regular file" and not a system error, because the pipe is
  // turned away for its type.
  EXPECT_EQ(to_json(wire(load.error())),
            (json::Json{{"code", "internal"},
                        {"message", "io error on " + pipe.string() + ": not a regular file"},
                        {"values",
                         {{"detail", "io error on " + pipe.string() + ": not a regular file"}}}}));
  auto matches = found.get();
  ASSERT_TRUE(matches.has_value());
  // The pipe is skipped and the search goes on to the good file; one bad entry does not spoil the
  // result.
  EXPECT_THAT(names_of(*matches), ElementsAre("good"));
  EXPECT_TRUE(config_store::remove(dir.path(), "x").has_value());
}

// A save that crashed leaves ".NAME.json.tmp-XXXXXX" behind. A listing or
// a save clears them: all of them when no save is under way, else those a
// minute old; never a hidden file that is not the store's own.
TEST(ConfigList, RemovesTemporaryFilesOfCrashedSavesAndNothingElse) {
  struct Entry {
    std::string name;
    long age_s;
    bool stays_beside_a_save;  // while another save holds the folder
    bool stays_alone;          // when no save is under way
  };
  // The suffix must have the shape the store gives it: "Ab3x" is too short and "Ab3x_9" has an
  // underscore, so both files stay at any age. What stands before ".json" must also be a name that
  // save accepts, which rules out "(old)", a leading space and a byte that is not UTF-8.
  const std::vector<Entry> entries = {
      {".Pump 1.json.tmp-Ab3xZ9", 61, false, false},
      {".a.json.tmp-000000", 3600, false, false},
      {".b.json.tmp-Qr7Kw2", 60, false, false},  // a minute exactly
      {".c.json.tmp-Qr7Kw3", 10, true, false},   // a save may still be writing it
      {".d.json.tmp-Ab3x", 3600, true, true},    // not the store's pattern
      {".d.json.tmp-Ab3x_9", 3600, true, true},
      {"e.json.tmp-Ab3xZ9", 3600, true, true},       // not hidden: the user's
      {".notes.tmp-abcdef", 3600, true, true},       // not a configuration's file
      {".(old).json.tmp-Ab3xZ9", 3600, true, true},  // not a name saves take
      {". x.json.tmp-Ab3xZ9", 3600, true, true},
      {".\xff.json.tmp-Ab3xZ9", 3600, true, true},
      {".hidden", 3600, true, true},
      {"kept.json", 3600, true, true},
  };
  for (const bool beside_a_save : {true, false}) {
    SCOPED_TRACE(beside_a_save ? "beside a save" : "alone");
    TempDir dir;
    // Ages are taken from one clock reading. Time that passes before the listing only makes files
    // older, so the one at exactly 60 s stays on the old side, and the one at 10 s has 50 s to
    // spare.
    const long now = static_cast<long>(std::time(nullptr));
    for (const auto& e : entries) {
      write_config(dir / e.name);
      set_mtime(dir / e.name, now - e.age_s);
    }
    // A directory of that name is not a temporary file.
    std::filesystem::create_directory(dir / ".f.json.tmp-Ab3xZ9");
    // Made as old as the others, so that its type is the only thing that keeps it.
    set_mtime(dir / ".f.json.tmp-Ab3xZ9", now - 3600);

    UniqueFd save(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(save);
    if (beside_a_save) {
      // A shared lock on the folder stands for a save under way. flock locks belong to the open
      // file description, so the store meets this one when it opens the folder itself, although it
      // runs in the same process.
      ASSERT_EQ(::flock(save.get(), LOCK_SH), 0);
    }
    auto listed = config_store::list(dir.path());
    ASSERT_TRUE(listed.has_value());
    EXPECT_THAT(names_of(*listed), ElementsAre("kept"));
    std::vector<std::string> left;
    for (const auto& e : entries) {
      // Only the file aged 10 s differs between the two runs: it stays beside a save and goes when
      // there is none.
      if (beside_a_save ? e.stays_beside_a_save : e.stays_alone) left.push_back(e.name);
    }
    left.push_back(".f.json.tmp-Ab3xZ9");
    EXPECT_THAT(directory_names(dir.path()), ::testing::UnorderedElementsAreArray(left));
  }
}

// kill -9 at any moment of a save: the next save leaves nothing but
// configurations in the folder, whichever way the temporary files take.
TEST(ConfigStore, AKilledSaveLeavesNothingAfterTheNextSave) {
  for (const TempFiles way : {TempFiles::Unnamed, TempFiles::Named}) {
    SCOPED_TRACE(way == TempFiles::Unnamed ? "unnamed temporary files" : "named ones");
    TempDir dir;
    // The seed is put in the trace so that a failing run's delays can be drawn again. Where
    // exactly the child is when the signal lands still varies.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 3'000);
    constexpr int kRounds = 60;
    int killed_with_leftovers = 0;
    int leftovers_after_save = 0;
    for (int round = 0; round < kRounds; ++round) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child never returns from this block: it writes until it is killed, and leaves through
      // _exit if the text cannot be made. Falling out would run the rest of the tests a second
      // time, and a plain exit would flush output buffers copied from the parent.
      if (child == 0) {
        StoredConfig config = sample_config();
        for (int i = 0;; ++i) {
          config.module_name = "round " + std::to_string(i);
          const auto path = config_store::file_path(dir.path(), "Pump 1");
          auto text = to_file_text(config);
          if (!text) ::_exit(1);
          (void)write_file_atomically(path, *text, way);
          // The store's own steps as well: its cleanup and lock come with them.
          (void)config_store::save(dir.path(), "Pump 2", config);
        }
      }
      // Up to 3 ms, so the kill may land before the first write or in the middle of a later one.
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
      ASSERT_EQ(::kill(child, SIGKILL), 0);
      int status = 0;
      // Waiting matters beyond reaping the child: once it is gone, its lock on the folder is gone
      // too, so the next save cannot mistake it for a save still under way.
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const auto after_kill = directory_names(dir.path());
      // Adds 1 when at least one hidden name is left. This is no failure; it shows how many kills
      // landed at a moment that left something to clean up.
      killed_with_leftovers +=
          std::ranges::any_of(after_kill, [](const std::string& n) { return n.front() == '.'; });

      // Anything left behind is far younger than a minute, so it goes only if the store sees that
      // no other save is running. A rule based on age alone would fail here.
      ASSERT_TRUE(config_store::save(dir.path(), "Pump 3", sample_config()).has_value());
      for (const auto& name : directory_names(dir.path())) {
        // Pump 1 and Pump 2 may be missing if the child was killed early, so any of the three
        // names is accepted and none but Pump 3 is expected.
        if (name != "Pump 1.json" && name != "Pump 2.json" && name != "Pump 3.json") {
          ++leftovers_after_save;
          ADD_FAILURE() << "round " << round << " left " << name;
        }
      }
    }
    RecordProperty(way == TempFiles::Unnamed ? "unnamed_rounds" : "named_rounds", kRounds);
    RecordProperty(
        way == TempFiles::Unnamed ? "unnamed_killed_with_leftovers" : "named_killed_with_leftovers",
        killed_with_leftovers);
    RecordProperty(
        way == TempFiles::Unnamed ? "unnamed_leftovers_after_save" : "named_leftovers_after_save",
        leftovers_after_save);
    std::printf("%s: %d rounds, %d kills left a temporary file, %d left after the next save\n",
                way == TempFiles::Unnamed ? "unnamed" : "named", kRounds, killed_with_leftovers,
                leftovers_after_save);
  }
}

// Entries named like configurations that are none are listed apart, with
// the reason, and nothing of their content is ever read out: not through a
// symbolic link (which may point at a secret of the system's), not from a
// pipe (which would hold the window), not in a load's message.
TEST(ConfigList, BrokenEntriesAreListedApartWithTheirReason) {
  TempDir outside;
  // The word "secret" in this line is what the check of the load messages looks for further down.
  const std::string secret = "root:$6$secret-hash:19000:0:99999:7:::\n";
  write_text(outside / "shadow", secret);
  write_config(outside / "elsewhere.json");

  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    Unreadable reason;
    // Whether remove can delete the entry. It is false for a directory, and for a name that
    // validation refuses, since remove checks the name first.
    bool deletable;
    std::string load_code;  // what loading it gives
  };
  const std::string good = to_file_text(sample_config()).value();
  // A link is refused for being a link: the one that leads to a good file gets the same reason as
  // the dangling one. "cut" is half of a valid text and so fails as JSON, while "array" is valid
  // JSON of the wrong shape. For "(broken)" the listing reports the empty content, but load stops
  // at the name and gives another code.
  const std::vector<Case> cases = {
      {"empty", [](const auto& p) { write_text(p, ""); }, Unreadable::Empty, true,
       "config_unreadable"},
      {"cut", [&](const auto& p) { write_text(p, good.substr(0, good.size() / 2)); },
       Unreadable::NotJson, true, "config_unreadable"},
      {"latin1", [](const auto& p) { write_text(p, "{\"module_name\": \"M\xfcller\"}"); },
       Unreadable::NotUtf8, true, "config_unreadable"},
      {"prose", [&](const auto& p) { write_text(p, secret); }, Unreadable::NotJson, true,
       "config_unreadable"},
      {"array", [](const auto& p) { write_text(p, "[1,2,3]"); }, Unreadable::NotAConfiguration,
       true, "internal"},
      {"dir", [](const auto& p) { std::filesystem::create_directory(p); },
       Unreadable::NotARegularFile, false, "internal"},
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       Unreadable::NotARegularFile, true, "internal"},
      {"shadow", [&](const auto& p) { std::filesystem::create_symlink(outside / "shadow", p); },
       Unreadable::Symlink, true, "config_unreadable"},
      {"link to a good one",
       [&](const auto& p) { std::filesystem::create_symlink(outside / "elsewhere.json", p); },
       Unreadable::Symlink, true, "config_unreadable"},
      {"dangling", [&](const auto& p) { std::filesystem::create_symlink(outside / "gone", p); },
       Unreadable::Symlink, true, "config_unreadable"},
      {"(broken)", [](const auto& p) { write_text(p, ""); }, Unreadable::Empty, false,
       "config_unsafe_name"},
  };
  TempDir dir;
  write_config(dir / "good.json");
  std::vector<UnreadableEntry> expected;
  for (const auto& c : cases) {
    c.make(dir / (c.name + ".json"));
    expected.push_back({c.name, c.reason, c.deletable});
  }
  // The entries are expected in order of name, unlike the main listing, which goes by time.
  std::ranges::sort(expected, {}, &UnreadableEntry::name);

  // On a thread of its own: a store that waits on the pipe fails, not hangs.
  auto listed = std::async(std::launch::async, [&] { return config_store::list(dir.path()); });
  auto unreadable =
      std::async(std::launch::async, [&] { return config_store::list_unreadable(dir.path()); });
  ASSERT_EQ(listed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_EQ(unreadable.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The broken entries must be missing from the main list, so each name turns up in one of the two
  // lists and not in both.
  EXPECT_THAT(names_of(listed.get().value()), ElementsAre("good"));
  EXPECT_EQ(unreadable.get().value(), expected);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = config_store::load(dir.path(), c.name);
    ASSERT_FALSE(loaded.has_value());
    const WireError w = wire(loaded.error());
    EXPECT_EQ(w.code, c.load_code);
    // Only this code carries a "reason" value, and it must match what the listing gave for the
    // same file. The other codes have nothing to compare.
    if (w.code == "config_unreadable") {
      EXPECT_EQ(w.values.at("reason"), reason_code(c.reason));
    }
    EXPECT_EQ(w.message.find("secret"), std::string::npos) << w.message;
    // Matters for the "latin1" file: its stray byte must not be copied into a message that is sent
    // on as JSON.
    EXPECT_TRUE(is_valid_utf8(w.message)) << w.message;
    if (c.deletable) {
      EXPECT_TRUE(config_store::remove(dir.path(), c.name).has_value());
      // symlink_status looks at the entry itself. A check that followed links would report the
      // dangling one as missing even if it had not been removed.
      EXPECT_EQ(std::filesystem::symlink_status(dir / (c.name + ".json")).type(),
                std::filesystem::file_type::not_found);
    }
  }
  EXPECT_EQ(read_text(outside / "shadow"), secret) << "a link is removed, never its target";
  EXPECT_TRUE(std::filesystem::exists(outside / "elsewhere.json"));
  EXPECT_TRUE(
      config_store::find(dir.path(), [](const StoredConfig&) { return true; }).value().size() == 1)
      << "matching reads no link either";
}

TEST(UnreadableEntryJson, NamesTheFileAndTheReasonCode) {
  // The file name is derived by adding ".json" to the entry's name, and the reason appears as its
  // code, so a front end needs neither rule itself.
  EXPECT_EQ(to_json(UnreadableEntry{"x", Unreadable::NotAConfiguration, true}),
            (json::Json{{"name", "x"},
                        {"file", "x.json"},
                        {"reason", "not_a_configuration"},
                        {"deletable", true}}));
}

TEST(ConfigStore, DeleteRemovesOnlyThatFile) {
  TempDir dir;
  ASSERT_TRUE(config_store::save(dir.path(), "a", sample_config()).has_value());
  ASSERT_TRUE(config_store::save(dir.path(), "b", sample_config()).has_value());
  // The leading space is trimmed as in save and load, so the name leads to a.json, and b.json
  // beside it must remain.
  ASSERT_TRUE(config_store::remove(dir.path(), " a").has_value());
  EXPECT_THAT(directory_names(dir.path()), ElementsAre("b.json"));
}

}  // namespace
}  // namespace orlan
