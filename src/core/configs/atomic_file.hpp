#pragma once
// Whole-file reads and writes for the configuration files.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orlan {

// Replaces `path` with `bytes` so that no reader, and no crash, ever sees a
// partly written file: the bytes go to a fresh hidden file in the same
// directory (".NAME.tmp-XXXXXX"), which is flushed to disk and renamed over
// the target; then the directory is flushed. Once the rename is done the
// call succeeds, whatever the directory flush says. On failure the temporary
// file is removed and the target is untouched (a crash can leave it behind:
// see is_temp_file_name). An existing target keeps its
// permission bits; a new one gets 0666 less the umask.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view bytes);

// Creates `path` with `bytes`, written and flushed as above, only when no
// entry of that name exists; the check and the creation are one step, so of
// two creators of one name exactly one succeeds. A taken name fails with
// std::errc::file_exists and changes nothing.
std::expected<void, std::error_code> create_file_atomically(const std::filesystem::path& path,
                                                            std::string_view bytes);

// Whether `name` (a file name without directory) has the form of the
// temporary files above, so that leftovers of a crashed write can be found.
bool is_temp_file_name(std::string_view name);

// Reads everything left in `fd` into `out`, replacing what it held (its
// capacity is kept, so one buffer can serve many files).
std::expected<void, std::error_code> read_all(int fd, std::string& out);

// Reads a whole file.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace orlan
