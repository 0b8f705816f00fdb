#include "core/firmware/firmware.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/commands/command_table.hpp"
#include "core/configs/config.hpp"
#include "core/protocol/module_events.hpp"
#include "core/link/serial_port_linux.hpp"
#include "support/pty.hpp"
#include "support/runtime_fixture.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;
using Json = json::Json;
using test::RecordedEvent;

// An Intel HEX record with its checksum, in upper-case digits.
std::string record(std::uint8_t type, std::uint16_t address, std::vector<std::uint8_t> data) {
  // Byte count, address with the high byte first, then the type: the four bytes that stand before
  // the data in a record.
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                     static_cast<std::uint8_t>(address >> 8),
                                     static_cast<std::uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // The checksum brings the sum of all bytes to 0 modulo 256. For data_record(1) the bytes add up
  // to 04 + 4 * 01 = 08, so it is F8. A sum of 0 gives 0x100, which the cast turns into 00.
  bytes.push_back(static_cast<std::uint8_t>(0x100 - sum));
  std::string out = ":";
  for (std::uint8_t b : bytes) out += fmt::format("{:02X}", b);
  return out;
}

// Data record n (from 1): four bytes at address 4 (n - 1).
std::string data_record(std::size_t n) {
  // The data repeats the record number, so a record out of place shows in the comparison.
  // data_record(2) is ":0400040002020202F0". Numbers from 256 on wrap in the data.
  const auto b = static_cast<std::uint8_t>(n);
  return record(0x00, static_cast<std::uint16_t>(4 * (n - 1)), {b, b, b, b});
}

// An end-of-file record: no data, address 0, type 01, and so checksum FF.
const std::string kEnd = ":00000001FF";

// `lines` lines: data records, then the end-of-file record.
std::vector<std::string> image(std::size_t lines) {
  std::vector<std::string> out;
  // Counts up to lines - 1, because the end record is a line too: image(3) has two data records,
  // and image(1) is the end record alone.
  for (std::size_t n = 1; n < lines; ++n) out.push_back(data_record(n));
  out.push_back(kEnd);
  return out;
}

std::string file_of(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string out;
  // The line end also follows the last line; a test that wants a file without it has to cut it
  // off.
  for (const auto& line : lines) out += line + std::string(end);
  return out;
}

// The record of a refused line: the core's message, the line and the rule it
// broke, which is what the front ends word.
Json bad_line(std::string message, std::size_t line, std::string rule) {
  return Json{{"code", "flash_bad_line"},
              {"message", std::move(message)},
              {"values", {{"line", std::to_string(line)}, {"rule", std::move(rule)}}}};
}

// ---- pure parts --------------------------------------------------------------

TEST(SplitLines, EndsLinesAtLineFeedsAndDropsOnlyTheCarriageReturnBeforeThem) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a\n\n", {"a", ""}},
      {"a\r", {"a\r"}},                            // CR without LF is kept
      {"a\rb\n", {"a\rb"}},                        // CR alone does not end a line
      {"a\r\r\n", {"a\r"}},                        // only the one CR right before LF goes
      {" a \t\n", {" a \t"}},                      // no other trimming
      {"\xEF\xBB\xBF:00\n", {"\xEF\xBB\xBF:00"}},  // a byte-order mark belongs to line 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(HexRecords, ChecksEveryRecordAndKeepsTheLinesAsTheyStand) {
  const std::string d1 = data_record(1);
  const std::string d2 = data_record(2);
  struct Case {
    std::string name;
    std::string file;
    Json error;  // null: accepted
  };
  const std::vector<Case> cases = {
      {"lower-case digits are hex digits too", file_of({":0400000001020304f2", kEnd}), nullptr},
      {"every known record type",
       file_of({record(0x02, 0, {0x10, 0x00}), record(0x03, 0, {1, 2, 3, 4}),
                record(0x04, 0, {0x00, 0x01}), record(0x05, 0, {1, 2, 3, 4}), d1, kEnd}),
       nullptr},
      {"no line feed after the end record", d1 + "\n" + kEnd, nullptr},
      {"wrong checksum", file_of({d1, ":0400000001020304F3", kEnd}),
       bad_line("bad checksum on line 2", 2, "checksum")},
      {"a letter that is no hex digit", file_of({":04000000010203G4F2", kEnd}),
       bad_line("bad character on line 1", 1, "not_hex")},
      {"trailing blank", file_of({d1 + " ", kEnd}),
       bad_line("bad character on line 1", 1, "not_hex")},
      {"carriage return inside", file_of({d1 + "\r" + d2, kEnd}),
       bad_line("bad character on line 1", 1, "not_hex")},
      {"half a byte", file_of({d1.substr(0, d1.size() - 1), kEnd}),
       bad_line("odd number of hex digits on line 1", 1, "odd_digits")},
      {"too short for a record", file_of({d1, ":00000001", kEnd}),
       bad_line("record too short on line 2", 2, "cut_short")},
      {"colon alone", file_of({":", kEnd}), bad_line("record too short on line 1", 1, "cut_short")},
      {"byte count larger than the data", file_of({":0500000001020304F1", kEnd}),
       bad_line("byte count does not match the length on line 1", 1, "bad_length")},
      {"byte count smaller than the data", file_of({":0300000001020304F3", kEnd}),
       bad_line("byte count does not match the length on line 1", 1, "bad_length")},
      {"record type 06", file_of({record(0x06, 0, {0, 0}), kEnd}),
       bad_line("unknown record type on line 1", 1, "bad_type")},
      {"a record after the end", file_of({d1, kEnd, d2}),
       bad_line("record after the end-of-file record on line 3", 3, "after_end")},
      {"two end records", file_of({d1, kEnd, kEnd}),
       bad_line("record after the end-of-file record on line 3", 3, "after_end")},
      {"no end record", file_of({d1, d2}),
       bad_line("missing end-of-file record after line 2", 2, "no_end")},
      {"a blank line", file_of({d1, "", kEnd}), bad_line("empty line 2", 2, "empty_line")},
      {"no colon", file_of({d1, "00000001FF"}), bad_line("missing colon on line 2", 2, "no_colon")},
      {"a data record of one byte is firmware", file_of({record(0x00, 0, {0x42}), kEnd}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = hex_records(c.file);
    if (c.error.is_null()) {
      ASSERT_TRUE(records.has_value()) << message(records.error());
      std::vector<std::string> lines;
      for (auto line : split_lines(c.file)) lines.emplace_back(line);
      EXPECT_EQ(*records, lines);
    } else {
      ASSERT_FALSE(records.has_value());
      EXPECT_EQ(to_json(wire(records.error())), c.error);
    }
  }
}

// Well-formed but without a byte of firmware: flashed, it would erase the
// module's firmware and put nothing in its place.
TEST(HexRecords, RefusesAFileWithoutData) {
  const std::vector<std::string> files = {
      file_of({kEnd}), file_of({kEnd}, "\r\n"),
      file_of({record(0x04, 0, {0x00, 0x01}), record(0x05, 0, {1, 2, 3, 4}), kEnd}),
      file_of({record(0x00, 0x10, {}), kEnd}),  // a data record of no bytes
  };
  for (const auto& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    auto records = hex_records(file);
    ASSERT_FALSE(records.has_value());
    EXPECT_TRUE(std::holds_alternative<flash_error::NoData>(records.error()))
        << message(records.error());
  }
}

// ---- flashing over a pseudo-terminal ---------------------------------------

// Plays the module's bootloader on the master side of the pty, on a thread
// of its own. Records every byte the flasher sends.
class FakeBootloader {
 public:
  struct Script {
    // The answer to probe p (from 1); nothing = no answer.
    std::function<std::optional<std::uint8_t>(std::size_t)> probe = [](std::size_t) {
      return std::uint8_t{0xEB};
    };
    // The status byte for record n (from 1); nothing = silence.
    std::function<std::optional<std::uint8_t>(std::size_t)> record = [](std::size_t) {
      return std::uint8_t{0xE0};
    };
    // Runs on the bootloader's thread after probe p / record n arrived,
    // before the answer goes out.
    std::function<void(std::size_t)> after_probe = [](std::size_t) {};
    std::function<void(std::size_t)> after_record = [](std::size_t) {};
    // Sent unasked every 50 ms by the module's firmware while `reporting`
    // says so (up to the restart into the bootloader).
    std::string report;
    std::function<bool()> reporting = [] { return false; };
  };

  // The thread starts here, so the script must be complete before it is handed over; it is moved
  // or copied in, and later changes to the caller's script have no effect.
  FakeBootloader(test::Pty& pty, Script script)
      : pty_(pty), script_(std::move(script)), thread_([this] { run(); }) {}
  // Ends the loop and waits for the thread. Tests put the object in a block of its own where they
  // need its thread gone before they go on, and take received() and probes() before the block
  // ends.
  ~FakeBootloader() {
    stop_ = true;
    thread_.join();
  }

  // Returns a copy under the lock, because the thread may be adding bytes while the test looks.
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t probes() const {
    std::lock_guard lock(mutex_);
    return probes_;
  }

 private:
  // Reads one byte at a time and keeps one bit of state. Outside a record, 0xEA is a probe and
  // 0xE3 opens a record; inside, 0x0D closes it and the bytes before are only logged. The "X\r"
  // restart arrives outside a record, so it is logged and not answered.
  void run() {
    bool in_record = false;
    std::size_t records = 0;
    auto reported_at = std::chrono::steady_clock::now();
    while (!stop_) {
      // Time is measured from the last report, so reports come at least 50 ms apart, and the loop
      // still reads in between.
      if (script_.reporting() && std::chrono::steady_clock::now() - reported_at >= 50ms) {
        pty_.write(script_.report);
        reported_at = std::chrono::steady_clock::now();
      }
      // The short time limit keeps the loop turning, so that a stop request and due reports are
      // noticed while nothing arrives.
      const std::string got = pty_.read(1, 5ms);
      if (got.empty()) {
        std::this_thread::sleep_for(1ms);  // nobody on the device side (or unplugged)
        continue;
      }
      const auto byte = static_cast<std::uint8_t>(got[0]);
      // 0 means that this byte was no probe; real probes count from 1.
      std::size_t probe = 0;
      {
        // The lock covers just the log and the counter. The script's functions run after it is
        // released, so they may take their time or call received() without blocking on this mutex.
        std::lock_guard lock(mutex_);
        received_ += got;
        // Inside a record the same byte would be part of its content, so it is not counted as a
        // probe there.
        if (!in_record && byte == 0xEA) probe = ++probes_;
      }
      std::optional<std::uint8_t> answer;
      if (probe != 0) {
        // The hook comes before the answer, so whatever it changes is in place by the time the
        // flasher can read the reply.
        script_.after_probe(probe);
        answer = script_.probe(probe);
      } else if (!in_record && byte == 0xE3) {
        in_record = true;
      } else if (in_record && byte == 0x0D) {
        in_record = false;
        // Records are numbered when their CR arrives, so the first complete record is 1. The hook
        // and the answer see the same number.
        script_.after_record(++records);
        answer = script_.record(records);
      }
      if (answer) pty_.write(std::string(1, static_cast<char>(*answer)));
    }
  }

  test::Pty& pty_;
  Script script_;
  mutable std::mutex mutex_;
  std::string received_;
  std::size_t probes_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once everything else exists
};

// Records the open dialogs it is asked for.
std::string packet(std::string_view line) { return "\xE3" + std::string(line) + "\r"; }

Json progress(std::size_t current, std::size_t total) {
  return {{"current", current}, {"total", total}};
}

class FlashTest : public test::RuntimeFixture {
 protected:
  void connect() { ASSERT_TRUE(run(serial.connect(app, pty.device())).has_value()); }

  void choose_file(std::string_view content) {
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the flash can open it.
    std::ofstream(dir / "firmware.hex", std::ios::binary) << content;
    app.file_to_open = dir / "firmware.hex";
  }

  // Timings left out by the caller keep their defaults. The fixed waits do not depend on them
  // here, since they go to recording_delay().
  std::expected<bool, FlashError> flash(FlashTimings timings = {}) {
    return run(flash_firmware(app, serial, cancel, recording_delay(), timings));
  }

  // Each fixed wait instead of sleeping, with the number of progress events
  // at that moment; `on_wait(i)` runs at the i-th wait (from 0) if set.
  Delay recording_delay() {
    // The coroutine ends without suspending, so a flash takes no real time in its fixed waits. It
    // reaches the fixture through the lambda's captured pointer, so the Delay must live as long as
    // the call.
    return [this](std::chrono::milliseconds d) -> Task<void> {
      std::size_t index = 0;
      {
        // Covers the index and the entry together, so the index given to the hook is the place of
        // this wait in the list. It is released before the hook runs, so a hook may sleep or read
        // wait_lengths().
        std::lock_guard lock(waits_mutex);
        index = waits.size();
        waits.emplace_back(d.count(), progress_events().size());
      }
      if (on_wait) on_wait(index);
      co_return;
    };
  }

  std::vector<long> wait_lengths() {
    std::lock_guard lock(waits_mutex);
    std::vector<long> out;
    for (const auto& w : waits) out.push_back(w.first);
    return out;
  }

  // Called while recording_delay() holds waits_mutex, so it must not take that mutex itself.
  std::vector<Json> progress_events() {
    std::vector<Json> out;
    for (const auto& e : app.events()) {
      if (e.name == "flash://progress") out.push_back(e.payload);
    }
    return out;
  }

  std::optional<std::string> connected_port() { return run(serial.connected_port()); }

  void expect_port_free() {
    // Opening works only when nobody else holds the port. The result is a temporary, so the port
    // is given up again at the end of the statement and the next connect() finds it free.
    EXPECT_TRUE(open_serial_device(pty.device(), kFlasherSettings).has_value())
        << "the flasher still holds the port";
  }

  test::TempDir dir;
  test::Pty pty;
  FlashCancel cancel;
  std::mutex waits_mutex;
  std::vector<std::pair<long, std::size_t>> waits;  // length in ms, progress events so far
  std::function<void(std::size_t)> on_wait;
};

TEST_F(FlashTest, SendsEachLineAsOneRecordAndRestartsTheModule) {
  struct Case {
    std::string file;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {":020000040000FA\n:0400000001020304F2\n:00000001FF\n",
       {":020000040000FA", ":0400000001020304F2", ":00000001FF"}},
      // Windows line ends: each record without its CR, then the packet's one CR.
      {":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n",
       {":020000040000FA", ":0400000001020304F2", ":00000001FF"}},
      // No line feed after the last line; every accepted status byte.
      {file_of(image(5)).substr(0, file_of(image(5)).size() - 1), image(5)},
  };
  const std::uint8_t accepted[] = {0xE0, 0xE1, 0xE7, 0xEB, 0xED};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    connect();
    choose_file(c.file);
    app.clear();
    waits.clear();
    cancel.requested = true;  // left over from earlier: a new flash starts afresh
    std::optional<bool> flashed;
    std::string received;
    {
      FakeBootloader::Script script;
      script.record = [&](std::size_t n) { return accepted[(n - 1) % 5]; };
      FakeBootloader bootloader(pty, script);
      auto outcome = flash();
      ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
      flashed = *outcome;
      // The last restart may still be on its way through the pty.
      const auto deadline = std::chrono::steady_clock::now() + 2s;
      while (!bootloader.received().ends_with(packet(c.records.back()) + "X\r") &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
      }
      received = bootloader.received();
    }
    EXPECT_EQ(flashed, true);

    std::string expected = "X\r\xEA";
    for (const auto& r : c.records) expected += packet(r);
    expected += "X\r";
    EXPECT_EQ(received, expected);

    // The search is announced once the restart is on its way, before any progress.
    std::vector<RecordedEvent> events = {{"serial://disconnected", pty.device()},
                                         {"flash://searching", pty.device()}};
    for (std::size_t n = 1; n <= c.records.size(); ++n) {
      events.push_back({"flash://progress", progress(n, c.records.size())});
    }
    EXPECT_EQ(app.events(), events);
    // 500 ms after the release, 500 ms after the open, 200 ms after the
    // restart, 200 ms after the last record.
    EXPECT_EQ(waits, (std::vector<std::pair<long, std::size_t>>{
                         {500, 0}, {500, 0}, {200, 0}, {200, c.records.size()}}));
    EXPECT_FALSE(cancel.requested.load());
    EXPECT_EQ(connected_port(), std::nullopt);
    expect_port_free();
  }
  ASSERT_EQ(app.open_dialogs().size(), cases.size());
  EXPECT_EQ(app.open_dialogs()[0].name, "Intel HEX");
  EXPECT_EQ(app.open_dialogs()[0].extensions, std::vector<std::string>{"hex"});
}

TEST_F(FlashTest, StopsAtTheFirstRecordTheBootloaderDoesNotAccept) {
  struct Case {
    std::string name;
    std::size_t lines;
    std::function<void(FakeBootloader::Script&)> setup;
    std::size_t records_sent;
    std::size_t accepted;
    Json error;
  };
  const std::vector<Case> cases = {
      {"refused",
       8,
       [](auto& s) { s.record = [](std::size_t n) { return std::uint8_t(n == 7 ? 0x15 : 0xE0); }; },
       7,
       6,
       {{"code", "flash_bad_response"},
        {"message", "unexpected response 0x15 on line 7"},
        {"values", {{"byte", "0x15"}, {"line", "7"}}}}},
      {"close to an accepted byte",
       3,
       [](auto& s) { s.record = [](std::size_t n) { return std::uint8_t(n == 1 ? 0xE2 : 0xE0); }; },
       1,
       0,
       {{"code", "flash_bad_response"},
        {"message", "unexpected response 0xE2 on line 1"},
        {"values", {{"byte", "0xE2"}, {"line", "1"}}}}},
      {"silent",
       3,
       [](auto& s) {
         s.record = [](std::size_t n) {
           return n == 2 ? std::nullopt : std::optional<std::uint8_t>(0xE0);
         };
       },
       2,
       1,
       {{"code", "flash_timeout"},
        {"message", "timeout waiting for response on line 2"},
        {"values", {{"line", "2"}}}}},
      // Looked at before each record: record 2 is still answered, 3 not sent.
      {"cancelled",
       4,
       [this](auto& s) {
         s.after_record = [this](std::size_t n) {
           if (n == 2) cancel.requested = true;
         };
       },
       2,
       2,
       {{"code", "flash_cancelled"}, {"message", "cancelled by user"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    const auto lines = image(c.lines);
    choose_file(file_of(lines));
    app.clear();
    std::expected<bool, FlashError> outcome;
    std::string received;
    {
      FakeBootloader::Script script;
      c.setup(script);
      FakeBootloader bootloader(pty, script);
      outcome = flash({.record_reply = 300ms});
      std::this_thread::sleep_for(20ms);  // anything sent after the failure would show
      received = bootloader.received();
    }
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(to_json(wire(outcome.error())), c.error);

    std::string expected = "X\r\xEA";
    for (std::size_t n = 1; n <= c.records_sent; ++n) expected += packet(lines[n - 1]);
    EXPECT_EQ(received, expected) << "nothing after the failed record, no restart";
    std::vector<Json> progressed;
    for (std::size_t n = 1; n <= c.accepted; ++n) progressed.push_back(progress(n, c.lines));
    EXPECT_EQ(progress_events(), progressed);
    EXPECT_EQ(connected_port(), std::nullopt);
    expect_port_free();
  }
}

TEST_F(FlashTest, ProbesUntilTheBootloaderAnswers) {
  connect();
  choose_file(file_of(image(2)));
  FakeBootloader::Script script;
  // The line is noisy at first; only 0xEB counts.
  script.probe = [](std::size_t p) -> std::optional<std::uint8_t> {
    if (p == 1) return std::nullopt;
    if (p <= 3) return p == 2 ? 0x00 : 0xEA;
    return 0xEB;
  };
  FakeBootloader bootloader(pty, script);
  auto outcome = flash({.probe_reply = 300ms});  // room for a slow machine to answer
  ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
  EXPECT_TRUE(*outcome);
  EXPECT_EQ(bootloader.probes(), 4u);
  EXPECT_TRUE(bootloader.received().starts_with("X\r\xEA\xEA\xEA\xEA\xE3"));
  EXPECT_EQ(wait_lengths(), (std::vector<long>{500, 500, 200, 100, 100, 100, 200}));
}

// A caller that stops waiting for the bootloader ends the search, and only
// the search: a bootloader that has answered gets the whole file.
TEST_F(FlashTest, GivingUpTheSearchEndsItButNotAFlashUnderWay) {
  struct Case {
    std::string name;
    std::size_t answers_at;  // the probe the bootloader answers; 0: never
    std::size_t give_up_after;
  };
  const std::vector<Case> cases = {{"silent", 0, 3}, {"answered", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connect();
    choose_file(file_of(image(2)));
    cancel.give_up_search = true;  // left over from earlier: a new flash starts afresh
    FakeBootloader::Script script;
    script.probe = [&](std::size_t p) -> std::optional<std::uint8_t> {
      if (c.answers_at != 0 && p >= c.answers_at) return 0xEB;
      return std::nullopt;
    };
    script.after_probe = [&](std::size_t p) {
      if (p == c.give_up_after) cancel.give_up_search = true;
    };
    FakeBootloader bootloader(pty, script);
    auto outcome = flash();
    if (c.answers_at == 0) {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(to_json(wire(outcome.error())),
                (Json{{"code", "flash_no_bootloader"},
                      {"message", "the bootloader did not answer; the firmware was not sent"},
                      {"values", {{"port", pty.device()}}}}));
      EXPECT_EQ(bootloader.received(), "X\r" + std::string(bootloader.probes(), '\xEA'))
          << "no record, no restart into the firmware";
    } else {
      ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
      EXPECT_TRUE(*outcome);
    }
    EXPECT_FALSE(cancel.requested.load()) << "not the user's cancel";
    expect_port_free();
  }
}

TEST_F(FlashTest, KeepsProbingASilentModuleUntilCancelled) {
  connect();
  choose_file(file_of(image(2)));
  std::size_t probes = 0;
  {
    FakeBootloader::Script script;
    script.probe = [](std::size_t) { return std::nullopt; };
    // From another thread, while the flasher waits for the third answer.
    script.after_probe = [this](std::size_t p) {
      if (p == 3) cancel.requested = true;
    };
    FakeBootloader bootloader(pty, script);
    auto outcome = flash();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(to_json(wire(outcome.error())),
              (Json{{"code", "flash_cancelled"}, {"message", "cancelled by user"}}));
    // Normally 3; one more if the cancel came late on a busy machine.
    probes = bootloader.probes();
    EXPECT_GE(probes, 3u);
    EXPECT_EQ(bootloader.received(), "X\r" + std::string(probes, '\xEA'));
  }
  std::vector<long> expected_waits = {500, 500, 200};
  expected_waits.insert(expected_waits.end(), probes, 100);  // a pause after each probe
  EXPECT_EQ(wait_lengths(), expected_waits);
  EXPECT_TRUE(progress_events().empty());
  EXPECT_EQ(connected_port(), std::nullopt);
  expect_port_free();
}

TEST_F(FlashTest, RefusesAFileThatCannotBeSentBeforeTouchingTheModule) {
  struct Case {
    std::optional<std::string> file;  // nothing: the chosen file does not exist
    Json error;
  };
  const std::string d1 = data_record(1);
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF:00000001FF\n", bad_line("missing colon on line 1", 1, "no_colon")},
      {"", Json{{"code", "flash_empty_file"}, {"message", "hex file is empty"}}},
      {"\n", bad_line("empty line 1", 1, "empty_line")},
      {d1 + "\n\n" + kEnd + "\n", bad_line("empty line 2", 2, "empty_line")},
      {file_of({d1, data_record(2), "00000001FF"}, "\r\n"),
       bad_line("missing colon on line 3", 3, "no_colon")},
      {" :00000001FF\n", bad_line("missing colon on line 1", 1, "no_colon")},
      // A corrupted record anywhere stops the flash before it starts.
      {file_of({d1, data_record(2), ":0400000801020304EB", kEnd}),
       bad_line("bad checksum on line 3", 3, "checksum")},
      {file_of({d1, ":0400000001O20304F2", kEnd}),
       bad_line("bad character on line 2", 2, "not_hex")},
      {file_of({d1, data_record(2)}),
       bad_line("missing end-of-file record after line 2", 2, "no_end")},
      {file_of({record(0x04, 0, {0x00, 0x01}), kEnd}),
       Json{{"code", "flash_no_data"},
            {"message", "hex file holds no data records"},
            {"values", {{"file", "firmware.hex"}, {"path", (dir / "firmware.hex").string()}}}}},
      {d1 + "\n:\xFF\n",
       Json{{"code", "read_file_failed"},
            {"message", "could not read hex file: stream did not contain valid UTF-8"},
            {"values", {{"detail", "stream did not contain valid UTF-8"}}}}},
      {std::nullopt,
       Json{{"code", "read_file_failed"},
            {"message", "could not read hex file: No such file or directory (os error 2)"},
            {"values", {{"detail", "No such file or directory (os error 2)"}}}}},
  };
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    if (c.file) {
      choose_file(*c.file);
    } else {
      app.file_to_open = dir / "missing.hex";
    }
    auto outcome = flash();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(to_json(wire(outcome.error())), c.error);
    EXPECT_EQ(connected_port(), pty.device()) << "the link is still up";
  }
  EXPECT_EQ(pty.drain(50ms), "") << "nothing reached the module";
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(app.events().empty());
}

// A named pipe chosen as HEX file would hold the open (and a runtime thread,
// and so the exit) until someone writes to it, /dev/zero would fill the
// memory: each is refused at once, and so is a file larger than any firmware
// (sparse, so that it takes no room).
TEST_F(FlashTest, RefusesWhatIsNoFileOfFirmwareSizeWithoutWaitingOnIt) {
  const auto fifo = dir / "pipe.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = dir / "big.hex";
  {
    UniqueFd fd(::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::ftruncate(fd.get(), (16 << 20) + 1), 0);
  }
  struct Case {
    std::filesystem::path file;
    Json error;
  };
  const Case cases[] = {
      {fifo, Json{{"code", "not_a_regular_file"},
                  {"message", "could not read hex file: not a regular file"},
                  {"values", {{"file", "pipe.hex"}, {"kind", "fifo"}, {"path", fifo.string()}}}}},
      {"/dev/zero",
       Json{{"code", "not_a_regular_file"},
            {"message", "could not read hex file: not a regular file"},
            {"values", {{"file", "zero"}, {"kind", "character_device"}, {"path", "/dev/zero"}}}}},
      {big, Json{{"code", "file_too_large"},
                 {"message", "could not read hex file: file too large (over 16777216 bytes)"},
                 {"values", {{"file", "big.hex"}, {"limit", "16777216"}, {"path", big.string()}}}}},
  };
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    app.file_to_open = c.file;
    auto pending = start(flash_firmware(app, serial, cancel, recording_delay(), {}));
    if (pending.wait_for(2s) != std::future_status::ready) {
      ADD_FAILURE() << "the flash waits on the file";
      // A writer that comes and goes lets a blocked open return.
      UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      writer.reset();
      pending.wait();
      return;
    }
    auto outcome = pending.get();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(to_json(wire(outcome.error())), c.error);
    EXPECT_EQ(connected_port(), pty.device()) << "the link is still up";
  }
  EXPECT_EQ(pty.drain(50ms), "") << "nothing reached the module";
}

// The module's firmware talks until the restart. What it said must not be
// taken for the bootloader's answers: before, each probe ate one stale byte,
// the surplus 0xEB answers were read as the records' answers, every record
// went out back to back and a refused record went unnoticed.
TEST_F(FlashTest, ReportsSentBeforeTheRestartAreNeverTakenForAnswers) {
  // Eight bytes ending in CR, none of them an answer that a flasher may accept. Taken for replies,
  // they would show up as extra probes or as a bad response.
  const std::string report = "I@@AB@@\r";
  // The module reports during the 500 ms after the open (which pass for real
  // here), so that its reports pile up unread; it is quiet from the restart.
  std::atomic<bool> reporting{false};
  on_wait = [&](std::size_t index) {
    // Wait 0 follows the release of the port and wait 1 the open, so the flasher holds the port
    // here but has not yet sent the restart.
    if (index != 1) return;
    reporting = true;
    // At one report every 50 ms, about six of them, some 48 bytes, pile up unread before the flash
    // goes on.
    std::this_thread::sleep_for(300ms);
    reporting = false;
    std::this_thread::sleep_for(20ms);  // the last report arrives
  };
  // What one flash gave, copied out before its bootloader is gone, so that two runs can be
  // compared.
  struct Run {
    std::expected<bool, FlashError> outcome;
    std::size_t probes = 0;
    std::string received;
  };
  // Records count from 1, so a refused_record of 0 refuses none. An empty report text means a
  // quiet module. Each call connects anew, because a flash leaves the link down whether it
  // succeeds or fails.
  auto flash_with = [&](const std::string& unasked, std::size_t refused_record) {
    connect();
    choose_file(file_of(image(4)));
    Run result;
    FakeBootloader::Script script;
    script.report = unasked;
    // Called on the bootloader's thread while the wait hook sets the flag on another, which is why
    // the flag is atomic.
    script.reporting = [&] { return !unasked.empty() && reporting.load(); };
    script.record = [refused_record](std::size_t n) {
      return std::uint8_t(n == refused_record ? 0x15 : 0xE0);
    };
    FakeBootloader bootloader(pty, script);
    result.outcome = flash({.record_reply = 500ms});
    std::this_thread::sleep_for(20ms);  // the final restart on its way
    result.probes = bootloader.probes();
    result.received = bootloader.received();
    return result;
  };

  {
    SCOPED_TRACE("a refused record");
    const Run refused = flash_with(report, 2);
    ASSERT_FALSE(refused.outcome.has_value());
    EXPECT_EQ(to_json(wire(refused.outcome.error())),
              (Json{{"code", "flash_bad_response"},
                    {"message", "unexpected response 0x15 on line 2"},
                    {"values", {{"byte", "0x15"}, {"line", "2"}}}}));
    // One probe, two records and nothing more. The refusal of record 2 stopped the flash at that
    // record, so no answer was taken for another's.
    EXPECT_EQ(refused.received, "X\r\xEA" + packet(image(4)[0]) + packet(image(4)[1]));
  }
  {
    SCOPED_TRACE("a good file takes the same exchange with and without the reports");
    const Run quiet = flash_with("", 0);
    const Run chatty = flash_with(report, 0);
    ASSERT_TRUE(quiet.outcome.has_value()) << message(quiet.outcome.error());
    ASSERT_TRUE(chatty.outcome.has_value()) << message(chatty.outcome.error());
    EXPECT_EQ(quiet.probes, 1u);
    EXPECT_EQ(chatty.probes, 1u);
    // Equal byte logs show that the reports had no effect on the exchange, neither on the probes
    // nor on the records.
    EXPECT_EQ(chatty.received, quiet.received);
  }
}

TEST_F(FlashTest, DoesNothingWithoutAConnection) {
  choose_file(file_of(image(2)));
  auto outcome = flash();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(to_json(wire(outcome.error())),
            (Json{{"code", "not_connected"}, {"message", "not connected"}}));
  EXPECT_TRUE(app.open_dialogs().empty()) << "no dialog without a module";
  EXPECT_TRUE(waits.empty());
}

TEST_F(FlashTest, ChoosingNoFileLeavesTheLinkAlone) {
  connect();
  cancel.requested = true;
  auto outcome = flash();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(*outcome);
  EXPECT_EQ(app.open_dialogs().size(), 1u);
  EXPECT_EQ(connected_port(), pty.device());
  EXPECT_TRUE(cancel.requested.load()) << "a flash that never started clears nothing";
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(pty.drain(50ms), "");
}

TEST_F(FlashTest, ReportsAPortThatIsTakenMeanwhile) {
  connect();
  choose_file(file_of(image(2)));
  std::optional<UniqueFd> holder;
  on_wait = [&](std::size_t index) {
    if (index != 0) return;  // just after the link let go of the port
    auto fd = open_serial_device(pty.device(), kFlasherSettings);
    ASSERT_TRUE(fd.has_value());
    holder = std::move(*fd);
  };
  auto outcome = flash();
  ASSERT_FALSE(outcome.has_value());
  const WireError error = wire(outcome.error());
  EXPECT_EQ(error.code, "could_not_open");
  EXPECT_EQ(error.values.at("port"), pty.device());
  EXPECT_EQ(error.message, "could not open port: " + error.values.at("detail"));
  EXPECT_EQ(connected_port(), std::nullopt) << "the link is not reconnected";
  holder.reset();
  expect_port_free();
}

TEST_F(FlashTest, ReportsALostDevice) {
  {
    SCOPED_TRACE("gone right after the open: the restart cannot be written");
    connect();
    choose_file(file_of(image(2)));
    on_wait = [&](std::size_t index) {
      if (index == 1) pty.unplug();
    };
    auto outcome = flash();
    ASSERT_FALSE(outcome.has_value());
    const WireError error = wire(outcome.error());
    EXPECT_EQ(error.code, "write_failed");
    EXPECT_EQ(error.message, "write failed: " + error.values.at("detail"));
    EXPECT_EQ(connected_port(), std::nullopt);
  }
  {
    SCOPED_TRACE("gone while a record waits for its answer");
    pty = test::Pty();  // unplugging removed the old device
    on_wait = nullptr;
    connect();
    choose_file(file_of(image(2)));
    std::expected<bool, FlashError> outcome;
    {
      FakeBootloader::Script script;
      script.after_record = [this](std::size_t) { pty.unplug(); };
      script.record = [](std::size_t) { return std::nullopt; };
      FakeBootloader bootloader(pty, script);
      outcome = flash();
    }
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(to_json(wire(outcome.error())),
              (Json{{"code", "read_failed"},
                    {"message", "read failed: the port went away (device unplugged?)"},
                    {"values", {{"detail", "the port went away (device unplugged?)"}}}}));
    EXPECT_EQ(connected_port(), std::nullopt);
  }
}

// ---- whether a module waits in its bootloader ---------------------------------

TEST_F(FlashTest, ProbesForABootloaderAndTakesTheLinkBack) {
  struct Case {
    std::string what;
    std::function<std::optional<std::uint8_t>(std::size_t)> probe;
    bool found;
    std::string sent;  // to the module: the probes, then the link's lone CR
  };
  const Case cases[] = {
      {"waiting", [](std::size_t) { return std::uint8_t{0xEB}; }, true, "\xEA\r"},
      {"answering late",
       [](std::size_t p) -> std::optional<std::uint8_t> {
         if (p < 3) return std::nullopt;
         return 0xEB;
       },
       true, "\xEA\xEA\xEA\r"},
      {"in its application",
       [](std::size_t) -> std::optional<std::uint8_t> { return std::nullopt; }, false,
       "\xEA\xEA\xEA\xEA\r"},
      // Another byte is not the bootloader's answer.
      {"noise", [](std::size_t) { return std::uint8_t{0x15}; }, false, "\xEA\xEA\xEA\xEA\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect();
    const auto events_before = app.events().size();
    std::expected<bool, FlashError> found;
    std::string sent;
    {
      FakeBootloader::Script script;
      script.probe = c.probe;
      FakeBootloader bootloader(pty, std::move(script));
      found = run(probe_bootloader(app, serial, recording_delay()));
      const auto deadline = std::chrono::steady_clock::now() + 2s;
      while (!bootloader.received().ends_with("\r") &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
      }
      sent = bootloader.received();
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.found);
    EXPECT_EQ(sent, c.sent) << "no restart: a module in its application stays there";
    EXPECT_EQ(connected_port(), pty.device()) << "the link holds the port again";
    for (std::size_t i = events_before; i < app.events().size(); ++i) {
      EXPECT_NE(app.events()[i].name, "serial://disconnected") << "the page is not told of it";
    }
    ASSERT_TRUE(run(serial.disconnect()).has_value());
  }
}

TEST_F(FlashTest, ProbingNeedsAConnection) {
  auto found = run(probe_bootloader(app, serial, recording_delay()));
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(to_json(wire(found.error())),
            (Json{{"code", "not_connected"}, {"message", "not connected"}}));
}

// ---- the confirmed flash through the command table ----------------------------

class ConfirmedFlashTest : public FlashTest {
 protected:
  // Places the configuration library inside the test's temporary directory, so backups end up
  // there and each test starts with none.
  void SetUp() override { app.config_dir = dir / "home"; }

  CommandReply call(Json args, std::string_view command = "flash_firmware") {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    invoke_command(ctx, command, std::move(args),
                   [promise](CommandReply r) { promise->set_value(std::move(r)); });
    return reply.get();
  }

  static Json confirm(Json backup) {
    return {{"confirm", {{"model", "AR88S"}, {"backup", std::move(backup)}}}};
  }

  // Differs from a default StoredConfig in its name, a channel and the watchdog, so a backup that
  // lost one of these would not compare equal.
  static StoredConfig module_settings() {
    StoredConfig config;
    config.module_name = "Pump 1";
    config.channels[2] = Channel{Func::Blink, 3, Time{5, TimeBase::Ms}, Time{2, TimeBase::S}, 2};
    config.watchdog = Watchdog{50, 1};
    return config;
  }

  std::filesystem::path library() const { return dir / "home" / "configs"; }

  std::vector<std::string> library_names() {
    std::vector<std::string> names;
    // A listing that fails leaves the list empty, the same as a library without files.
    if (auto entries = config_store::list(library())) {
      for (const auto& e : *entries) names.push_back(e.name);
    }
    // Sorted by name, so the result does not depend on the order in which the store lists its
    // files.
    std::ranges::sort(names);
    return names;
  }

  CommandContext ctx{app, serial, cancel, runtime.executor(), recording_delay(), {}};
};

TEST_F(ConfirmedFlashTest, TheCheckedFileIsSummedUpThenTheKeptOneIsFlashedAfterTheBackup) {
  connect();
  const auto records = image(3);
  choose_file(file_of(records));
  const auto size = std::filesystem::file_size(dir / "firmware.hex");

  auto summary = call(confirm(to_json(module_settings())));
  ASSERT_TRUE(summary.has_value()) << summary.error().dump();
  ASSERT_TRUE((*summary)["backup"].is_string());
  const std::string backup = (*summary)["backup"].get<std::string>();
  EXPECT_TRUE(std::regex_match(backup, std::regex(R"(backup AR88S \d{4}-\d\d-\d\d \d\d-\d\d)")))
      << backup;
  EXPECT_EQ(*summary, (Json{{"file", {{"name", "firmware.hex"}, {"size", size}, {"records", 3}}},
                            {"port", pty.device()},
                            {"backup", backup}}));
  // Nothing happened yet: no byte to the module, the link up, no backup.
  EXPECT_EQ(pty.drain(50ms), "");
  EXPECT_EQ(connected_port(), pty.device());
  EXPECT_TRUE(library_names().empty());
  EXPECT_TRUE(waits.empty());

  // What was checked is what goes out, whatever the file holds by now; no
  // second dialog.
  choose_file(file_of(image(7)));
  app.file_to_open.reset();
  std::vector<std::string> stored_before_release;
  on_wait = [&](std::size_t index) {
    if (index == 0) stored_before_release = library_names();
  };
  std::string received;
  CommandReply flashed;
  {
    FakeBootloader bootloader(pty, {});
    flashed = call({{"confirmed", true}});
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!bootloader.received().ends_with("\r"
                                            "X\r") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    received = bootloader.received();
  }
  ASSERT_TRUE(flashed.has_value()) << flashed.error().dump();
  EXPECT_EQ(*flashed, (Json{{"flashed", true}, {"backup", backup}}));
  EXPECT_EQ(stored_before_release, std::vector<std::string>{backup})
      << "the backup is stored before the link is let go";
  std::string expected = "X\r\xEA";
  for (const auto& r : records) expected += packet(r);
  EXPECT_EQ(received, expected + "X\r");
  EXPECT_EQ(app.open_dialogs().size(), 1u);
  auto stored = config_store::load(library(), backup);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, module_settings());
}

TEST_F(ConfirmedFlashTest, WhatIsNotConfirmedIsNeverFlashed) {
  const Json nothing_chosen = {{"code", "flash_nothing_chosen"},
                               {"message", "no firmware file chosen for the connected module"}};
  connect();
  choose_file(file_of(image(2)));

  // Without a confirming call first.
  EXPECT_EQ(call({{"confirmed", true}}), CommandReply(std::unexpected(nothing_chosen)));

  // Cancelled in the confirmation: the kept file is dropped.
  ASSERT_TRUE(call(confirm(to_json(module_settings()))).has_value());
  EXPECT_EQ(call({{"confirmed", false}}), CommandReply(Json(false)));
  EXPECT_EQ(call({{"confirmed", true}}), CommandReply(std::unexpected(nothing_chosen)));

  // Chosen for a connection that has ended since.
  ASSERT_TRUE(call(confirm(nullptr)).has_value());
  ASSERT_TRUE(run(serial.disconnect()).has_value());
  EXPECT_EQ(call({{"confirmed", true}}), CommandReply(std::unexpected(nothing_chosen)));

  // No file chosen in the dialog: false, as without confirming, and nothing kept.
  connect();
  ASSERT_TRUE(call(confirm(to_json(module_settings()))).has_value());
  app.file_to_open.reset();
  EXPECT_EQ(call(confirm(to_json(module_settings()))), CommandReply(Json(false)));
  EXPECT_EQ(call({{"confirmed", true}}), CommandReply(std::unexpected(nothing_chosen)));

  EXPECT_EQ(pty.drain(50ms), "") << "nothing reached the module";
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(library_names().empty());
  EXPECT_EQ(connected_port(), pty.device());
}

TEST_F(ConfirmedFlashTest, BackupNamesNeverOverwriteAConfiguration) {
  connect();
  choose_file(file_of(image(2)));
  auto first = call(confirm(to_json(module_settings())));
  ASSERT_TRUE(first.has_value());
  // The summary only proposes a name and stores nothing, so the name can still be taken by someone
  // else before the flash.
  const std::string proposed = (*first)["backup"].get<std::string>();
  // Stored under the proposed name meanwhile (a second window, say): the
  // flash takes the next free one and says so.
  ASSERT_TRUE(config_store::save(library(), proposed, StoredConfig{}).has_value());
  auto second = call(confirm(to_json(module_settings())));
  ASSERT_TRUE(second.has_value());
  // The minute may turn between the two calls.
  const std::string again = (*second)["backup"].get<std::string>();
  // Within the same minute the second proposal is the first one with "-2" added. If the minute has
  // turned, the new name is free as it is and ends in the two-digit minute, never in "-2".
  EXPECT_TRUE(again == proposed + "-2" || !again.ends_with("-2")) << again;
  ASSERT_TRUE(config_store::save(library(), again, StoredConfig{}).has_value());
  CommandReply flashed;
  {
    FakeBootloader bootloader(pty, {});
    flashed = call({{"confirmed", true}});
  }
  ASSERT_TRUE(flashed.has_value()) << flashed.error().dump();
  const std::string used = (*flashed)["backup"].get<std::string>();
  // The suffix goes onto the name from the summary, so if that already ended in "-2", the backup
  // is stored with "-2-2". The reply gives the name that was used.
  EXPECT_EQ(used, again + "-2");
  EXPECT_EQ(config_store::load(library(), proposed), StoredConfig{}) << "left as it was";
  // The two placeholders were default configurations, so the module's settings can only come from
  // the backup itself.
  EXPECT_EQ(config_store::load(library(), used), module_settings());
}

TEST_F(ConfirmedFlashTest, WithoutABackupNothingIsStored) {
  connect();
  choose_file(file_of(image(2)));
  auto summary = call(confirm(nullptr));
  ASSERT_TRUE(summary.has_value());
  // Null stands for no backup in the request, in the summary and in the final reply, so the key is
  // present each time.
  EXPECT_EQ((*summary)["backup"], Json(nullptr));
  CommandReply flashed;
  {
    FakeBootloader bootloader(pty, {});
    flashed = call({{"confirmed", true}});
  }
  EXPECT_EQ(flashed, CommandReply(Json{{"flashed", true}, {"backup", nullptr}}));
  // Without a backup, the library directory itself is not created either.
  EXPECT_FALSE(std::filesystem::exists(library()));
}

// A flash that fails once the bootloader has answered leaves the module there: its file is
// kept, and flashing it again needs neither a connection nor a second backup.
TEST_F(ConfirmedFlashTest, AFlashThatFailsInItsRecordsKeepsItsFileForFlashingAgain) {
  const auto records = image(3);
  struct Case {
    std::string what;
    FakeBootloader::Script script;
    std::string code;
  };
  std::vector<Case> cases;
  cases.push_back({"refused", {}, "flash_bad_response"});
  cases.back().script.record = [](std::size_t n) -> std::optional<std::uint8_t> {
    return n == 2 ? 0x15 : 0xE0;
  };
  cases.push_back({"silent", {}, "flash_timeout"});
  cases.back().script.record = [](std::size_t n) -> std::optional<std::uint8_t> {
    if (n == 3) return std::nullopt;
    return 0xE0;
  };
  cases.push_back({"cancelled", {}, "flash_cancelled"});
  cases.back().script.after_record = [this](std::size_t n) {
    if (n == 1) cancel.requested.store(true);
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    connect();
    choose_file(file_of(records));
    auto summary = call(confirm(to_json(module_settings())));
    ASSERT_TRUE(summary.has_value()) << summary.error().dump();
    const Json backup = (*summary)["backup"];
    CommandReply failed;
    {
      FakeBootloader bootloader(pty, std::move(c.script));
      failed = call({{"confirmed", true}});
    }
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error()["code"], c.code);
    EXPECT_EQ(failed.error()["values"]["backup"], backup);
    EXPECT_EQ(connected_port(), std::nullopt);
    EXPECT_EQ(call(Json::object(), "unfinished_flash"),
              CommandReply(Json{{"file",
                                 {{"name", "firmware.hex"},
                                  {"size", std::filesystem::file_size(dir / "firmware.hex")},
                                  {"records", 3}}},
                                {"port", pty.device()},
                                {"backup", backup}}));
    const auto stored = library_names();

    // Again, to the port the module waits on, while no connection is held.
    std::string received;
    CommandReply flashed;
    {
      FakeBootloader bootloader(pty, {});
      flashed = call({{"confirmed", true}});
      // The last restart may still be on its way through the pty.
      const auto deadline = std::chrono::steady_clock::now() + 2s;
      while (!bootloader.received().ends_with(packet(records.back()) + "X\r") &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
      }
      received = bootloader.received();
    }
    ASSERT_TRUE(flashed.has_value()) << flashed.error().dump();
    EXPECT_EQ(*flashed, (Json{{"flashed", true}, {"backup", backup}}))
        << "the backup from before the failed attempt is still the one to restore";
    EXPECT_EQ(library_names(), stored) << "no second backup";
    std::string expected = "X\r\xEA";
    for (const auto& r : records) expected += packet(r);
    EXPECT_EQ(received, expected + "X\r");
    EXPECT_EQ(call(Json::object(), "unfinished_flash"), CommandReply(Json(nullptr)));
    auto third = call({{"confirmed", true}});
    ASSERT_FALSE(third.has_value()) << "a finished flash keeps nothing";
    EXPECT_EQ(third.error()["code"], "flash_nothing_chosen");
    for (const auto& name : library_names()) (void)config_store::remove(library(), name);
  }
}

// Before the bootloader has answered the module is not known to wait in it: the file goes,
// and a new flash starts from a new connection. The backup stored for the attempt is named.
TEST_F(ConfirmedFlashTest, AFlashCancelledBeforeTheBootloaderAnsweredKeepsNothing) {
  connect();
  choose_file(file_of(image(2)));
  auto summary = call(confirm(to_json(module_settings())));
  ASSERT_TRUE(summary.has_value());
  FakeBootloader::Script silent;
  silent.probe = [](std::size_t) -> std::optional<std::uint8_t> { return std::nullopt; };
  silent.after_probe = [this](std::size_t p) {
    if (p == 2) cancel.requested.store(true);
  };
  CommandReply failed;
  {
    FakeBootloader bootloader(pty, std::move(silent));
    failed = call({{"confirmed", true}});
  }
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error()["code"], "flash_cancelled");
  EXPECT_EQ(failed.error()["values"]["backup"], (*summary)["backup"]);
  EXPECT_EQ(library_names(), std::vector{(*summary)["backup"].get<std::string>()});
  EXPECT_EQ(call(Json::object(), "unfinished_flash"), CommandReply(Json(nullptr)));
  auto again = call({{"confirmed", true}});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error()["code"], "flash_nothing_chosen");
}

}  // namespace
}  // namespace orlan
