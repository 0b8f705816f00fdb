/*
 * Checks the search that names every configuration equal to a given set of channels and watchdog.
 * Built-in presets are compared first and answer with their labels, then the files of a store
 * directory answer with their names, newest first. The tests fill a temporary directory through
 * config_store::save or with hand-made files, then compare the returned list in order.
 */
#include "core/configs/matching.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/configs/config.hpp"
#include "core/configs/presets.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

StoredConfig preset(std::string_view name) { return load_preset(name).value(); }

// Must equal no preset: the tests that search for it expect stored names alone, without a label in
// front.
StoredConfig custom_config() {
  StoredConfig config;
  config.channels[2] = Channel{Func::Blink, 4, Time{1, TimeBase::S}, Time{5, TimeBase::Ms}, 4};
  config.watchdog = Watchdog{30, 0x81};
  return config;
}

// Returns void because the ASSERT macros need it; a failure leaves this helper but not the calling
// test.
void save_at(const std::filesystem::path& dir, std::string_view name, const StoredConfig& config,
             long mtime) {
  ASSERT_TRUE(config_store::save(dir, name, config).has_value());
  const auto path = config_store::file_path(dir, name);
  // Access and modification time, in that order. They are set after saving, since writing the file
  // would replace them, and explicitly, since quick saves could share a timestamp.
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Matching, PresetsMatchByLabelWithoutAnyStore) {
  TempDir tmp;
  const auto missing = tmp / "configs";
  EXPECT_THAT(find_matching_configs(missing, preset("default").channels, Watchdog{0, 0}).value(),
              ElementsAre("Default"));
  EXPECT_THAT(find_matching_configs(missing, preset("all-direct").channels, Watchdog{0, 0}).value(),
              ElementsAre("All Direct"));
  EXPECT_THAT(find_matching_configs(missing, preset("timed-demo").channels, Watchdog{0, 0}).value(),
              ElementsAre("8 Down Demo"));
  // A missing store counts as empty, and searching must not create it.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(Matching, ComparisonIsExactOnEveryChannelAndWatchdogField) {
  TempDir tmp;
  const Channels direct = preset("all-direct").channels;
  std::vector<std::pair<std::string, Channels>> near_misses;
  Channels swapped = direct;
  std::swap(swapped[0], swapped[1]);
  near_misses.emplace_back("channels in another order", swapped);
  Channels changed = direct;
  changed[7].negate = 1;
  near_misses.emplace_back("negate", changed);
  // Back to the preset before each change, so every near miss differs in one respect.
  changed = direct;
  changed[3].t2 = Time{0, TimeBase::Ms};  // unused by "direct", still compared
  near_misses.emplace_back("unused time base", changed);
  changed = direct;
  changed[0].func = Func::Cross;
  near_misses.emplace_back("func", changed);
  for (const auto& [what, channels] : near_misses) {
    EXPECT_THAT(find_matching_configs(tmp.path(), channels, Watchdog{0, 0}).value(), IsEmpty())
        << what;
  }
  EXPECT_THAT(find_matching_configs(tmp.path(), direct, Watchdog{0, 1}).value(), IsEmpty());
  EXPECT_THAT(find_matching_configs(tmp.path(), direct, Watchdog{1, 0}).value(), IsEmpty());

  // One second written two ways is still two different configurations.
  StoredConfig one_second = custom_config();
  ASSERT_TRUE(config_store::save(tmp.path(), "one", one_second).has_value());
  Channels tenths = one_second.channels;
  // {1, S} against {10, Ms}: value and base are compared as stored, without converting them to a
  // duration.
  tenths[2].t1 = Time{10, TimeBase::Ms};
  EXPECT_THAT(find_matching_configs(tmp.path(), tenths, one_second.watchdog).value(), IsEmpty());
}

TEST(Matching, PresetLabelsFirstThenStoredNamesNewestFirst) {
  TempDir dir;
  StoredConfig renamed = preset("default");
  renamed.module_name = "Something else";  // names are not compared
  save_at(dir.path(), "older", renamed, 1'000'000'000);
  save_at(dir.path(), "Default", renamed, 1'600'000'000);  // same text as the label
  save_at(dir.path(), "newest", renamed, 1'700'000'000);
  save_at(dir.path(), "other", custom_config(), 1'650'000'000);

  // The first "Default" is the preset's label, the second the stored file, placed by its time
  // between "newest" and "older". Equal texts are not merged, and "other" is absent because its
  // channels differ.
  EXPECT_THAT(find_matching_configs(dir.path(), renamed.channels, renamed.watchdog).value(),
              ElementsAre("Default", "newest", "Default", "older"));
  EXPECT_THAT(
      find_matching_configs(dir.path(), custom_config().channels, custom_config().watchdog).value(),
      ElementsAre("other"));
}

TEST(Matching, FilesThatFailToLoadAreSkipped) {
  TempDir dir;
  ASSERT_TRUE(config_store::save(dir.path(), "good", custom_config()).has_value());
  std::ofstream(dir / "broken.json") << "{\"version\": 1";
  // The content is valid and would match, so it is the file name that keeps this one out.
  std::ofstream(dir / "(unsafe).json") << json::to_text(to_json(custom_config()));
  // A dangling link: the directory lists the name, but opening it fails, as with a file deleted
  // during the search.
  std::filesystem::create_symlink(dir / "nowhere", dir / "vanished.json");

  EXPECT_THAT(
      find_matching_configs(dir.path(), custom_config().channels, custom_config().watchdog).value(),
      ElementsAre("good"));
}

TEST(Matching, FailingListingIsAnError) {
  TempDir tmp;
  // A plain file where the directory should be. Unlike a missing store this is an error, and it
  // replaces the whole result even though the "default" preset would have matched.
  std::ofstream(tmp / "configs") << "";
  auto names = find_matching_configs(tmp / "configs", preset("default").channels, Watchdog{0, 0});
  ASSERT_FALSE(names.has_value());
  EXPECT_TRUE(std::holds_alternative<config_error::Io>(names.error()));
}

}  // namespace
}  // namespace orlan
