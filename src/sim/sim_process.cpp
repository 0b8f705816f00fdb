/*
 * Spawns a child with its stdout on a pipe, takes the first line it prints as the device path, and
 * later ends and reaps it. start() builds the object as soon as the spawn succeeds, so a child
 * that prints no path is ended by the same stop() as in normal use. read_line() keeps bytes beyond
 * the returned line for the next call. stop() gives up the pid first, so a later stop, move
 * assignment or destructor finds nothing to end.
 */
#include "sim/sim_process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace orlan::sim {

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Follows the shell's convention: exit code 3 gives 3, death by SIGTERM (15) gives 143.
int status_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for `pid` up to `timeout`; the wait status, or nothing if it still runs.
std::optional<int> wait_for(pid_t pid, milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    // A failed wait counts as ended with status -1, not as still running, so stop() does not go on
    // to SIGKILL.
    if (r < 0 && errno != EINTR) return -1;
    if (SteadyClock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(2));
  }
}

}  // namespace

std::expected<SimProcess, std::string> SimProcess::start(const std::string& binary,
                                                         const std::vector<std::string>& args,
                                                         milliseconds timeout) {
  std::array<int, 2> pipe_fds{};
  if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
    return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  // The strings are complete before pointers into them are taken, since growing the vector could
  // move them. They must outlive the spawn call.
  std::vector<std::string> argv_store{binary};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  ::posix_spawnattr_init(&attr);
  // The child would otherwise inherit the caller's blocked signals, and a blocked SIGTERM would
  // leave stop() waiting out its timeout.
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, binary.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(fmt::format("spawn {}: {}", binary, std::strerror(rc)));
  // While the parent holds a write end, the pipe never reports end of file, and a child that dies
  // early would cost read_line() the full timeout.
  write_end.reset();

  SimProcess proc(pid, std::move(read_end));
  auto device = proc.read_line(timeout);
  if (!device || device->empty()) {
    auto ended = proc.stop(milliseconds(500));
    return std::unexpected(fmt::format("{} printed no device (exit status {})", binary,
                                       ended ? fmt::format("{}", *ended) : ended.error()));
  }
  proc.device_ = std::move(*device);
  return proc;
}

SimProcess::SimProcess(SimProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_(std::move(other.stdout_)),
      buffered_(std::move(other.buffered_)),
      device_(std::move(other.device_)) {}

SimProcess& SimProcess::operator=(SimProcess&& other) noexcept {
  if (this != &other) {
    (void)stop();
    pid_ = std::exchange(other.pid_, -1);
    stdout_ = std::move(other.stdout_);
    buffered_ = std::move(other.buffered_);
    device_ = std::move(other.device_);
  }
  return *this;
}

SimProcess::~SimProcess() { (void)stop(); }

std::optional<std::string> SimProcess::read_line(milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (true) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    // Rounded up, so 0.4 ms left still polls for 1 ms instead of giving up early. An interrupted
    // or expired poll comes back here to be judged by the deadline.
    const auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0 || !stdout_) return std::nullopt;
    pollfd p{stdout_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::array<char, 512> buf;
    const ssize_t n = ::read(stdout_.get(), buf.data(), buf.size());
    if (n <= 0) return std::nullopt;
    buffered_.append(buf.data(), static_cast<std::size_t>(n));
  }
}

std::expected<int, std::string> SimProcess::stop(milliseconds timeout) {
  if (pid_ <= 0) return std::unexpected(std::string("not running"));
  // Cleared before the wait, so even a failed stop is not repeated on a pid the system may have
  // reused.
  const pid_t pid = std::exchange(pid_, -1);
  ::kill(pid, SIGTERM);
  auto status = wait_for(pid, timeout);
  if (!status) {
    ::kill(pid, SIGKILL);
    status = wait_for(pid, std::chrono::seconds(5));
    if (!status) return std::unexpected(fmt::format("process {} does not end", pid));
  }
  return status_code(*status);
}

}  // namespace orlan::sim
