// The service journal: what one entry costs to store, 10 000 of them into one
// file, as a write's entry with its change list; and what listing one
// module's history, or the newest entries, costs in a journal that size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/configs/changes.hpp"
#include "core/journal/sqlite_journal.hpp"

namespace {

constexpr int kEntries = 10'000;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A write of the name, the watchdog and one channel, as a technician makes it,
// on one of 50 modules.
orlan::Entry write_entry(int i) {
  orlan::StoredConfig current;
  current.version = 1;
  current.module_name = "Pump " + std::to_string(i);
  orlan::StoredConfig wanted = current;
  wanted.module_name = "Line " + std::to_string(i);
  wanted.watchdog.timeout_tenths = 12;
  wanted.channels[2].func = orlan::Func::Blink;
  wanted.channels[2].inputs = 3;
  const orlan::Origin origin{"tech", "bench-1", "orlanctl", "1.0.0"};
  const orlan::ModuleIdentity module{"AR88S", "00:00:01:23:45:" + std::to_string(10 + i % 50),
                                     "2.14", current.module_name};
  return orlan::write_entry(origin, "/dev/ttyUSB0", module, orlan::plan_write(current, wanted),
                            {"name", "watchdog", "channel 2"});
}

// Each iteration stores one entry in its own transaction, as the front ends
// do; the run is kEntries iterations into one file, so the time per
// iteration is the time per entry.
void RecordEntry(benchmark::State& state) {
  const TempDir dir;
  orlan::SqliteJournal journal(dir.path() / "journal.sqlite3");
  std::vector<orlan::Entry> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) entries.push_back(write_entry(i));
  std::size_t next = 0;
  for (auto _ : state) {
    if (!journal.record(entries[next++ % entries.size()])) state.SkipWithError("not stored");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordEntry)->Iterations(kEntries)->Unit(benchmark::kMicrosecond);

const std::filesystem::path& full_journal() {
  static const TempDir dir;
  static const std::filesystem::path path = [] {
    const auto file = dir.path() / "journal.sqlite3";
    orlan::SqliteJournal journal(file);
    for (int i = 0; i < kEntries; ++i) {
      if (!journal.record(write_entry(i))) std::abort();
    }
    return file;
  }();
  return path;
}

// One module's history: 200 of the 10 000 entries.
void ListOneModule(benchmark::State& state) {
  orlan::SqliteJournal journal(full_journal());
  for (auto _ : state) {
    auto found = journal.entries({.serial = "00:00:01:23:45:17"});
    if (!found || found->size() != kEntries / 50) state.SkipWithError("wrong history");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(ListOneModule)->Unit(benchmark::kMicrosecond);

// The newest 50, as a window's list would start.
void ListNewest(benchmark::State& state) {
  orlan::SqliteJournal journal(full_journal());
  for (auto _ : state) {
    auto found = journal.entries({.limit = 50});
    if (!found || found->size() != 50) state.SkipWithError("wrong list");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(ListNewest)->Unit(benchmark::kMicrosecond);

// Every module with its last sighting.
void ListModules(benchmark::State& state) {
  orlan::SqliteJournal journal(full_journal());
  for (auto _ : state) {
    auto found = journal.modules();
    if (!found || found->size() != 50) state.SkipWithError("wrong modules");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(ListModules)->Unit(benchmark::kMicrosecond);

}  // namespace
