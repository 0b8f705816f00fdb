// Listing and matching over a large store, beside the floor: merely opening
// and reading every file of the directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/configs/config.hpp"
#include "core/configs/matching.hpp"

namespace {

// Measures three passes over one directory of 10,000 saved configurations: raw reads, a listing
// and a match. Each benchmark calls store() before its timed loop, so whichever runs first builds
// the directory untimed and the others reuse it; the loops only read it.
constexpr int kConfigs = 10'000;

// A directory of kConfigs stored configurations, removed when the run ends.
class Store {
 public:
  Store() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlan-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path only
    // after this call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    orlan::StoredConfig config;
    config.version = 1;
    for (int i = 0; i < kConfigs; ++i) {
      config.module_name = "Module " + std::to_string(i);
      // config is reused, so each save also carries the channel values of earlier rounds. The
      // casts wrap at 256: i = 9999 sets channel 7 to inputs 15 and the timeout to 225 (1249 -
      // 1024).
      config.channels[static_cast<std::size_t>(i % 8)].inputs = static_cast<std::uint8_t>(i);
      config.watchdog.timeout_tenths = static_cast<std::uint8_t>(i / 8);
      if (!orlan::config_store::save(dir_, "config " + std::to_string(i), config)) std::abort();
    }
  }
  ~Store() {
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

const std::filesystem::path& store() {
  static const Store instance;
  return instance.dir();
}

void ReadEveryFile(benchmark::State& state) {
  const auto& dir = store();
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t n = 0;
      while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        total += static_cast<std::size_t>(n);
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(ReadEveryFile)->Unit(benchmark::kMillisecond);

void ListConfigs(benchmark::State& state) {
  const auto& dir = store();
  for (auto _ : state) {
    auto list = orlan::config_store::list(dir);
    // A short listing would pass for a fast one, so the count must match too.
    if (!list || list->size() != kConfigs) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(ListConfigs)->Unit(benchmark::kMillisecond);

void FindMatchingConfigs(benchmark::State& state) {
  const auto& dir = store();
  orlan::Channels channels{};
  for (auto _ : state) {
    auto names = orlan::find_matching_configs(dir, channels, orlan::Watchdog{});
    if (!names) state.SkipWithError("matching failed");
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(FindMatchingConfigs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
