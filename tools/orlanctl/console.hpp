#pragma once
// The two output streams of a run. Writes come from the main thread and from
// event listeners on the runtime's threads, among them the serial link's
// reader; none of them may wait for a stream, or a terminal that stopped
// taking output (a full pipe, Ctrl+S) would stall the reader and with it the
// disconnect. So a write only queues its text; a thread per stream hands the
// queue on, in order, each write whole.
//
// When a stream falls behind by more than `backlog_limit` bytes, further
// writes to it are left out until it has caught up; it then gets one line
// saying how much was lost. flush() and the destructor wait until everything
// queued has been handed to the streams.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace orlan::cli {

class Console {
 public:
  static constexpr std::size_t kDefaultBacklogLimit = std::size_t{8} << 20;

  Console(std::ostream& out, std::ostream& err, std::size_t backlog_limit = kDefaultBacklogLimit)
      : out_(out, backlog_limit), err_(err, backlog_limit) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() = default;  // each lane writes what it holds before it goes

  // Data: results and documents.
  void out(std::string_view text) { out_.write(text); }
  // Everything for the person at the terminal: progress, messages, errors.
  void err(std::string_view text) { err_.write(text); }

  // Waits until everything written so far has reached the streams.
  void flush() {
    out_.flush();
    err_.flush();
  }

 private:
  class Lane {
   public:
    Lane(std::ostream& stream, std::size_t limit)
        : stream_(stream), limit_(limit), thread_([this] { pump(); }) {}
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    ~Lane() {
      {
        std::lock_guard lock(mutex_);
        closing_ = true;
      }
      wake_.notify_all();
      thread_.join();
    }

    void write(std::string_view text) {
      if (text.empty()) return;
      {
        std::lock_guard lock(mutex_);
        if (dropped_ > 0 || backlog_ + text.size() > limit_) {
          dropped_ += text.size();
          return;
        }
        queued_.emplace_back(text);
        backlog_ += text.size();
      }
      wake_.notify_all();
    }

    void flush() {
      std::unique_lock lock(mutex_);
      idle_.wait(lock, [this] { return queued_.empty() && !writing_ && dropped_ == 0; });
    }

   private:
    void pump() {
      std::unique_lock lock(mutex_);
      for (;;) {
        wake_.wait(lock, [this] { return !queued_.empty() || dropped_ > 0 || closing_; });
        if (queued_.empty() && dropped_ == 0) return;  // closing, and nothing left
        std::deque<std::string> batch;
        batch.swap(queued_);
        const std::size_t batch_bytes = backlog_;
        // What was left out is told once the text before the gap is out.
        const std::size_t lost = batch.empty() ? std::exchange(dropped_, 0) : 0;
        writing_ = true;
        lock.unlock();
        for (const auto& text : batch) stream_ << text;
        if (lost > 0) {
          stream_ << "orlanctl: the output was not taken fast enough; " << lost
                  << " bytes of it were left out\n";
        }
        stream_.flush();
        lock.lock();
        backlog_ -= batch_bytes;
        writing_ = false;
        idle_.notify_all();
      }
    }

    std::ostream& stream_;  // only touched by the pump
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;  // something to write, or closing
    std::condition_variable idle_;  // the pump has handed on all it had
    std::deque<std::string> queued_;
    std::size_t backlog_ = 0;  // queued or being written
    std::size_t dropped_ = 0;  // bytes left out since the stream fell behind
    bool writing_ = false;
    bool closing_ = false;
    std::thread thread_;  // last: starts once the rest is there
  };

  Lane out_;
  Lane err_;
};

}  // namespace orlan::cli
