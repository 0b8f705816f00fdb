// The core's cost per received line: framing the bytes, parsing the report,
// building the JSON payloads and handing both events over (serialised, as
// the shell does before sending them to the page).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/link/line_framer.hpp"
#include "core/protocol/module_events.hpp"

namespace {

class SerialisingApp final : public orlan::AppHandle {
 public:
  void emit(std::string_view event, orlan::json::Json payload) override {
    bytes += event.size() + orlan::json::to_text(payload).size();
  }
  std::expected<std::filesystem::path, std::string> app_config_dir() const override {
    return std::unexpected("none");
  }
  orlan::Task<std::optional<std::filesystem::path>> pick_file_to_open(orlan::FileFilter) override {
    co_return std::nullopt;
  }
  orlan::Task<std::optional<std::filesystem::path>> pick_file_to_save(orlan::FileFilter,
                                                                      std::string) override {
    co_return std::nullopt;
  }
  std::size_t bytes = 0;
};

// A module's full report set, as it answers "Q".
const std::string kReports =
    "UAR8IO\r\nV2.14\r\nSBHFGDEBC@A@@@@IJ\r\nNBench module\r\n"
    "Z0@A@A@@@A@@@A@@@@\r\nZ1@A@B@@@A@@@A@@@@\r\nZ2@D@C@E@@@B@A@@@@\r\n"
    "Z3@E@D@H@A@J@A@@@@\r\nZ4@@@@@@@A@@@A@@@@\r\nZ5@F@@@C@A@@@A@@@@\r\n"
    "Z6@B@@@A@B@@@A@@@@\r\nZ7@H@@@@@A@@@A@@@@\r\nDCB@AP\r\nIAB\r\nO@C\r\n";

void PerLine(benchmark::State& state) {
  SerialisingApp app;
  orlan::LineFramer framer;
  const auto* data = reinterpret_cast<const std::uint8_t*>(kReports.data());
  std::size_t lines = 0;
  for (auto _ : state) {
    // 256-byte reads, as the link reads them.
    for (std::size_t at = 0; at < kReports.size(); at += 256) {
      const std::size_t n = std::min<std::size_t>(256, kReports.size() - at);
      framer.feed(std::span(data + at, n), [&](const std::string& line) {
        app.emit("serial://line", line);
        orlan::dispatch(app, line);
        ++lines;
      });
    }
  }
  benchmark::DoNotOptimize(app.bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PerLine);

}  // namespace

BENCHMARK_MAIN();
