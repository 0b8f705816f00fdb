#pragma once
// The asynchronous building blocks of the core: the runtime's awaitable
// type, the strand an I/O object lives on and how a task runs there, an
// asynchronous mutex, a one-shot wake-up signal that is never lost, and the
// injectable delay used for the fixed waits.
//
// AsyncMutex and StopSignal are safe to use from any thread of the runtime.
#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace orlan {

template <class T = void>
using Task = asio::awaitable<T>;

inline constexpr auto use_task = asio::experimental::as_tuple(asio::use_awaitable);

// The runtime runs on several threads, and the completions of operations
// raced against each other (`read || timer`) must not run on two of them at
// once. An object with a port is made on a strand of its own, and what uses
// the port runs there through `on_strand`, so no caller has to remember it.
using Strand = asio::strand<asio::any_io_executor>;

// Runs `task` on `strand` and resumes the caller with its result. The caller
// goes on from a turn of its own executor: resumed on the strand, its next
// steps would keep the strand's other work (a reader) waiting behind them.
template <class T>
Task<T> on_strand(const Strand& strand, Task<T> task) {
  const auto caller = co_await asio::this_coro::executor;
  if constexpr (std::is_void_v<T>) {
    co_await asio::co_spawn(strand, std::move(task), asio::use_awaitable);
    co_await asio::post(caller, asio::use_awaitable);
  } else {
    T result = co_await asio::co_spawn(strand, std::move(task), asio::use_awaitable);
    co_await asio::post(caller, asio::use_awaitable);
    co_return result;
  }
}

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

  void signal() { slot_.try_send(asio::error_code{}, 0); }
  bool take_pending() {
    return slot_.try_receive([](asio::error_code, int) {});
  }
  Task<void> wait() { co_await slot_.async_receive(use_task); }

 private:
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
