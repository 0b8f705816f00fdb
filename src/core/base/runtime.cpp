/*
 * Runs one io_context on a pool of threads, held open by a work guard until stop() ends and joins
 * them.
 */
#include "core/base/runtime.hpp"

namespace orlan {

Runtime::Runtime(unsigned threads) : work_(io_.get_executor()) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

}  // namespace orlan
