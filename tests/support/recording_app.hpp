#pragma once
// A headless AppHandle for tests: records every emitted event in order and
// answers the rest from fields the test sets beforehand.
//
// emit and the readers (events, names, clear) may be called from any thread
// at the same time; set the public fields before the code under test runs.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/base/strict_json.hpp"

namespace orlan::test {

struct RecordedEvent {
  std::string name;
  json::Json payload;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

// GoogleTest prints events as name + compact JSON.
inline void PrintTo(const RecordedEvent& event, std::ostream* out) {
  *out << event.name << ' ' << json::to_text(event.payload);
}

class RecordingApp : public AppHandle {
 public:
  // Answers of app_config_dir (an error when unset) and of the dialogs
  // (nothing = the user cancelled).
  std::optional<std::filesystem::path> config_dir;
  std::optional<std::filesystem::path> file_to_open;
  std::optional<std::filesystem::path> file_to_save;

  void emit(std::string_view event, json::Json payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::move(payload)});
  }

  std::expected<std::filesystem::path, std::string> app_config_dir() const override {
    if (config_dir) return *config_dir;
    return std::unexpected("no configuration directory in this test");
  }

  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter filter) override {
    {
      std::lock_guard lock(mutex_);
      open_dialogs_.push_back(std::move(filter));
    }
    co_return file_to_open;
  }

  // The filter of each open dialog asked for so far, in order.
  std::vector<FileFilter> open_dialogs() const {
    std::lock_guard lock(mutex_);
    return open_dialogs_;
  }

  Task<std::optional<std::filesystem::path>> pick_file_to_save(FileFilter, std::string) override {
    co_return file_to_save;
  }

  // A copy of everything emitted so far, in order.
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Just the event names, in order.
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.name);
    return out;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
  std::vector<FileFilter> open_dialogs_;
};

}  // namespace orlan::test
