#include "orlanctl/console.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace orlan::cli {
namespace {

using namespace std::chrono_literals;

// A stream that takes nothing until it is opened, like a terminal held with
// Ctrl+S or a pipe that nobody reads.
class StuckText : public std::streambuf {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::string text_;
};

TEST(ConsoleTest, AStreamThatTakesNothingHoldsUpNoWriter) {
  StuckText stuck;
  std::ostream err(&stuck);
  StuckText taking;  // read while the console writes to it
  taking.open();
  std::ostream out(&taking);
  Console console(out, err);

  // Written the way a listener on the reader's thread writes.
  auto writer = std::async(std::launch::async, [&] {
    for (int i = 0; i < 1000; ++i) console.err("event " + std::to_string(i) + "\n");
  });
  ASSERT_EQ(writer.wait_for(5s), std::future_status::ready) << "a write waited for the stream";

  // The other stream goes on meanwhile.
  console.out("document\n");
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (taking.text().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(taking.text(), "document\n");

  stuck.open();
  console.flush();
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "event " + std::to_string(i) + "\n";
  EXPECT_EQ(stuck.text(), expected) << "everything, in order, once the stream takes it";
}

TEST(ConsoleTest, AStreamTooFarBehindLosesTextAndIsToldHowMuch) {
  StuckText stuck;
  std::ostream err(&stuck);
  std::ostringstream out;
  Console console(out, err, 10);

  console.err("12345\n");  // 6 bytes queued
  console.err("67890\n");  // would make 12: left out
  console.err("ab\n");     // left out too, though it would fit: the gap stays one gap
  stuck.open();
  console.flush();
  console.err("after\n");
  console.flush();
  EXPECT_EQ(stuck.text(),
            "12345\n"
            "orlanctl: the output was not taken fast enough; 9 bytes of it were left out\n"
            "after\n");
}

TEST(ConsoleTest, EndingWritesWhatIsQueued) {
  std::ostringstream out;
  std::ostringstream err;
  {
    Console console(out, err);
    for (int i = 0; i < 100; ++i) console.out("x");
    console.err("bye\n");
  }
  EXPECT_EQ(out.str(), std::string(100, 'x'));
  EXPECT_EQ(err.str(), "bye\n");
}

}  // namespace
}  // namespace orlan::cli
