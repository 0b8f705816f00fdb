#include "core/configs/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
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

// The hidden name of a temporary file next to `file_name`:
// ".FILE_NAME.tmp-XXXXXX". A long file name is cut (at a character, before
// its extension, without blanks at the cut) to stay within the file
// system's name limit, so that a temporary name of a configuration still
// reads ".NAME.json.tmp-XXXXXX" with a valid NAME.
std::string temp_name(std::string_view file_name) {
  constexpr std::size_t kLongest = 200;
  std::string base(file_name);
  if (base.size() > kLongest) {
    const auto dot = file_name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos || file_name.size() - dot > 16
                                           ? std::string_view()
                                           : file_name.substr(dot);
    std::size_t cut = kLongest - extension.size();
    // Back to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(file_name[cut]) & 0xC0) == 0x80) --cut;
    while (cut > 0 && file_name[cut - 1] == ' ') --cut;
    base = std::string(file_name.substr(0, cut)) + std::string(extension);
  }
  return "." + base + std::string(kTempMarker) + random_suffix();
}

// A new hidden file next to the target, with a name of its own. Its name
// neither ends in ".json" nor is it a valid configuration name, so listings
// never show it.
std::expected<TempFile, std::error_code> create_temp(const std::filesystem::path& dir,
                                                     std::string_view file_name, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temp = dir / temp_name(file_name);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile(UniqueFd(fd), std::move(temp));
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// A file without a name in `dir`: the kernel drops it with its last
// descriptor, so a crash at any moment before it is linked leaves nothing.
// Nothing (no error) where the file system has no such files.
std::expected<std::optional<UniqueFd>, std::error_code> open_unnamed(
    const std::filesystem::path& dir, mode_t mode) {
  UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd) return std::optional(std::move(fd));
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
  return std::unexpected(last_error());
}

// Gives the unnamed file `fd` the name `target`, failing with EEXIST when
// the name is taken. Through /proc, which any process may; where /proc is
// missing, AT_EMPTY_PATH, which needs a privilege. Nothing (no error) when
// neither can link it.
std::optional<std::error_code> link_unnamed(int fd, const std::filesystem::path& target) {
  const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return std::error_code();
  }
  // The target's folder holds the unnamed file, so ENOENT is /proc missing.
  if (errno != ENOENT) return last_error();
  if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) return std::error_code();
  if (errno == ENOENT || errno == EPERM) return std::nullopt;
  return last_error();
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

enum class Placing { Replace, CreateNew };

// Writes `bytes` into a fresh file in `dir` and flushes it, with the mode
// bits of `keep_mode` when given.
std::expected<void, std::error_code> fill(int fd, std::string_view bytes,
                                          std::optional<mode_t> keep_mode) {
  if (keep_mode && ::fchmod(fd, *keep_mode) != 0) return std::unexpected(last_error());
  if (auto written = write_all(fd, bytes); !written) return written;
  if (::fsync(fd) != 0) return std::unexpected(last_error());
  return {};
}

// The way of unnamed files; nothing when the file system cannot take it,
// and the caller goes the named way instead.
std::optional<std::expected<void, std::error_code>> place_unnamed(
    const std::filesystem::path& dir, const std::filesystem::path& path, std::string_view file_name,
    std::string_view bytes, std::optional<mode_t> keep_mode, Placing placing) {
  using Outcome = std::expected<void, std::error_code>;
  auto opened = open_unnamed(dir, 0666);
  if (!opened) return Outcome(std::unexpected(opened.error()));
  if (!*opened) return std::nullopt;
  const int fd = (*opened)->get();
  if (auto filled = fill(fd, bytes, keep_mode); !filled) return filled;

  if (placing == Placing::CreateNew) {
    // Linking refuses a taken name: the check and the creation are one step.
    auto linked = link_unnamed(fd, path);
    if (!linked) return std::nullopt;
    if (*linked) return Outcome(std::unexpected(*linked));
    return Outcome();
  }
  // A rename needs a name to move: the file gets one only now, after its
  // content is on disk, and gives it up at once, so only a crash in these
  // two calls can leave it behind (the next store access clears it).
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path temp = dir / temp_name(file_name);
    auto linked = link_unnamed(fd, temp);
    if (!linked) return std::nullopt;
    if (*linked == std::errc::file_exists) continue;
    if (*linked) return Outcome(std::unexpected(*linked));
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const std::error_code failed = last_error();
      ::unlink(temp.c_str());
      return Outcome(std::unexpected(failed));
    }
    return Outcome();
  }
  return Outcome(std::unexpected(std::make_error_code(std::errc::file_exists)));
}

// The way of named temporary files, for file systems without unnamed ones.
std::expected<void, std::error_code> place_named(const std::filesystem::path& dir,
                                                 const std::filesystem::path& path,
                                                 std::string_view file_name, std::string_view bytes,
                                                 std::optional<mode_t> keep_mode, Placing placing) {
  auto temp = create_temp(dir, file_name, 0666);
  if (!temp) return std::unexpected(temp.error());
  if (auto filled = fill(temp->fd(), bytes, keep_mode); !filled) return filled;
  if (auto closed = temp->close(); !closed) return closed;
  if (placing == Placing::Replace) {
    if (::rename(temp->path().c_str(), path.c_str()) != 0) return std::unexpected(last_error());
    temp->keep();
    return {};
  }
  // The check that the name is free and the taking of it are one step of
  // the file system, so two creators of one name can never both succeed.
  if (::renameat2(AT_FDCWD, temp->path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp->keep();
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  // A file system without that rename: a hard link refuses a taken name
  // just as well; the temporary name goes with the TempFile.
  if (::link(temp->path().c_str(), path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> place(const std::filesystem::path& path,
                                           std::string_view bytes, Placing placing,
                                           TempFiles temp_files) {
  const std::string file_name = path.filename().string();
  if (file_name.empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";

  // An existing file keeps its permissions; a new one gets the usual ones.
  std::optional<mode_t> keep_mode;
  struct stat existing {};
  if (placing == Placing::Replace && ::stat(path.c_str(), &existing) == 0 &&
      S_ISREG(existing.st_mode)) {
    keep_mode = existing.st_mode & 07777;
  }
  std::optional<std::expected<void, std::error_code>> placed;
  if (temp_files == TempFiles::Unnamed) {
    placed = place_unnamed(dir, path, file_name, bytes, keep_mode, placing);
  }
  if (!placed) placed = place_named(dir, path, file_name, bytes, keep_mode, placing);
  if (!*placed) return *placed;
  sync_directory(dir);
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view bytes,
                                                           TempFiles temp_files) {
  return place(path, bytes, Placing::Replace, temp_files);
}

std::expected<void, std::error_code> create_file_atomically(const std::filesystem::path& path,
                                                            std::string_view bytes,
                                                            TempFiles temp_files) {
  return place(path, bytes, Placing::CreateNew, temp_files);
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
