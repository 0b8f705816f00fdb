#pragma once
// Runs a program with its stdout and stderr captured, for the tests of what
// only a whole process shows: exit status and signals. The output is
// collected by a thread of its own, so the test can look at it while the
// child runs. One owner; not thread-safe apart from the output readers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/unique_fd.hpp"

extern char** environ;

namespace orlan::cli::test {

struct ChildOptions {
  // Opened as the child's stdin (read and write, not as its terminal).
  std::string stdin_path = {};
  // The child's stderr starts full and nobody reads it until read_err().
  bool stderr_full = false;
};

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {})
      : err_stalled_(options.stderr_full) {
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    UniqueFd out_read(out[0]), out_write(out[1]), err_read(err[0]), err_write(err[1]);
    if (options.stderr_full) filler_left_ = fill(err_write.get());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!options.stdin_path.empty()) {
      ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_path.c_str(),
                                         O_RDWR | O_NOCTTY, 0);
    }
    ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("spawn " + argv[0]);
    out_write.reset();
    err_write.reset();
    reader_ = std::thread(
        [this, o = std::move(out_read), e = std::move(err_read)] { collect(o.get(), e.get()); });
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
    if (reader_.joinable()) reader_.join();
  }

  void signal(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }

  // Starts reading a stderr made full by ChildOptions::stderr_full; what
  // the test put there to fill it is not part of err().
  void read_err() { err_stalled_.store(false); }

  // Waits for the end; the exit status, or 128 + the signal that ended it.
  // A child still running after `limit` is killed, which gives 128 + 9.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    err_stalled_.store(false);  // or the reader would wait for it for ever
    if (reader_.joinable()) reader_.join();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

  std::string out() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  // Writes into the pipe until it takes no more; gives how much it took.
  static std::size_t fill(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    std::size_t filled = 0;
    for (std::size_t size : {block.size(), std::size_t{1}}) {  // the last bit of room bytewise
      for (ssize_t n; (n = ::write(fd, block.data(), size)) > 0;) {
        filled += static_cast<std::size_t>(n);
      }
    }
    ::fcntl(fd, F_SETFL, flags);  // the child's writes must wait, not fail
    return filled;
  }

  void collect(int out_fd, int err_fd) {
    std::array<int, 2> open_fds{out_fd, err_fd};
    while (open_fds[0] >= 0 || open_fds[1] >= 0) {
      // A stalled stderr is left out of the poll, which then looks again
      // now and then for read_err().
      const bool stalled = err_stalled_.load();
      std::array<pollfd, 2> fds{pollfd{open_fds[0], POLLIN, 0},
                                pollfd{stalled ? -1 : open_fds[1], POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), stalled ? 20 : -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          open_fds[i] = -1;
          continue;
        }
        std::string_view got(buf, static_cast<std::size_t>(n));
        if (i == 1) {
          const std::size_t skip = std::min(filler_left_, got.size());
          got.remove_prefix(skip);
          filler_left_ -= skip;
        }
        std::lock_guard lock(mutex_);
        (i == 0 ? out_ : err_).append(got);
      }
    }
  }

  pid_t pid_ = -1;
  std::atomic<bool> err_stalled_;
  std::size_t filler_left_ = 0;  // of the bytes that filled stderr; the reader's
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
};

}  // namespace orlan::cli::test
