/*
 * Opens, reads and overwrites files while refusing what is not a regular file, and finds the file
 * that a path with links leads to. Failures travel as std::error_code: system errors keep errno,
 * while the refusals made here use a private category that also carries the kind of file. Type
 * checks are made on the open descriptor, so they hold for the file in use even if its name is
 * given to another one meanwhile.
 */
#include "core/base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orlan {
namespace {

// Must run straight after the failed call, before another one changes errno.
std::error_code last_error() { return {errno, std::system_category()}; }

// Values of the category: one per kind of file that is not regular, and one
// for a file over its limit.
constexpr int kTooLarge = 100;

class FileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "orlan.file"; }
  std::string message(int value) const override {
    return value == kTooLarge ? "file too large" : "not a regular file";
  }
};

// Error categories are compared by address, so there must be exactly one instance for equal codes
// to match.
const FileCategory& file_category() {
  static const FileCategory category;
  return category;
}

}  // namespace

FileKind file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  if (S_ISCHR(mode)) return FileKind::CharDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  return FileKind::Other;
}

std::string_view kind_word(FileKind kind) {
  switch (kind) {
    case FileKind::Directory: return "directory";
    case FileKind::Fifo: return "fifo";
    case FileKind::Socket: return "socket";
    case FileKind::CharDevice: return "character_device";
    case FileKind::BlockDevice: return "block_device";
    case FileKind::Other: return "other";
  }
  return "other";
}

std::error_code not_a_regular_file(FileKind kind) {
  // An error_code of value 0 means success, so the kind is shifted by one: Directory, 0 in the
  // enum, travels as 1 and not_regular_kind takes the one off again.
  return {static_cast<int>(kind) + 1, file_category()};
}

std::optional<FileKind> not_regular_kind(const std::error_code& ec) {
  if (ec.category() != file_category() || ec.value() == kTooLarge) return std::nullopt;
  return static_cast<FileKind>(ec.value() - 1);
}

std::error_code file_too_large() { return {kTooLarge, file_category()}; }

bool is_file_too_large(const std::error_code& ec) { return ec == file_too_large(); }

std::expected<UniqueFd, std::error_code> open_regular_file_at(int dir_fd, const char* name) {
  UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd) {
    // Saved first, because the fstatat below may overwrite errno.
    const std::error_code failed = last_error();
    // A socket cannot be opened at all (ENXIO); it is told as what it is.
    if (failed.value() == ENXIO && ::fstatat(dir_fd, name, &st, 0) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
      return std::unexpected(not_a_regular_file(file_kind(st.st_mode)));
    }
    return std::unexpected(failed);
  }
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(EISDIR, std::system_category()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_a_regular_file(file_kind(st.st_mode)));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(last_error());
  }
  return fd;
}

std::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path) {
  return open_regular_file_at(AT_FDCWD, path.c_str());
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
  auto fd = open_regular_file(path);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(last_error());
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(file_too_large());

  // One byte more than the limit tells a file that grew past it.
  std::string content;
  std::size_t used = 0;
  for (;;) {
    // The loop goes on only while used <= limit, so room is at least 1 and a read of 0 bytes can
    // only mean the end. With a limit of 10, a file of 10 bytes leaves room for 1 more and ends
    // there, while an 11th byte makes used 11 and is refused.
    const std::size_t room = std::min<std::size_t>(16384, limit + 1 - used);
    ssize_t n = 0;
    content.resize_and_overwrite(used + room, [&](char* data, std::size_t) {
      n = ::read(fd->get(), data + used, room);
      // After a failed read the string shrinks back to the bytes already held, so a retry after
      // EINTR continues at the same place.
      return used + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) return content;
    used = content.size();
    if (used > limit) return std::unexpected(file_too_large());
  }
}

std::expected<WriteTarget, std::error_code> resolve_write_target(
    const std::filesystem::path& path) {
  // As many links as the kernel follows before it gives ELOOP.
  constexpr int kMaxLinks = 40;
  std::filesystem::path target = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      // A missing target is a result, not a failure. ENOENT also stands for a missing parent
      // directory, which then shows up only when the caller writes.
      if (errno == ENOENT) return WriteTarget{std::move(target), std::nullopt};
      return std::unexpected(last_error());
    }
    if (S_ISREG(st.st_mode)) return WriteTarget{std::move(target), st};
    if (!S_ISLNK(st.st_mode)) return std::unexpected(not_a_regular_file(file_kind(st.st_mode)));
    // Tested after the check for a regular file, so a chain of exactly 40 links still resolves and
    // the 41st fails.
    if (links == kMaxLinks) return std::unexpected(std::error_code(ELOOP, std::system_category()));

    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      // readlink cuts a long target without telling, so only a count below the buffer size proves
      // it whole. A target of 5 bytes with st_size 5 fills the buffer, which doubles to 10 and is
      // read once more.
      const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
      if (n < 0) return std::unexpected(last_error());
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);  // changed meanwhile: read again
    }
    const std::filesystem::path next(link);
    // A relative target counts from the directory of the link, not from the working directory:
    // /a/link holding "b" leads to /a/b.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

bool replacing_changes_identity(const struct stat& existing) {
  return existing.st_nlink > 1 || existing.st_uid != ::geteuid() || existing.st_gid != ::getegid();
}

std::expected<void, std::error_code> overwrite_regular_file(const std::filesystem::path& path,
                                                            std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_a_regular_file(file_kind(st.st_mode)));
  // Truncated only now, not by O_TRUNC in the open, so that the type check comes before any
  // change.
  if (::ftruncate(fd.get(), 0) != 0) return std::unexpected(last_error());
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  // EINTR is let pass here because fsync has already reported the bytes as flushed.
  if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

}  // namespace orlan
