#pragma once
// A runtime with a serial state and a recording application handle, for
// tests that drive the core's tasks from the test thread.
#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/protocol/module_events.hpp"
#include "core/base/runtime.hpp"
#include "core/link/serial_link.hpp"
#include "support/recording_app.hpp"

namespace orlan::test {

class RuntimeFixture : public ::testing::Test {
 protected:
  // On a strand of its own, as the command table runs each task: operations a task races
  // against each other (a reply against its timeout) must not complete on two threads at once.
  template <class T>
  T run(Task<T> task) {
    return asio::co_spawn(asio::make_strand(runtime.executor()), std::move(task), asio::use_future)
        .get();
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
  SerialState serial{runtime.executor(), dispatch};
};

}  // namespace orlan::test
