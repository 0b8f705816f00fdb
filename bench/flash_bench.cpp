// The flasher's own cost per record: a whole flash of a typical image over a
// pseudo-terminal whose bootloader answers at once, with the fixed waits
// skipped. On a real line each record also spends its transfer time (about
// 48 ms for 46 bytes at 9600 baud) and the module's answer time; what is
// measured here comes on top of that.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/firmware/firmware.hpp"
#include "core/protocol/module_events.hpp"
#include "core/base/runtime.hpp"
#include "core/link/serial_port_linux.hpp"
#include "core/base/unique_fd.hpp"

namespace orlan {
namespace {

constexpr std::size_t kRecords = 2000;

// 2,000 data records of 16 bytes each (":10AAAA00" + 32 hex digits + checksum,
// 43 characters and LF), then the end record.
std::string typical_image() {
  std::string out;
  for (std::size_t i = 0; i + 1 < kRecords; ++i) {
    const unsigned address = static_cast<unsigned>(i * 16) & 0xFFFF;
    unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
    std::string record = fmt::format(":10{:04X}00", address);
    for (unsigned b = 0; b < 16; ++b) {
      const unsigned value = (static_cast<unsigned>(i) * 7 + b * 13) & 0xFF;
      sum += value;
      record += fmt::format("{:02X}", value);
    }
    record += fmt::format("{:02X}\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out += record;
  }
  out += ":00000001FF\n";
  return out;
}

// Answers every probe with 0xEB and every record with 0xE0, at once.
class InstantBootloader {
 public:
  InstantBootloader() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128] = {};
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0 ||
        ::ptsname_r(master_.get(), name, sizeof name) != 0) {
      std::fprintf(stderr, "no pseudo-terminal\n");
      std::abort();
    }
    device_ = name;
    thread_ = std::thread([this] { run(); });
  }
  ~InstantBootloader() {
    stop_ = true;
    thread_.join();
  }
  const std::string& device() const { return device_; }

 private:
  void run() {
    std::array<unsigned char, 4096> buffer{};
    bool in_record = false;
    while (!stop_) {
      pollfd p{master_.get(), POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
      if (n <= 0) {  // nobody holds the device at the moment
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        const unsigned char byte = buffer[static_cast<std::size_t>(i)];
        char answer = 0;
        if (!in_record && byte == 0xEA) {
          answer = '\xEB';
        } else if (!in_record && byte == 0xE3) {
          in_record = true;
        } else if (in_record && byte == 0x0D) {
          in_record = false;
          answer = '\xE0';
        }
        if (answer != 0 && ::write(master_.get(), &answer, 1) != 1) std::abort();
      }
    }
  }

  UniqueFd master_;
  std::string device_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class BenchApp : public AppHandle {
 public:
  explicit BenchApp(std::filesystem::path file) : file_(std::move(file)) {}
  void emit(std::string_view, json::Json) override {}
  std::expected<std::filesystem::path, std::string> app_config_dir() const override {
    return std::unexpected("none");
  }
  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter) override {
    co_return file_;
  }
  Task<std::optional<std::filesystem::path>> pick_file_to_save(FileFilter, std::string) override {
    co_return std::nullopt;
  }

 private:
  std::filesystem::path file_;
};

void BM_FlashPerRecord(benchmark::State& state) {
  const auto file =
      std::filesystem::temp_directory_path() / fmt::format("orlan-flash-bench-{}.hex", ::getpid());
  std::ofstream(file, std::ios::binary) << typical_image();

  InstantBootloader bootloader;
  BenchApp app(file);
  Runtime runtime{2};
  SerialState serial{runtime.executor(), dispatch};
  FlashCancel cancel;
  const Delay no_wait = [](std::chrono::milliseconds) -> Task<void> { co_return; };
  auto run = [&](auto task) {
    return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
  };

  std::string failure;  // outlives the loop: the library keeps the text
  for (auto _ : state) {
    state.PauseTiming();
    if (!run(serial.connect(app, bootloader.device()))) {
      state.SkipWithError("could not connect");
      break;
    }
    state.ResumeTiming();
    auto flashed = run(flash_firmware(app, serial, cancel, no_wait));
    if (!flashed || !*flashed) {
      failure = flashed ? "no file chosen" : message(flashed.error());
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(kRecords),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove(file);
}
BENCHMARK(BM_FlashPerRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the figure above: the same records through the same pty
// and bootloader with plain blocking calls (write, poll, read), no runtime.
// The flasher's own cost per record is the difference between the two.
void BM_PlainRoundTripPerRecord(benchmark::State& state) {
  InstantBootloader bootloader;
  auto fd = open_serial_device(bootloader.device(), kFlasherSettings);
  if (!fd) {
    state.SkipWithError("could not open the pty");
    return;
  }
  const auto records = split_lines(typical_image());
  std::string packet;
  for (auto _ : state) {
    for (const auto& line : records) {
      packet.clear();
      packet += '\xE3';
      packet += line;
      packet += '\r';
      if (::write(fd->get(), packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
        std::abort();
      }
      pollfd p{fd->get(), POLLIN, 0};
      char reply = 0;
      if (::poll(&p, 1, 5000) != 1 || ::read(fd->get(), &reply, 1) != 1) std::abort();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(records.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainRoundTripPerRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orlan
