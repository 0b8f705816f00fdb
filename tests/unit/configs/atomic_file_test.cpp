#include "core/configs/atomic_file.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/configs/config.hpp"
#include "support/temp_dir.hpp"

namespace orlan {

// Makes fsync of a directory fail while set, as on a file system whose
// directory sync reports an I/O error; every other call is the real one.
std::atomic<bool> g_fail_directory_sync{false};

}  // namespace orlan

extern "C" int fsync(int fd) {
  struct stat st {};
  if (orlan::g_fail_directory_sync.load() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace orlan {
namespace {

using test::TempDir;
using ::testing::ElementsAre;

std::vector<std::string> directory_names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out.push_back(e.path().filename().string());
  }
  return out;
}

mode_t permissions(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

mode_t current_umask() {
  // The mask can't be read through umask without setting it, so it is set to 0 and put back at
  // once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Each case holds for both ways of staging the bytes.
class AtomicFileWays : public ::testing::TestWithParam<TempFiles> {};

INSTANTIATE_TEST_SUITE_P(BothWays, AtomicFileWays,
                         ::testing::Values(TempFiles::Unnamed, TempFiles::Named),
                         [](const auto& info) {
                           return info.param == TempFiles::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(AtomicFileWays, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  const auto path = dir / "a.json";
  ASSERT_TRUE(write_file_atomically(path, "first, longer content", GetParam()).has_value());
  EXPECT_EQ(read_whole_file(path), "first, longer content");
  EXPECT_EQ(permissions(path), 0666 & ~current_umask());

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomically(path, "second", GetParam()).has_value());
  EXPECT_EQ(read_whole_file(path), "second");
  EXPECT_EQ(permissions(path), 0640u);
  ASSERT_TRUE(write_file_atomically(path, "", GetParam()).has_value());
  EXPECT_EQ(read_whole_file(path), "");
  EXPECT_THAT(directory_names(dir.path()), ElementsAre("a.json"));
}

TEST_P(AtomicFileWays, CreatingNewRefusesATakenNameOfAnyKindAndChangesNothing) {
  TempDir dir;
  const auto path = dir / "a.json";
  ASSERT_TRUE(create_file_atomically(path, "first", GetParam()).has_value());
  EXPECT_EQ(read_whole_file(path), "first");
  EXPECT_EQ(permissions(path), 0666 & ~current_umask());
  std::filesystem::create_directory(dir / "d.json");
  ASSERT_EQ(::symlink("/nowhere", (dir / "s.json").c_str()), 0);
  for (const char* taken : {"a.json", "d.json", "s.json"}) {
    auto again = create_file_atomically(dir / taken, "second", GetParam());
    ASSERT_FALSE(again.has_value()) << taken;
    EXPECT_EQ(again.error(), std::errc::file_exists) << taken;
  }
  EXPECT_EQ(read_whole_file(path), "first");
  EXPECT_THAT(directory_names(dir.path()),
              ::testing::UnorderedElementsAre("a.json", "d.json", "s.json"));
}

TEST_P(AtomicFileWays, FailureLeavesTargetAndNoTemporaryFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken.json");
  std::ofstream(dir / "taken.json" / "inside") << "kept";
  auto over_dir = write_file_atomically(dir / "taken.json", "x", GetParam());
  ASSERT_FALSE(over_dir.has_value());
  EXPECT_EQ(over_dir.error(), std::errc::is_a_directory);
  EXPECT_EQ(read_whole_file(dir / "taken.json" / "inside"), "kept");
  EXPECT_THAT(directory_names(dir.path()), ElementsAre("taken.json"));

  auto no_parent = write_file_atomically(dir / "missing" / "a.json", "x", GetParam());
  ASSERT_FALSE(no_parent.has_value());
  EXPECT_EQ(no_parent.error(), std::errc::no_such_file_or_directory);
}

// A name near the file system's limit still gets a temporary file, and
// with the named way one of the store's own form, which a cleanup can tell.
TEST(AtomicFile, ALongNameKeepsItsExtensionInTheTemporaryName) {
  TempDir dir;
  // The cut at 195 bytes falls inside the first "ä", right after a blank.
  const std::string stem = std::string(193, 'a') + " \xc3\xa4\xc3\xa4" + "bc";
  const auto path = dir / (stem + ".json");
  // Holds the named write still once its temporary file exists.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) (void)write_file_atomically(path, std::string(1 << 22, 'x'), TempFiles::Named);
  }
  std::string temp;
  for (int i = 0; i < 2000 && temp.empty(); ++i) {
    for (const auto& name : directory_names(dir.path())) {
      if (name.front() == '.') temp = name;
    }
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(is_temp_file_name(temp)) << temp;
  EXPECT_TRUE(temp.starts_with("." + std::string(193, 'a') + ".json.tmp-")) << temp;
}

// Once the rename is done the new content is in place under its name: a
// directory sync that fails afterwards must not report the save as failed.
TEST(AtomicFile, AFailingDirectorySyncAfterTheRenameIsNoFailure) {
  TempDir dir;
  const auto path = dir / "a.json";
  ASSERT_TRUE(write_file_atomically(path, "old").has_value());
  g_fail_directory_sync = true;
  auto written = write_file_atomically(path, "new");
  auto saved = config_store::save(dir.path(), "b", StoredConfig{});
  // Cleared as soon as both writes are done, since later tests share the flag.
  g_fail_directory_sync = false;
  EXPECT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read_whole_file(path), "new");
  EXPECT_TRUE(saved.has_value());
  EXPECT_THAT(directory_names(dir.path()), ::testing::UnorderedElementsAre("a.json", "b.json"));
}

TEST(AtomicFile, ReadingAMissingFileGivesTheSystemError) {
  TempDir dir;
  auto text = read_whole_file(dir / "none");
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), std::errc::no_such_file_or_directory);
}

// A writer killed at any moment leaves the old or the new content, never a
// mix or a truncated file, and its leftovers never show up as configurations.
TEST(AtomicFile, KilledWriterLeavesOldOrNewContent) {
  TempDir dir;
  const auto path = dir / "pump.json";
  const std::string old_text(1 << 20, 'o');
  const std::string new_text((1 << 20) - 4096, 'n');
  ASSERT_TRUE(write_file_atomically(path, old_text).has_value());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(0, 30'000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0;
  int saw_new = 0;
  while (rounds < 25 && std::chrono::steady_clock::now() < deadline) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)write_file_atomically(path, i % 2 == 0 ? new_text : old_text);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ++rounds;

    auto text = read_whole_file(path);
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(*text == old_text || *text == new_text)
        << "round " << rounds << ": " << text->size() << " bytes";
    saw_new += *text == new_text;
  }
  EXPECT_GE(rounds, 5);
  // The content is no configuration: the file is listed apart, and alone.
  EXPECT_THAT(config_store::list(dir.path()), ::testing::Optional(::testing::IsEmpty()));
  auto listed = config_store::list_unreadable(dir.path());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "pump");
  RecordProperty("rounds", rounds);
  RecordProperty("new_content_seen", saw_new);
}

}  // namespace
}  // namespace orlan
