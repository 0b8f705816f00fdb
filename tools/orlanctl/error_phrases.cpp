/*
 * Turns an error record, a JSON object with a string "code" and optional "values", into one
 * English sentence, or into nothing when it cannot. phrase_error finds the code in the table
 * behind phrases(), gathers the record's string values into a map and hands that map to the
 * entry's phrasing. A phrasing picks its values by name and declines when one it needs is absent,
 * so a half-filled sentence is not returned. The tables are built on first use and only read
 * afterwards. unreadable_reason also stands on its own, outside the unnamed namespaces, and
 * supplies part of one phrasing.
 */
#include "orlanctl/error_phrases.hpp"

#include <functional>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "orlanctl/text_output.hpp"

namespace orlan::cli {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;
using Phrase = std::function<std::optional<std::string>(const Values&)>;

// The value `key`, or nothing when the record lacks it.
std::optional<std::string> value(const Values& values, std::string_view key) {
  // Searching with a string_view builds no temporary string, because Values compares with the
  // transparent std::less<>.
  auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

// All three values must be there, even though the control wording uses only the code point: a
// record with kind "control" but no character gets no sentence.
std::optional<std::string> not_storable(const Values& v) {
  const auto character = value(v, "character");
  const auto code_point = value(v, "code_point");
  const auto kind = value(v, "kind");
  if (!character || !code_point || !kind) return std::nullopt;
  // A control character has no visible form to quote, so this wording shows its code point alone.
  // Any other kind takes the general wording below.
  if (*kind == "control") {
    return fmt::format("the module cannot store the control character {} in its name", *code_point);
  }
  return fmt::format("the module cannot store the character \"{}\" ({}) in its name", *character,
                     *code_point);
}

// What the "kind" of a file that is not a regular one names.
std::string kind_phrase(std::string_view kind) {
  // Each phrase brings its own article, since callers put it straight after "is". A kind not
  // listed still gives a readable sentence.
  if (kind == "fifo") return "a named pipe";
  if (kind == "socket") return "a socket";
  if (kind == "character_device" || kind == "block_device") return "a device";
  if (kind == "directory") return "a directory";
  return "something other than a file";
}

// A HEX file refused before anything was sent: orlanctl checks it before it
// even connects.
constexpr std::string_view kNotTouched =
    "nothing was sent; the module was not touched and still runs its firmware";

// The rule a refused HEX line broke, on line `line`.
std::string rule_text(std::string_view rule, const std::string& line) {
  static const std::map<std::string_view, std::string_view> rules = {
      {"empty_line", "line {} is empty"},
      {"no_colon", "line {} does not start with ':'"},
      {"not_hex", "not a hex digit in line {}"},
      {"odd_digits", "line {} has an odd number of hex digits"},
      {"cut_short", "line {} is cut short"},
      {"bad_length", "the byte count of line {} does not match its length"},
      {"checksum", "checksum wrong on line {}"},
      {"bad_type", "unknown record type on line {}"},
      {"after_end", "line {} comes after the end-of-file record"},
      {"no_end", "no end-of-file record: the file ends at line {}"},
  };
  const auto found = rules.find(rule);
  return fmt::format(
      fmt::runtime(found == rules.end() ? "line {} is not an Intel HEX record" : found->second),
      line);
}

std::optional<std::string> bad_line(const Values& v) {
  const auto line = value(v, "line");
  if (!line) return std::nullopt;
  return fmt::format("the HEX file cannot be flashed, {}: {}",
                     rule_text(value(v, "rule").value_or(""), *line), kNotTouched);
}

}  // namespace

// The texts are worded to follow "its file is". A code without an entry comes back unchanged, so
// it is still shown to the user.
std::string unreadable_reason(std::string_view code) {
  static const std::map<std::string, std::string, std::less<>> reasons = {
      {"empty", "empty"},
      {"not_utf8", "not UTF-8 text"},
      {"not_json", "not JSON"},
      {"not_a_configuration", "not a configuration"},
      {"not_a_regular_file", "not a regular file"},
      {"symlink", "a symbolic link, not followed"},
      {"cannot_read", "cannot be read"},
  };
  auto found = reasons.find(code);
  return found == reasons.end() ? std::string(code) : found->second;
}

namespace {

// Each phrasing takes the values its code carries.
const std::map<std::string, Phrase, std::less<>>& phrases() {
  // The value names asked for below must match the keys in the record exactly; after a rename on
  // one side the phrasing just returns nothing. The lambdas spell out their return type because
  // they return both std::nullopt and a string, from which none could be deduced.
  static const std::map<std::string, Phrase, std::less<>> table = {
      {"module_name_not_storable", not_storable},
      {"module_name_too_long",
       [](const Values& v) -> std::optional<std::string> {
         const auto length = value(v, "length");
         const auto limit = value(v, "limit");
         if (!length || !limit) return std::nullopt;
         // The limit goes in before the length: limit "16" and length "20" read "at most 16
         // characters of its name; this one has 20".
         return fmt::format("the module keeps at most {} characters of its name; this one has {}",
                            *limit, *length);
       }},
      {"config_exists",
       [](const Values& v) -> std::optional<std::string> {
         const auto name = value(v, "name");
         if (!name) return std::nullopt;
         return fmt::format("a configuration named \"{}\" already exists; choose another name",
                            *name);
       }},
      {"config_unreadable",
       [](const Values& v) -> std::optional<std::string> {
         const auto name = value(v, "name");
         const auto reason = value(v, "reason");
         if (!name || !reason) return std::nullopt;
         return fmt::format("the stored configuration \"{}\" cannot be used: its file is {}", *name,
                            unreadable_reason(*reason));
       }},
      {"config_name_too_long",
       [](const Values& v) -> std::optional<std::string> {
         const auto limit = value(v, "limit");
         if (!limit) return std::nullopt;
         // This limit counts bytes, unlike the module name's, which counts characters; in UTF-8 an
         // accented letter takes more than one.
         return fmt::format(
             "the configuration name is too long: file names here hold at most {} bytes", *limit);
       }},
      // Said as who holds the port, not as the system's "Resource temporarily
      // unavailable"; the other reasons keep their message, and the verbs
      // follow each with the port's diagnosis.
      {"could_not_open",
       [](const Values& v) -> std::optional<std::string> {
         const auto port = value(v, "port");
         // A missing reason also ends here, since an empty optional compares unequal to the text.
         if (!port || value(v, "reason") != "in_use") return std::nullopt;
         const auto holder = value(v, "holder");
         const auto pid = value(v, "holder_pid");
         // Holder and pid are named together or not at all; with just one of them the general
         // wording is used.
         if (!holder || !pid) {
           return fmt::format("could not open {}: it is in use by another program", *port);
         }
         return fmt::format("could not open {}: it is in use by {} (pid {})", *port,
                            printable(*holder), *pid);
       }},
      {"flash_bad_line", bad_line},
      {"flash_empty_file",
       [](const Values&) -> std::optional<std::string> {
         return fmt::format("the HEX file is empty: {}", kNotTouched);
       }},
      {"read_file_failed",
       [](const Values& v) -> std::optional<std::string> {
         const auto detail = value(v, "detail");
         if (!detail) return std::nullopt;
         return fmt::format("could not read the HEX file ({}): {}", *detail, kNotTouched);
       }},
      {"flash_no_bootloader",
       [](const Values& v) -> std::optional<std::string> {
         const auto port = value(v, "port");
         if (!port) return std::nullopt;
         // kNotTouched would be untrue here: the module has already been told to restart, so the
         // text leaves its state open and says how to go on.
         return fmt::format(
             "the module on {} was told to restart, but its bootloader never answered, so the "
             "firmware was not sent. The module may still run its old firmware, or be in its "
             "bootloader. Switch the module off and on while flash searches for the bootloader, "
             "then run flash again",
             *port);
       }},
      {"store_full",
       [](const Values&) -> std::optional<std::string> {
         return "the disk that holds the configuration folder is full";
       }},
      {"store_read_only",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         if (!path) return std::nullopt;
         return fmt::format("the configuration folder is read-only ({})", *path);
       }},
      {"legacy_size",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         const auto expected = value(v, "expected");
         const auto got = value(v, "got");
         if (!path || !expected || !got) return std::nullopt;
         // Got comes before expected in the sentence: expected "512" and got "40" read "it has 40
         // bytes, not 512". Both are strings, so the compiler would not notice a swap.
         return fmt::format("{} is not a legacy .cfg file: it has {} bytes, not {}", *path, *got,
                            *expected);
       }},
      {"legacy_content",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         const auto offset = value(v, "offset");
         // This is the setting code found in the file, carried under the key "value", not the
         // error code of the record.
         const auto code = value(v, "value");
         if (!path || !offset || !code) return std::nullopt;
         return fmt::format(
             "{} is not a legacy .cfg file: byte {} holds the unknown setting code {}", *path,
             *offset, *code);
       }},
      {"not_a_regular_file",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         const auto kind = value(v, "kind");
         if (!path || !kind) return std::nullopt;
         return fmt::format("{} is {}, not a regular file; only files on disk are read", *path,
                            kind_phrase(*kind));
       }},
      {"export_target_not_regular",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         const auto kind = value(v, "kind");
         if (!path || !kind) return std::nullopt;
         // With kind "fifo" the sentence starts "PATH is a named pipe, not a regular file".
         return fmt::format(
             "{} is {}, not a regular file; nothing was exported and it was left as it is", *path,
             kind_phrase(*kind));
       }},
      {"flash_no_data",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         if (!path) return std::nullopt;
         return fmt::format("{} holds no firmware (no data records); the module was not touched",
                            *path);
       }},
      {"file_too_large",
       [](const Values& v) -> std::optional<std::string> {
         const auto path = value(v, "path");
         const auto limit = value(v, "limit");
         if (!path || !limit) return std::nullopt;
         return fmt::format("{} is larger than {} bytes, more than a file of its kind holds", *path,
                            *limit);
       }},
  };
  return table;
}

}  // namespace

std::optional<std::string> phrase_error(const json::Json& record) {
  // The checks run from the outside in, so at() is reached only for a key known to be there.
  if (!record.is_object() || !record.contains("code") || !record.at("code").is_string()) {
    return std::nullopt;
  }
  const auto found = phrases().find(record.at("code").get<std::string>());
  if (found == phrases().end()) return std::nullopt;
  Values values;
  // Missing values are no error in themselves: "store_full" needs none and still gets its
  // sentence.
  if (record.contains("values") && record.at("values").is_object()) {
    for (const auto& [key, v] : record.at("values").items()) {
      // Values that are not strings are skipped, not converted. A limit sent as the number 16
      // counts as missing, and a phrasing that needs it returns nothing.
      if (v.is_string()) values.emplace(key, v.get<std::string>());
    }
  }
  return found->second(values);
}

}  // namespace orlan::cli
