#pragma once
// Runs orlanctl's verbs in-process with captured streams, a private
// configuration directory and the simulator on a pseudo-terminal.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/strict_json.hpp"
#include "orlanctl/verbs.hpp"
#include "sim/sim_process.hpp"
#include "support/temp_dir.hpp"

namespace orlan::cli::test {

// A stream the verb writes from its threads while the test reads it.
class SharedText : public std::streambuf {
 public:
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard lock(mutex_);
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A JSON document printed by a verb; a failure (and null) when it is none.
inline json::Json parsed(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Json();
}

// The lines the simulator logged as received, of the kinds that change a
// module: name, watchdog, channel, reboot.
inline std::vector<std::string> writes_in_log(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 3 && line.starts_with("rx ") &&
        std::string_view("ndzX").find(line[3]) != std::string_view::npos) {
      out.push_back(line.substr(3));
    }
  }
  return out;
}

// The fixed waits of the commands, ten times shorter.
inline Task<void> quick_delay(std::chrono::milliseconds duration) {
  co_await real_delay(duration / 10);
}

class CliTest : public ::testing::Test {
 protected:
  // Nothing reaches the real home: the configurations and the journal go to
  // a folder of the test's own.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }

  std::filesystem::path journal_path() const {
    return home / "data" / "net.orlan.config" / "journal.sqlite3";
  }

  // Runs one command line to its end.
  Outcome run(std::vector<std::string> args, const std::atomic<bool>* interrupt = nullptr) {
    SharedText out_text;
    SharedText err_text;
    std::ostream out(&out_text);
    std::ostream err(&err_text);
    Outcome outcome;
    outcome.status = run_into(args, out, err, interrupt);
    outcome.out = out_text.text();
    outcome.err = err_text.text();
    return outcome;
  }

  int run_into(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::atomic<bool>* interrupt) {
    Console console(out, err);
    Env env{console, interrupt, false, quick_delay};
    env.read_answer = answer;
    const std::vector<std::string_view> views(args.begin(), args.end());
    return run_cli(views, env);
  }

  // The simulator with `args`; its device path is sim->device().
  sim::SimProcess start_sim(std::vector<std::string> args) {
    auto sim = sim::SimProcess::start(ORLAN_SIM_PATH, args);
    if (!sim) {
      ADD_FAILURE() << sim.error();
      std::abort();
    }
    return std::move(*sim);
  }

  void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits until `done()` holds; fails the test after five seconds.
  template <class Done>
  void wait_until(Done done, std::string_view what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting for " << what;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // What a person types when asked; null: stdin is no terminal.
  std::function<std::optional<std::string>()> answer;
  orlan::test::TempDir home;
  orlan::test::TempDir files;
};

}  // namespace orlan::cli::test
