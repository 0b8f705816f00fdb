#pragma once
// Whole-file reads and writes for the configuration files.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orlan {

// How the writes below stage their bytes. Unnamed: a file without a name in
// the target's directory (O_TMPFILE), which no crash can leave behind; a
// file system without such files gets Named, which tests also choose to
// reach that way: a hidden file ".NAME.tmp-XXXXXX" that a crash leaves
// behind (see is_temp_file_name).
enum class TempFiles { Unnamed, Named };

// Replaces `path` with `bytes` so that no reader, and no crash, ever sees a
// partly written file: the bytes go to a fresh file in the same directory,
// which is flushed to disk and renamed over the target (an unnamed one gets
// a hidden name only for that rename); then the directory is flushed. Once
// the rename is done the call succeeds, whatever the directory flush says.
// On failure the temporary file is removed and the target is untouched. An
// existing target keeps its permission bits; a new one gets 0666 less the
// umask.
std::expected<void, std::error_code> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes,
    TempFiles temp_files = TempFiles::Unnamed);

// Creates `path` with `bytes`, written and flushed as above, only when no
// entry of that name exists; the check and the creation are one step, so of
// two creators of one name exactly one succeeds. A taken name fails with
// std::errc::file_exists and changes nothing.
std::expected<void, std::error_code> create_file_atomically(
    const std::filesystem::path& path, std::string_view bytes,
    TempFiles temp_files = TempFiles::Unnamed);

// Whether `name` (a file name without directory) has the form of the named
// temporary files above, ".FILE_NAME.tmp-XXXXXX" with six letters or digits,
// so that leftovers of a crashed write can be found. Whether FILE_NAME is
// one of the folder's own is the caller's question.
bool is_temp_file_name(std::string_view name);

// Reads everything left in `fd` into `out`, replacing what it held (its
// capacity is kept, so one buffer can serve many files).
std::expected<void, std::error_code> read_all(int fd, std::string& out);

// Reads a whole file.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace orlan
