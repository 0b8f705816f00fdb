#pragma once
// The simulated module of `--demo`: an emulated module on a pseudo-terminal,
// run on a thread of its own for as long as the object lives.
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "core/base/unique_fd.hpp"

namespace orlan::shell {

class DemoModule {
 public:
  static std::expected<std::unique_ptr<DemoModule>, std::string> start();

 private:
  struct Token {
    explicit Token() = default;
  };

 public:
  explicit DemoModule(Token) {}
  ~DemoModule();
  DemoModule(const DemoModule&) = delete;
  DemoModule& operator=(const DemoModule&) = delete;

  // The device to connect to.
  const std::string& device() const { return device_; }

 private:
  std::string device_;
  UniqueFd stop_;  // an eventfd; readable means "stop"
  std::thread thread_;
};

}  // namespace orlan::shell
