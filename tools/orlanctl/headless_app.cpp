/*
 * Hands out event subscriptions as movable handles and delivers each event to the listeners behind
 * them. subscribe() files the listener under a fresh, rising id, and the handle's reset() or
 * destructor erases that entry. The handle keeps a plain pointer to the app, so the app must
 * outlive it.
 */
#include "orlanctl/headless_app.hpp"

#include <utility>

namespace orlan::cli {

HeadlessApp::Subscription::Subscription(Subscription&& other) noexcept
    : app_(std::exchange(other.app_, nullptr)), id_(other.id_) {}

HeadlessApp::Subscription& HeadlessApp::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    app_ = std::exchange(other.app_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

HeadlessApp::Subscription::~Subscription() { reset(); }

void HeadlessApp::Subscription::reset() {
  // Clearing app_ before the call makes a repeated reset(), or destroying a moved-from handle, do
  // nothing.
  if (auto* app = std::exchange(app_, nullptr)) app->unsubscribe(id_);
}

HeadlessApp::Subscription HeadlessApp::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  const auto id = next_id_++;
  listeners_.emplace(id, std::move(listener));
  return Subscription(this, id);
}

void HeadlessApp::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void HeadlessApp::emit(std::string_view event, json::Json payload) {
  std::lock_guard lock(mutex_);
  for (auto& [id, listener] : listeners_) listener(event, payload);
}

std::expected<std::filesystem::path, std::string> HeadlessApp::app_config_dir() const {
  return default_app_config_dir();
}

Task<std::optional<std::filesystem::path>> HeadlessApp::pick_file_to_open(FileFilter) {
  co_return file_answer_;
}

Task<std::optional<std::filesystem::path>> HeadlessApp::pick_file_to_save(FileFilter, std::string) {
  co_return file_answer_;
}

}  // namespace orlan::cli
