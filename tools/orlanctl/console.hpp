#pragma once
// The two output streams of a run. Writes from the main thread and from event
// listeners on the runtime's threads may come at the same time; each write
// reaches its stream whole, never mixed with another.
#include <mutex>
#include <ostream>
#include <string_view>

namespace orlan::cli {

class Console {
 public:
  Console(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Data: results and documents.
  void out(std::string_view text) { write(out_, text); }
  // Everything for the person at the terminal: progress, messages, errors.
  void err(std::string_view text) { write(err_, text); }

 private:
  void write(std::ostream& stream, std::string_view text) {
    std::lock_guard lock(mutex_);
    stream << text;
    stream.flush();
  }

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace orlan::cli
