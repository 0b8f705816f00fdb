#include "core/configs/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "core/base/unique_fd.hpp"

namespace orlan {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Removes the temporary file unless the rename has taken it over.
class TempFile {
 public:
  TempFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  TempFile(TempFile&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    fd_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  std::expected<void, std::error_code> close() {
    if (::close(fd_.release()) != 0 && errno != EINTR) return std::unexpected(last_error());
    return {};
  }
  void keep() { path_.clear(); }

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
};

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kSuffixAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_suffix() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kSuffixAlphabet.size() - 1);
  std::string out(kSuffixLength, ' ');
  for (char& c : out) c = kSuffixAlphabet[pick(engine)];
  return out;
}

// A new hidden file next to the target. Its name neither ends in ".json"
// nor is it a valid configuration name, so listings never show it.
std::expected<TempFile, std::error_code> create_temp(const std::filesystem::path& dir,
                                                     std::string_view file_name, mode_t mode) {
  // Keep the temporary name within the file system's name limit.
  const std::string_view base = file_name.substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temp =
        dir / ("." + std::string(base) + std::string(kTempMarker) + random_suffix());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile(UniqueFd(fd), std::move(temp));
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Makes the rename itself durable, as far as the file system lets us. Its
// failure is not the caller's: the new content is already in place under
// its name, and reporting the save as failed would be untrue.
void sync_directory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) (void)::fsync(fd.get());
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view bytes) {
  const std::string file_name = path.filename().string();
  if (file_name.empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";

  // An existing file keeps its permissions; a new one gets the usual ones.
  struct stat existing {};
  const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

  auto temp = create_temp(dir, file_name, 0666);
  if (!temp) return std::unexpected(temp.error());
  if (replacing && ::fchmod(temp->fd(), existing.st_mode & 07777) != 0) {
    return std::unexpected(last_error());
  }
  if (auto written = write_all(temp->fd(), bytes); !written) return written;
  if (::fsync(temp->fd()) != 0) return std::unexpected(last_error());
  if (auto closed = temp->close(); !closed) return closed;
  if (::rename(temp->path().c_str(), path.c_str()) != 0) return std::unexpected(last_error());
  temp->keep();
  sync_directory(dir);
  return {};
}

std::expected<void, std::error_code> create_file_atomically(const std::filesystem::path& path,
                                                            std::string_view bytes) {
  const std::string file_name = path.filename().string();
  if (file_name.empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";

  auto temp = create_temp(dir, file_name, 0666);
  if (!temp) return std::unexpected(temp.error());
  if (auto written = write_all(temp->fd(), bytes); !written) return written;
  if (::fsync(temp->fd()) != 0) return std::unexpected(last_error());
  if (auto closed = temp->close(); !closed) return closed;
  // The check that the name is free and the taking of it are one step of
  // the file system, so two creators of one name can never both succeed.
  if (::renameat2(AT_FDCWD, temp->path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp->keep();
  } else {
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
    // A file system without that rename: a hard link refuses a taken name
    // just as well; the temporary name goes with the TempFile.
    if (::link(temp->path().c_str(), path.c_str()) != 0) return std::unexpected(last_error());
  }
  sync_directory(dir);
  return {};
}

bool is_temp_file_name(std::string_view name) {
  const std::size_t tail = kTempMarker.size() + kSuffixLength;
  if (name.size() < 2 + tail || name.front() != '.') return false;
  const std::string_view suffix = name.substr(name.size() - kSuffixLength);
  return name.substr(name.size() - tail, kTempMarker.size()) == kTempMarker &&
         suffix.find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

std::expected<void, std::error_code> read_all(int fd, std::string& out) {
  constexpr std::size_t kChunk = 16384;
  out.clear();
  for (;;) {
    const std::size_t used = out.size();
    ssize_t n = 0;
    // Reads straight into the string, without zero-filling or copying.
    out.resize_and_overwrite(used + kChunk, [&](char* data, std::size_t) {
      n = ::read(fd, data + used, kChunk);
      return used + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) return {};
  }
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(last_error());
  std::string out;
  if (auto read = read_all(fd.get(), out); !read) return std::unexpected(read.error());
  return out;
}

}  // namespace orlan
