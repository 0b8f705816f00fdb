#pragma once
// A runtime with a serial state and a recording application handle, for
// tests that drive the core's tasks from the test thread.
#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "core/base/runtime.hpp"
#include "core/link/serial_link.hpp"
#include "core/protocol/module_events.hpp"
#include "support/recording_app.hpp"

namespace orlan::test {

class RuntimeFixture : public ::testing::Test {
 protected:
  // The serial state passes each line to `on_line` and waits for a write
  // with `write_limit`.
  explicit RuntimeFixture(LineHook on_line = dispatch, Delay write_limit = real_delay)
      : serial{runtime.executor(), on_line, std::move(write_limit)} {}

  // Spawned as the command table spawns a task: on a strand of its own.
  template <class T>
  std::future<T> start(Task<T> task) {
    return asio::co_spawn(asio::make_strand(runtime.executor()), std::move(task), asio::use_future);
  }

  template <class T>
  T run(Task<T> task) {
    return start(std::move(task)).get();
  }

  // The task's result, or nothing (and a failure) when it did not end
  // within `limit`.
  template <class T>
  std::optional<T> run_within(Task<T> task, std::chrono::milliseconds limit) {
    auto pending = start(std::move(task));
    if (pending.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting after " << limit.count() << " ms";
      return std::nullopt;
    }
    return pending.get();
  }

  // Waits until `done(events)` holds; fails the test after two seconds.
  template <class Pred>
  std::vector<RecordedEvent> wait_for(Pred done) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto events = app.events();
      if (done(events)) return events;
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "timed out waiting for events";
    return app.events();
  }

  RecordingApp app;
  Runtime runtime{2};
  SerialState serial;
};

}  // namespace orlan::test
