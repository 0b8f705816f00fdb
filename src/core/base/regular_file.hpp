#pragma once
// Reading files whose path comes from outside (a folder listing, a file
// dialog) without ever blocking on what is not a plain file: the open does
// not wait (a named pipe without a writer would hold it for ever), and only
// regular files are read (a pipe, a socket or a device such as /dev/zero
// could block or never end). A directory fails with EISDIR, anything else
// that is not a regular file with `not_a_regular_file()`.
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/unique_fd.hpp"

namespace orlan {

// "not a regular file": the error of a path that names a pipe, socket or
// device.
std::error_code not_a_regular_file();

// Opens `name` below the directory `dir_fd` (or AT_FDCWD) for reading. The
// descriptor is back in blocking mode, which for a regular file changes
// nothing but keeps later reads plain.
std::expected<UniqueFd, std::error_code> open_regular_file_at(int dir_fd, const char* name);
std::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path);

// The whole content of a regular file.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path);

}  // namespace orlan
