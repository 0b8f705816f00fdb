#pragma once
// The application handle of the command-line tool: no window, no dialogs.
//
// emit() hands each event to every subscriber, in the order of the calls; it
// may be called from any thread, and one event is delivered completely before
// the next starts. Subscribing and unsubscribing may happen on any thread,
// but not from inside a listener (the listeners run under the same lock).
// The file dialogs answer with a path set beforehand (nothing: cancelled).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/base/app_handle.hpp"

namespace orlan::cli {

class HeadlessApp final : public AppHandle {
 public:
  using Listener = std::function<void(std::string_view event, const json::Json& payload)>;

  // Ends its listener's subscription when it goes.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void reset();

   private:
    friend class HeadlessApp;
    Subscription(HeadlessApp* app, std::uint64_t id) : app_(app), id_(id) {}
    HeadlessApp* app_ = nullptr;
    std::uint64_t id_ = 0;
  };

  explicit HeadlessApp(std::optional<std::filesystem::path> file_answer = std::nullopt)
      : file_answer_(std::move(file_answer)) {}

  [[nodiscard]] Subscription subscribe(Listener listener);

  void emit(std::string_view event, json::Json payload) override;
  std::expected<std::filesystem::path, std::string> app_config_dir() const override;
  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter filter) override;
  Task<std::optional<std::filesystem::path>> pick_file_to_save(FileFilter filter,
                                                               std::string default_name) override;

 private:
  void unsubscribe(std::uint64_t id);

  const std::optional<std::filesystem::path> file_answer_;
  std::mutex mutex_;
  std::map<std::uint64_t, Listener> listeners_;  // guarded by mutex_
  std::uint64_t next_id_ = 1;                    // guarded by mutex_
};

}  // namespace orlan::cli
