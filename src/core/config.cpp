/*
 * Turns a configuration into JSON text and back, and lists, loads, saves and removes such texts as
 * files in a directory the caller passes in. load, save and remove first pass the name through
 * validate_name and build the path from the trimmed result, so the raw name never reaches the file
 * system. Saving then runs to_json, to_file_text and write_file_atomically; loading runs
 * read_whole_file, parse_stored_config and read_stored_config. Readers and writers return plain
 * string reasons, which the store operations wrap in a ConfigError together with the path or name
 * where one applies. Nothing is cached between calls.
 */
#include "core/config.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/atomic_file.hpp"
#include "core/quoting.hpp"

namespace orlan {
namespace {

// Reads one required field with `read`, passing its error on unchanged.
template <class Read>
auto read_field(const json::Json& object, std::string_view key, Read read)
    -> decltype(read(object)) {
  auto value = json::field(object, key);
  if (!value) return std::unexpected(value.error());
  // The first star opens the expected, the second follows what it holds to the JSON value itself.
  return read(**value);
}

// One code point starting at `pos`, or a negative value for an ill-formed
// sequence; `pos` moves past the code point or the maximal ill-formed
// subpart (the Unicode recommendation for U+FFFD substitution).
UChar32 next_code_point(std::string_view text, std::size_t& pos) {
  // `pos` must be below text.size(): U8_NEXT reads the first byte without checking the length. It
  // consumes at least that byte, so the callers' loops end even on garbage.
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data() + pos);
  // A UTF-8 sequence has at most four bytes, so a window of four is enough and its length fits
  // ICU's 32-bit index. Near the end the window shrinks, and a cut-off sequence comes out as
  // ill-formed.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - pos));
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  pos += static_cast<std::size_t>(i);
  return c;
}

// Ill-formed input is negative and counts as not white space. Trimming therefore keeps it, and the
// character check then refuses the name.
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

// Slash and NUL are outside this set, so an accepted name stays one path component and cannot cut
// the C string short. A combining accent such as U+0301 is refused too, though the precomposed
// letter U+00E9 passes.
bool is_allowed_in_name(UChar32 c) {
  return is_alphanumeric(c) || c == ' ' || c == '-' || c == '.' || c == '_';
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

ConfigError io_error(const std::filesystem::path& path, const std::error_code& ec) {
  return config_error::Io{path_text(path), reason_text(ec)};
}

// Call this straight after the failing system call, because a later library call may overwrite
// errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Milliseconds since the Unix epoch, or nothing for an unreadable time or
// one before the epoch.
std::optional<std::uint64_t> modified_ms(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  // Nanoseconds are cut, not rounded: 5 s and 1,999,999 ns give 5001.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool metadata_readable(const std::filesystem::path& path) {
  struct stat st{};
  // stat follows symbolic links, and any failure counts as absent, whether the entry is missing or
  // its directory may not be searched.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

json::Json to_json(const StoredConfig& config) {
  json::Json out = json::Json::object();
  // These keys must stay the same as those read_stored_config asks for, or saved files no longer
  // load.
  out["version"] = config.version;
  out["module_name"] = config.module_name;
  out["channels"] = to_json(config.channels);
  out["watchdog"] = to_json(config.watchdog);
  return out;
}

json::Json to_json(const ConfigEntry& entry) {
  json::Json out = json::Json::object();
  out["name"] = entry.name;
  // The key is present even without a time; both branches are spelled as Json so that the
  // conditional has one type.
  out["saved_at_ms"] = entry.saved_at_ms ? json::Json(*entry.saved_at_ms) : json::Json(nullptr);
  return out;
}

json::Json to_json(const std::vector<ConfigEntry>& entries) {
  json::Json out = json::Json::array();
  for (const auto& e : entries) out.push_back(to_json(e));
  return out;
}

std::expected<StoredConfig, std::string> read_stored_config(const json::Json& value) {
  if (auto ok = json::expect_object(value, "struct StoredConfig"); !ok) {
    return std::unexpected(ok.error());
  }
  // Fields are read in a fixed order and the first failure is returned, so a text with a bad
  // module_name and bad channels reports module_name.
  auto version = read_field(value, "version", json::read_u8);
  if (!version) return std::unexpected(version.error());
  auto module_name = read_field(value, "module_name", json::read_string);
  if (!module_name) return std::unexpected(module_name.error());
  auto channels = read_field(value, "channels", read_channels);
  if (!channels) return std::unexpected(channels.error());
  auto watchdog = read_field(value, "watchdog", read_watchdog);
  if (!watchdog) return std::unexpected(watchdog.error());
  return StoredConfig{*version, std::move(*module_name), *channels, *watchdog};
}

std::expected<StoredConfig, std::string> parse_stored_config(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return read_stored_config(*value);
}

std::expected<std::string, std::string> to_file_text(const StoredConfig& config) {
  try {
    // nlohmann's dump throws on ill-formed UTF-8 by default; the handler turns that into an
    // ordinary error result.
    return to_json(config).dump(2);
  } catch (const json::Json::exception& e) {
    std::string reason = e.what();
    // Drop nlohmann's "[json.exception.type_error.316] " prefix.
    if (auto pos = reason.find("] "); pos != std::string::npos) reason.erase(0, pos + 2);
    return std::unexpected(std::move(reason));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (next_code_point(text, pos) < 0) return false;
  }
  return true;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // The start is kept so that well-formed sequences are copied byte for byte. The bytes E2 82 41
    // become one U+FFFD for the broken pair, then "A".
    const std::size_t start = pos;
    const UChar32 c = next_code_point(text, pos);
    if (c < 0) {
      append_utf8(out, U'\uFFFD');
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

namespace config_store {

std::expected<std::string, ConfigError> validate_name(std::string_view name) {
  // Trim white space at both ends, code point by code point.
  std::size_t begin = name.size();
  // Starting with begin at the size and end at 0 leaves begin >= end when the name is empty or all
  // white space. For "  a b " the loop ends with begin 2 and end 5, giving "a b"; the inner space
  // survives because a later character moves end past it.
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
  if (trimmed.front() == '.') return std::unexpected(config_error::UnsafeName{std::string(trimmed)});
  return std::string(trimmed);
}

std::filesystem::path file_path(const std::filesystem::path& dir, std::string_view valid_name) {
  // The suffix is appended, not set with replace_extension, which would turn "v1.2" into
  // "v1.json". list undoes this with stem(), which strips just the last extension.
  return dir / (std::string(valid_name) + ".json");
}

std::expected<std::vector<ConfigEntry>, ConfigError> list(const std::filesystem::path& dir) {
  if (!metadata_readable(dir)) return std::vector<ConfigEntry>{};

  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) return std::unexpected(io_error(dir, last_error()));

  std::vector<ConfigEntry> entries;
  // A read error ends the listing like its end; what was read is kept.
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::filesystem::path file_name(entry->d_name);
    // Temporary files of a running save end in ".tmp-" and six characters, so they drop out here.
    // A file called just ".json" has no extension by the path rules and is skipped as well.
    if (file_name.extension() != ".json") continue;
    std::string stem = file_name.stem().string();
    // Names go out through to_json, and an ill-formed one would make dumping the whole listing
    // throw.
    if (!is_valid_utf8(stem)) continue;
    // A file that vanishes between readdir and stat stays in the list without a time.
    entries.push_back({std::move(stem), modified_ms(dir / file_name)});
  }

  // Newest first, unknown times last; ties keep directory order.
  std::stable_sort(entries.begin(), entries.end(), [](const ConfigEntry& a, const ConfigEntry& b) {
    // The order of these two tests matters. Two entries without times must compare false both
    // ways, as the sort requires; testing b first would put each before the other. Times 3000,
    // none, 5000 sort to 5000, 3000, none.
    if (!a.saved_at_ms) return false;
    if (!b.saved_at_ms) return true;
    return *a.saved_at_ms > *b.saved_at_ms;
  });
  return entries;
}

std::expected<StoredConfig, ConfigError> load(const std::filesystem::path& dir,
                                              std::string_view name) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  const auto path = file_path(dir, *valid);
  // Checked ahead of the read so that an absent file gives NotFound; one removed just after this
  // check gives Io instead.
  if (!metadata_readable(path)) return std::unexpected(config_error::NotFound{*valid});

  auto text = read_whole_file(path);
  if (!text) return std::unexpected(io_error(path, text.error()));
  auto config = parse_stored_config(*text);
  if (!config) return std::unexpected(config_error::Parse{path_text(path), config.error()});
  // The parse result has a string as its error type, so the value is moved out into a new
  // expected.
  return std::move(*config);
}

std::expected<void, ConfigError> save(const std::filesystem::path& dir, std::string_view name,
                                      StoredConfig config) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  if (!metadata_readable(dir)) {
    std::error_code ec;
    // Creates missing parents too; the error_code form reports failure as a result where the other
    // overload would throw.
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(io_error(dir, ec));
  }
  const auto path = file_path(dir, *valid);

  // A loaded record keeps whatever version its file had, so it is reset here. `config` is the
  // function's own copy, and the caller's object does not change.
  config.version = 1;
  // The text is complete before the file is touched, so a record that cannot be serialised leaves
  // the earlier file as it was.
  auto text = to_file_text(config);
  if (!text) return std::unexpected(config_error::Serialise{text.error()});
  if (auto written = write_file_atomically(path, *text); !written) {
    return std::unexpected(io_error(path, written.error()));
  }
  return {};
}

std::expected<void, ConfigError> remove(const std::filesystem::path& dir, std::string_view name) {
  auto valid = validate_name(name);
  if (!valid) return std::unexpected(valid.error());
  const auto path = file_path(dir, *valid);
  if (!metadata_readable(path)) return std::unexpected(config_error::NotFound{*valid});
  // If another thread removes the file after the check above, unlink fails and the caller gets Io,
  // not NotFound.
  if (::unlink(path.c_str()) != 0) return std::unexpected(io_error(path, last_error()));
  return {};
}

}  // namespace config_store
}  // namespace orlan
