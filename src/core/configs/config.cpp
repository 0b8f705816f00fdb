#include "core/configs/config.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <ctime>
#include <memory>

#include <unicode/uchar.h>

#include "core/configs/atomic_file.hpp"
#include "core/protocol/protocol.hpp"
#include "core/base/quoting.hpp"
#include "core/base/regular_file.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"

namespace orlan {
namespace {

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Letters, digits and their like in any script.
bool is_alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_isUAlphabetic(c)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
  }
}

bool is_allowed_in_name(UChar32 c) {
  return is_alphanumeric(c) || c == ' ' || c == '-' || c == '.' || c == '_';
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

ConfigError io_error(const std::filesystem::path& path, const std::error_code& ec) {
  return store_io_error(path, ec);
}

ConfigError write_error(const std::filesystem::path& path, const std::error_code& ec) {
  return store_write_error(path, ec);
}

// The longest configuration name, in bytes, the folder's file system takes
// with the ".json" after it.
std::size_t longest_name(const std::filesystem::path& dir) {
  constexpr std::size_t kExtension = 5;
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const auto name_max = limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
  return name_max > kExtension ? name_max - kExtension : 0;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

bool metadata_readable(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Nothing when `path`, the file of `name` in `dir`, names an entry (a
// symbolic link itself included); else not found, or, for a name longer
// than a file name can be, that with the limit: no such file can exist.
std::optional<ConfigError> missing_entry(const std::filesystem::path& dir,
                                         const std::filesystem::path& path,
                                         const std::string& name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return std::nullopt;
  const std::error_code ec = last_error();
  // Asked of the length too: a missing folder answers ENOENT first.
  const std::size_t limit = longest_name(dir);
  if (ec == std::errc::filename_too_long || name.size() > limit) {
    const std::error_code too_long = std::make_error_code(std::errc::filename_too_long);
    return config_error::NameTooLong{path_text(path), reason_text(too_long), name, limit};
  }
  return config_error::NotFound{name};
}

// Milliseconds since the Unix epoch of a file's modification, or nothing for
// a time before the epoch.
std::optional<std::uint64_t> milliseconds_since_epoch(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Calls `visit(dir_fd, file_name, stem)` for every entry of `dir` whose
// extension is exactly "json" and whose stem is valid UTF-8, in directory
// order, and `other(dir_fd, file_name)` for every other entry. A missing
// directory has no entries; a read error ends the scan like its end, keeping
// what was visited.
template <class Visit, class Other>
std::expected<void, ConfigError> for_each_entry(const std::filesystem::path& dir, Visit visit,
                                                Other other) {
  if (!metadata_readable(dir)) return {};
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) return std::unexpected(io_error(dir, last_error()));
  const int dir_fd = ::dirfd(handle.get());
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::filesystem::path file_name(entry->d_name);
    if (!std::string_view(entry->d_name).ends_with(".json") || file_name.extension() != ".json") {
      other(dir_fd, entry->d_name);
      continue;
    }
    std::string stem = file_name.stem().string();
    if (!is_valid_utf8(stem)) continue;
    visit(dir_fd, entry->d_name, std::move(stem));
  }
  return {};
}

template <class Visit>
std::expected<void, ConfigError> for_each_json_file(const std::filesystem::path& dir, Visit visit) {
  return for_each_entry(dir, std::move(visit), [](int, const char*) {});
}

// A save that crashed can leave its hidden temporary file behind: on a
// file system without unnamed temporary files, or in the instant the
// unnamed one has a name for its rename. Saves hold the folder's lock
// (flock on the folder itself) shared while they write, so whoever gets it
// exclusively knows that no save is under way and every temporary file is a
// leftover. Without it, one that is a minute old belongs to no save still
// under way (a save takes milliseconds), so it goes; younger ones may be in
// use and stay. Only the store's own names go, ".NAME.json.tmp-XXXXXX" with
// a NAME that saves take: another hidden file of that shape, such as a
// user's ".notes.tmp-abcdef", is not the store's.
constexpr auto kTempFileAge = std::chrono::minutes(1);

bool is_store_temp_name(std::string_view file_name) {
  if (!is_temp_file_name(file_name)) return false;
  constexpr std::size_t kTail = std::string_view(".tmp-XXXXXX").size();
  const std::string_view target = file_name.substr(1, file_name.size() - 1 - kTail);
  if (!target.ends_with(".json")) return false;
  const std::string_view stem = target.substr(0, target.size() - 5);
  if (!is_valid_utf8(stem)) return false;
  auto valid = config_store::validate_name(stem);
  return valid && *valid == stem;
}

// The folder opened for its lock; empty when it can't be opened.
UniqueFd open_folder(const std::filesystem::path& dir) {
  return UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Whether `folder` is now locked exclusively: no save is writing.
bool no_save_under_way(const UniqueFd& folder) {
  return folder && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0;
}

// Removes `file_name` when it is the store's temporary file and either no
// save is under way or it is a minute old.
void remove_if_leftover(int dir_fd, const char* file_name, bool alone) {
  if (!is_store_temp_name(file_name)) return;
  struct stat st {};
  if (::fstatat(dir_fd, file_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  if (!alone) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return;
    const auto age = std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
    if (age < kTempFileAge) return;
  }
  (void)::unlinkat(dir_fd, file_name, 0);  // another lister may have been quicker
}

// Newest first, unknown times last; ties keep their order.
void sort_newest_first(std::vector<ConfigEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const ConfigEntry& a, const ConfigEntry& b) {
    if (!a.saved_at_ms) return false;
    if (!b.saved_at_ms) return true;
    return *a.saved_at_ms > *b.saved_at_ms;
  });
}

// What reading one entry of the folder found.
struct Examined {
  std::optional<StoredConfig> config;
  Unreadable reason = Unreadable::CannotRead;  // when there is no config
  std::error_code error;                       // of NotARegularFile and CannotRead
  std::string parse_error;                     // of NotAConfiguration
  bool directory = false;
  bool vanished = false;  // removed since it was listed
  std::optional<std::uint64_t> saved_at_ms;
};

Examined unreadable(Unreadable reason, std::error_code error = {}) {
  Examined out;
  out.reason = reason;
  out.error = error;
  return out;
}

// Reads `file_name` below `dir_fd` (or AT_FDCWD) as a configuration. A
// symbolic link is not followed (it may point anywhere, such as to a secret
// of the system's), and only a regular file is opened, without waiting (a
// named pipe without a writer would hold the window for ever); the open
// refuses what changed into either since the look. `text` is the buffer.
Examined examine_at(int dir_fd, const char* file_name, std::string& text) {
  struct stat st {};
  if (::fstatat(dir_fd, file_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Examined out = unreadable(Unreadable::CannotRead, last_error());
    out.vanished = errno == ENOENT;
    return out;
  }
  if (S_ISLNK(st.st_mode)) return unreadable(Unreadable::Symlink);
  if (!S_ISREG(st.st_mode)) {
    Examined out = unreadable(Unreadable::NotARegularFile,
                              S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                                  : not_a_regular_file());
    out.directory = S_ISDIR(st.st_mode);
    return out;
  }
  UniqueFd fd(::openat(dir_fd, file_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP) return unreadable(Unreadable::Symlink);
    Examined out = unreadable(Unreadable::CannotRead, last_error());
    out.vanished = errno == ENOENT;
    return out;
  }
  if (::fstat(fd.get(), &st) != 0) return unreadable(Unreadable::CannotRead, last_error());
  if (!S_ISREG(st.st_mode)) return unreadable(Unreadable::NotARegularFile, not_a_regular_file());
  // No configuration comes near this; a file that does is not read into memory.
  if (static_cast<std::uintmax_t>(st.st_size) > kConfigFileLimit) {
    return unreadable(Unreadable::CannotRead, file_too_large());
  }
  if (auto read = read_all(fd.get(), text); !read) {
    return unreadable(Unreadable::CannotRead, read.error());
  }
  Examined out;
  out.saved_at_ms = milliseconds_since_epoch(st);
  if (text.empty()) {
    out.reason = Unreadable::Empty;
  } else if (!is_valid_utf8(text)) {
    out.reason = Unreadable::NotUtf8;
  } else if (auto config = parse_stored_config(text); config) {
    out.config = std::move(*config);
  } else if (json::parse(text)) {
    out.reason = Unreadable::NotAConfiguration;
    out.parse_error = std::move(config.error());
  } else {
    out.reason = Unreadable::NotJson;
  }
  return out;
}

// Whether delete_config can remove the entry `stem` examined as `found`.
bool deletable(const std::string& stem, const Examined& found) {
  auto valid = config_store::validate_name(stem);
  return valid && *valid == stem && !found.directory;
}

}  // namespace

std::string_view reason_code(Unreadable reason) {
  switch (reason) {
    case Unreadable::Empty: return "empty";
    case Unreadable::NotUtf8: return "not_utf8";
    case Unreadable::NotJson: return "not_json";
    case Unreadable::NotAConfiguration: return "not_a_configuration";
    case Unreadable::NotARegularFile: return "not_a_regular_file";
    case Unreadable::Symlink: return "symlink";
    case Unreadable::CannotRead: return "cannot_read";
  }
  return "cannot_read";
}

json::Json to_json(const UnreadableEntry& entry) {
  json::Json out = json::Json::object();
  out["name"] = entry.name;
  out["file"] = entry.name + ".json";
  out["reason"] = std::string(reason_code(entry.reason));
  out["deletable"] = entry.deletable;
  return out;
}

json::Json to_json(const ConfigEntry& entry) {
  json::Json out = json::Json::object();
  out["name"] = entry.name;
  out["saved_at_ms"] = entry.saved_at_ms ? json::Json(*entry.saved_at_ms) : json::Json(nullptr);
  out["name_refused"] = entry.name_refused.value_or(json::Json(nullptr));
  return out;
}

namespace config_store {

std::expected<std::string, ConfigError> validate_name(std::string_view name) {
  // Trim white space at both ends, code point by code point.
  std::size_t begin = name.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    if (!is_white_space(next_code_point(name, pos))) {
      begin = std::min(begin, start);
      end = pos;
    }
  }
  if (begin >= end) return std::unexpected(config_error::EmptyName{});
  const std::string_view trimmed = name.substr(begin, end - begin);

  for (std::size_t pos = 0; pos < trimmed.size();) {
    if (!is_allowed_in_name(next_code_point(trimmed, pos))) {
      return std::unexpected(config_error::UnsafeName{std::string(trimmed)});
    }
  }
  // Hidden files, "." and ".." are not configurations.
  if (trimmed.front() == '.')
    return std::unexpected(config_error::UnsafeName{std::string(trimmed)});
  return std::string(trimmed);
}

std::filesystem::path file_path(const std::filesystem::path& dir, std::string_view valid_name) {
  return dir / (std::string(valid_name) + ".json");
}

namespace {

// What the module would say to `module_name`, as write_name says it.
std::optional<json::Json> name_refusal(const std::string& module_name) {
  auto line = cmd_write_name(module_name);
  if (line) return std::nullopt;
  return to_json(wire(CommandError{line.error()}));
}

struct Listing {
  std::vector<ConfigEntry> configs;
  std::vector<UnreadableEntry> unreadable;
};

std::expected<Listing, ConfigError> scan(const std::filesystem::path& dir) {
  Listing out;
  std::string text;
  const UniqueFd folder = open_folder(dir);
  const bool alone = no_save_under_way(folder);
  auto scanned = for_each_entry(
      dir,
      [&](int dir_fd, const char* file_name, std::string stem) {
        const Examined found = examine_at(dir_fd, file_name, text);
        if (found.config) {
          out.configs.push_back(
              {std::move(stem), found.saved_at_ms, name_refusal(found.config->module_name)});
        } else if (!found.vanished) {
          const bool can_delete = deletable(stem, found);
          out.unreadable.push_back({std::move(stem), found.reason, can_delete});
        }
      },
      [&](int dir_fd, const char* file_name) { remove_if_leftover(dir_fd, file_name, alone); });
  if (!scanned) return std::unexpected(scanned.error());
  sort_newest_first(out.configs);
  std::ranges::sort(out.unreadable, {}, &UnreadableEntry::name);
  return out;
}

}  // namespace

std::expected<std::vector<ConfigEntry>, ConfigError> list(const std::filesystem::path& dir) {
  auto listing = scan(dir);
  if (!listing) return std::unexpected(listing.error());
  return std::move(listing->configs);
}

std::expected<std::vector<UnreadableEntry>, ConfigError> list_unreadable(
    const std::filesystem::path& dir) {
  auto listing = scan(dir);
  if (!listing) return std::unexpected(listing.error());
  return std::move(listing->unreadable);
}

std::expected<std::vector<ConfigEntry>, ConfigError> find(
    const std::filesystem::path& dir, const std::function<bool(const StoredConfig&)>& keep) {
  std::vector<ConfigEntry> found;
  std::string text;
  auto scanned = for_each_json_file(dir, [&](int dir_fd, const char* file_name, std::string stem) {
    // A name that does not name its own file (one that trims to another
    // name) is not loadable as listed.
    auto valid = validate_name(stem);
    if (!valid || *valid != stem) return;
    Examined entry = examine_at(dir_fd, file_name, text);
    if (!entry.config || !keep(*entry.config)) return;
    found.push_back({std::move(stem), entry.saved_at_ms, name_refusal(entry.config->module_name)});
  });
  if (!scanned) return std::unexpected(scanned.error());
  sort_newest_first(found);
  return found;
}

std::expected<StoredConfig, ConfigError> load(const std::filesystem::path& dir,
                                              std::string_view name) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  const auto path = file_path(dir, *valid);
  if (auto missing = missing_entry(dir, path, *valid)) return std::unexpected(std::move(*missing));

  std::string text;
  Examined found = examine_at(AT_FDCWD, path.c_str(), text);
  if (found.config) return std::move(*found.config);
  switch (found.reason) {
    case Unreadable::NotARegularFile:
    case Unreadable::CannotRead: return std::unexpected(io_error(path, found.error));
    case Unreadable::NotAConfiguration:
      return std::unexpected(config_error::Parse{path_text(path), std::move(found.parse_error)});
    case Unreadable::Empty:
    case Unreadable::NotUtf8:
    case Unreadable::NotJson:
    case Unreadable::Symlink: break;
  }
  // The parser would quote the bytes it stopped at, which are no
  // configuration's: the reason alone says what is wrong.
  return std::unexpected(config_error::Unreadable{*valid, std::string(reason_code(found.reason))});
}

namespace {

enum class Mode { Replace, CreateNew };

// Saving's steps shared by both modes; `valid` is a validated name.
std::expected<void, ConfigError> store(const std::filesystem::path& dir, const std::string& valid,
                                       StoredConfig config, Mode mode) {
  if (!metadata_readable(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(write_error(dir, ec));
  }
  const auto path = file_path(dir, valid);
  // What an earlier crash left is cleared on the way; the store has no
  // other moment of its own to do so. Then the save holds the lock shared
  // until its file is in place.
  const UniqueFd folder = open_folder(dir);
  const bool alone = no_save_under_way(folder);
  (void)for_each_entry(
      dir, [](int, const char*, const std::string&) {},
      [&](int dir_fd, const char* file_name) { remove_if_leftover(dir_fd, file_name, alone); });
  if (folder) (void)::flock(folder.get(), LOCK_SH);

  config.version = 1;
  auto text = to_file_text(config);
  if (!text) return std::unexpected(config_error::Serialise{text.error()});
  auto written = mode == Mode::Replace ? write_file_atomically(path, *text)
                                       : create_file_atomically(path, *text);
  if (!written) {
    if (written.error() == std::errc::file_exists) {
      return std::unexpected(config_error::Exists{valid});
    }
    if (written.error() == std::errc::filename_too_long) {
      return std::unexpected(config_error::NameTooLong{
          path_text(path), reason_text(written.error()), valid, longest_name(dir)});
    }
    return std::unexpected(write_error(path, written.error()));
  }
  return {};
}

}  // namespace

std::expected<void, ConfigError> save(const std::filesystem::path& dir, std::string_view name,
                                      StoredConfig config) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  return store(dir, *valid, std::move(config), Mode::Replace);
}

std::expected<void, ConfigError> create(const std::filesystem::path& dir, std::string_view name,
                                        StoredConfig config) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  return store(dir, *valid, std::move(config), Mode::CreateNew);
}

std::expected<std::string, ConfigError> create_unused(const std::filesystem::path& dir,
                                                      std::string_view name, StoredConfig config) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  std::string candidate = *valid;
  for (unsigned n = 2;; ++n) {
    auto created = store(dir, candidate, config, Mode::CreateNew);
    if (created) return candidate;
    if (!std::holds_alternative<config_error::Exists>(created.error())) {
      return std::unexpected(created.error());
    }
    candidate = *valid + "-" + std::to_string(n);
  }
}

std::expected<void, ConfigError> remove(const std::filesystem::path& dir, std::string_view name) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  const auto path = file_path(dir, *valid);
  // A symbolic link is removed itself, also when it points nowhere.
  if (auto missing = missing_entry(dir, path, *valid)) return std::unexpected(std::move(*missing));
  if (::unlink(path.c_str()) != 0) return std::unexpected(write_error(path, last_error()));
  return {};
}

std::string backup_name(std::string_view model, const std::tm& local_time) {
  std::string name = "backup ";
  std::string kept;
  for (std::size_t pos = 0; pos < model.size();) {
    const std::size_t start = pos;
    const UChar32 c = next_code_point(model, pos);
    if (is_allowed_in_name(c)) {
      kept.append(model.substr(start, pos - start));
    } else {
      kept += '-';
    }
  }
  // Spaces at the ends would be trimmed away, and a model of nothing but
  // replaced characters says nothing.
  const auto first = kept.find_first_not_of(" -");
  if (first != std::string::npos) {
    const auto last = kept.find_last_not_of(' ');
    name += kept.substr(first, last - first + 1);
    name += ' ';
  }
  char when[32];
  const std::size_t length = std::strftime(when, sizeof when, "%Y-%m-%d %H-%M", &local_time);
  name.append(when, length);
  return name;
}

std::expected<std::string, ConfigError> unused_name(const std::filesystem::path& dir,
                                                    std::string_view name) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  std::string candidate = *valid;
  for (unsigned n = 2; metadata_readable(file_path(dir, candidate)); ++n) {
    candidate = *valid + "-" + std::to_string(n);
  }
  return candidate;
}

}  // namespace config_store
}  // namespace orlan
