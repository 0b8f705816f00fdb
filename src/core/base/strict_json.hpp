#pragma once
// Strict JSON reading shared by the command arguments and the stored files.
//
// The parser keeps every key it reads; a key given twice in one object is
// remembered with a marker entry so that a record reader can refuse exactly
// the duplicated fields it knows, while unknown keys (duplicated or not) are
// skipped. Record readers report problems in one consistent wording:
//   missing field `x`, duplicate field `x`, invalid type: ..., expected ...,
//   invalid value: ..., unknown variant `x`, expected one of ...
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlan::json {

// Ordered, so that records are written with their keys in declaration order.
using Json = nlohmann::ordered_json;

// Parses a whole JSON text. The error text carries the reader's reason.
std::expected<Json, std::string> parse(std::string_view text);

// True when `key` appeared more than once in `object` (as read by parse).
bool is_duplicated(const Json& object, std::string_view key);

// "string \"x\"", "integer `3`", "null", ... as used in invalid-type texts.
std::string describe(const Json& value);

// The value of a required field of a record, or the missing/duplicate text.
std::expected<const Json*, std::string> field(const Json& object, std::string_view key);

// Reads the required field `key` of `object` with `read`, passing the missing
// or duplicate text, or the reader's own error, on unchanged.
template <class Read>
auto read_field(const Json& object, std::string_view key, Read read) -> decltype(read(object)) {
  auto value = field(object, key);
  if (!value) return std::unexpected(value.error());
  return read(**value);
}

// Reads an object; `what` names the record in the error ("struct Channel").
std::expected<void, std::string> expect_object(const Json& value, std::string_view what);

std::expected<std::uint8_t, std::string> read_u8(const Json& value);
std::expected<bool, std::string> read_bool(const Json& value);
std::expected<std::string, std::string> read_string(const Json& value);

// Reads one of the given words, case-sensitive.
std::expected<std::size_t, std::string> read_variant(const Json& value,
                                                     std::span<const std::string_view> words);

}  // namespace orlan::json

namespace orlan::json {
// Compact JSON text; never throws (invalid UTF-8 is replaced).
std::string to_text(const Json& value);
}  // namespace orlan::json

namespace orlan {
// A JSON array of the elements' JSON forms: each element's own to_json, or
// the element itself where it is a JSON value already (text, numbers).
template <class T>
json::Json to_json(const std::vector<T>& items) {
  json::Json out = json::Json::array();
  for (const auto& item : items) {
    if constexpr (requires { to_json(item); }) {
      out.push_back(to_json(item));
    } else {
      out.push_back(item);
    }
  }
  return out;
}
}  // namespace orlan
