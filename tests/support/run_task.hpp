#pragma once
// Runs one coroutine to its end on a private io_context and gives its result.
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "core/base/async.hpp"

namespace orlan::test {

template <class T>
T run_task(Task<T> task) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return result.get();
}

}  // namespace orlan::test
