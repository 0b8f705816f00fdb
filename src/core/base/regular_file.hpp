#pragma once
// Reading files whose path comes from outside (a folder listing, a file
// dialog, a command line) without ever blocking on what is not a plain file:
// the open does not wait (a named pipe without a writer would hold it for
// ever), and only regular files are read (a pipe, a socket or a device such
// as /dev/zero could block or never end), and never more than the caller's
// limit (a huge file would otherwise be taken into memory whole). A
// directory fails with EISDIR, anything else that is not a regular file with
// `not_a_regular_file(kind)`, a file over the limit with `file_too_large()`.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/unique_fd.hpp"

namespace orlan {

// What a path names when it is not a regular file.
enum class FileKind { Directory, Fifo, Socket, CharDevice, BlockDevice, Other };

FileKind file_kind(mode_t mode);  // for a mode that is not S_ISREG
// "directory", "fifo", "socket", "character_device", "block_device", "other":
// the value "kind" of the error records.
std::string_view kind_word(FileKind kind);

// "not a regular file": the error of a path that names a pipe, socket or
// device; the kind can be asked back with `not_regular_kind`.
std::error_code not_a_regular_file(FileKind kind = FileKind::Other);
std::optional<FileKind> not_regular_kind(const std::error_code& ec);

// "file too large": a file over the limit its reader set.
std::error_code file_too_large();
bool is_file_too_large(const std::error_code& ec);

// Opens `name` below the directory `dir_fd` (or AT_FDCWD) for reading. The
// descriptor is back in blocking mode, which for a regular file changes
// nothing but keeps later reads plain.
std::expected<UniqueFd, std::error_code> open_regular_file_at(int dir_fd, const char* name);
std::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path);

// The whole content of a regular file of at most `limit` bytes. A larger
// file is refused before anything is read (from its size), and so is one
// that grows past the limit while it is read.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit);

// Where a write to a path the user named lands, found as a text editor does
// when it saves: symbolic links are followed to the file they name (which
// may not exist yet), so that the link stays a link. `existing` is the
// target's status when there is one; it is always a regular file: a
// directory, pipe, socket or device is refused with not_a_regular_file(kind)
// and left as it is.
struct WriteTarget {
  std::filesystem::path path;
  std::optional<struct stat> existing;
};
std::expected<WriteTarget, std::error_code> resolve_write_target(const std::filesystem::path& path);

// Whether replacing `existing` with a new file (a rename over it) would change
// what it is beyond its content: another name shares it (a hard link, which
// would keep the old content), or it belongs to another user or group (the
// new file would be the writer's).
bool replacing_changes_identity(const struct stat& existing);

// Writes `bytes` into the regular file at `path` itself: truncated, written
// and flushed to disk, so that its owner, group, mode and other names stay.
// Not atomic: a failure or a crash can leave it partly written. The open
// neither follows a link nor waits, and what turns out not to be a regular
// file is left untouched (not_a_regular_file).
std::expected<void, std::error_code> overwrite_regular_file(const std::filesystem::path& path,
                                                            std::string_view bytes);

// The limits of the files the user names, each well above what a real one
// holds and far below what would strain the memory.
inline constexpr std::size_t kConfigFileLimit = std::size_t{1} << 20;  // a few KiB in practice
// A legacy file is exactly 985 bytes; up to this size its reader still says
// how many it has.
inline constexpr std::size_t kLegacyFileLimit = 4096;
// HEX text takes a little over twice the bytes of the firmware it carries, so
// a few megabytes of firmware fit with room to spare.
inline constexpr std::size_t kHexFileLimit = std::size_t{16} << 20;

}  // namespace orlan
