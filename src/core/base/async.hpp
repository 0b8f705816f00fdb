#pragma once
// The asynchronous building blocks of the core: the runtime's awaitable
// type, an asynchronous mutex, a one-shot wake-up signal that is never lost,
// and the injectable delay used for the fixed waits.
//
// AsyncMutex and StopSignal are safe to use from any thread of the runtime.
#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace orlan {

template <class T = void>
using Task = asio::awaitable<T>;

inline constexpr auto use_task = asio::experimental::as_tuple(asio::use_awaitable);

// A FIFO mutex for coroutines: waiting suspends the task, not the thread.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : mutex_(m) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }
    void unlock() {
      if (auto* m = std::exchange(mutex_, nullptr)) m->release();
    }

   private:
    AsyncMutex* mutex_ = nullptr;
  };

  explicit AsyncMutex(const asio::any_io_executor& ex) : slot_(ex, 1) {}

  Task<Guard> lock() {
    co_await slot_.async_send(asio::error_code{}, 0, use_task);
    co_return Guard(this);
  }

 private:
  void release() {
    slot_.try_receive([](asio::error_code, int) {});
  }

  // The lock is held while the one slot is full.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> slot_;
};

// A wake-up for one waiter. A signal given while nobody waits is kept and
// consumed by the next wait (or `take_pending`).
class StopSignal {
 public:
  explicit StopSignal(const asio::any_io_executor& ex) : slot_(ex, 1) {}

  void signal() {
    raised_.store(true);
    slot_.try_send(asio::error_code{}, 0);
  }
  bool take_pending() {
    return slot_.try_receive([](asio::error_code, int) {});
  }
  Task<void> wait() { co_await slot_.async_receive(use_task); }

  // Whether signal() was ever called. A wait raced against another operation
  // (`wait() || read`) can take the wake-up and lose the race at once; this
  // flag keeps the signal for the next check.
  bool raised() const { return raised_.load(); }

 private:
  std::atomic<bool> raised_{false};
  asio::experimental::concurrent_channel<void(asio::error_code, int)> slot_;
};

// The fixed waits of the module commands and the flasher go through this,
// so tests can record them instead of sleeping.
using Delay = std::function<Task<void>(std::chrono::milliseconds)>;

inline Task<void> real_delay(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(use_task);
}

}  // namespace orlan
