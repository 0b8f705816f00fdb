/*
 * Parses JSON text into a DOM that remembers repeated keys, and offers readers that turn single
 * values into C++ types or an error text. The nlohmann parser drives the builder through events;
 * the builder keeps a stack of open containers and stores each value in the innermost one. A
 * repeated key leaves a marker entry beside the first value, which the field lookup checks before
 * it hands a value out. Readers return their errors as text instead of throwing, so callers can
 * pass them on with a prefix of their own.
 */
#include "core/base/strict_json.hpp"

#include <deque>
#include <vector>

#include <fmt/format.h>

namespace orlan::json {
namespace {

// Marker keys for duplicated fields. The NUL makes a clash with a real key
// practically impossible, and they never leave the reader.
std::string duplicate_marker(std::string_view key) {
  // The length is given because a plain C string would end at the leading NUL and leave the marker
  // empty.
  std::string marker("\0dup:", 5);
  marker += key;
  return marker;
}

// Builds the DOM like nlohmann's own SAX DOM builder, but records duplicate
// keys instead of letting the last one silently win.
class StrictBuilder {
 public:
  explicit StrictBuilder(Json& root) : root_(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    // Returning false stops the parser without a call to parse_error, so too_deep() has to set the
    // error text itself.
    if (too_deep()) return false;
    Json* slot = put_slot(Json::object());
    stack_.push_back(slot);
    return true;
  }
  bool key(std::string& k) {
    Json& object = *stack_.back();
    // emplace leaves an existing entry alone, so the first value stays: {"a":1,"a":2} ends as a =
    // 1 plus the marker for a. A third "a" only sets the same marker again.
    auto [it, added] = object.get_ref<Json::object_t&>().emplace(k, nullptr);
    if (added) {
      pending_ = &it->second;
    } else {
      object[duplicate_marker(it->first)] = true;
      // The repeated value is read into a scratch slot and dropped.
      pending_ = &scratch_.emplace_back();
    }
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (too_deep()) return false;
    Json* slot = put_slot(Json::array());
    stack_.push_back(slot);
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    // nlohmann prefixes "[json.exception.parse_error.101] "; keep the reason.
    if (auto pos = error_.find("] "); pos != std::string::npos) error_.erase(0, pos + 2);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Copying, comparing and writing a JSON value recurse once per level, so a
  // hostile document nested deeply enough would overflow the stack there.
  // Nothing this program reads nests more than a few levels.
  static constexpr std::size_t kMaxDepth = 128;

  bool too_deep() {
    // Checked before the new container is pushed: 128 open levels are accepted, the 129th is
    // refused.
    if (stack_.size() < kMaxDepth) return false;
    error_ = fmt::format("nesting deeper than {} levels", kMaxDepth);
    return true;
  }

  bool put(Json value) {
    put_slot(std::move(value));
    return true;
  }
  // Stores the value and returns its place, which start_object and start_array push as the new
  // innermost container. With nothing open, the value is the document itself.
  Json* put_slot(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *pending_ = std::move(value);
    return pending_;
  }

  Json& root_;
  // Open containers, outermost first. A parent gets no new element while a child is open, so a
  // reallocation of its storage cannot leave a pointer to an open child dangling.
  std::vector<Json*> stack_;
  // Where the next value of an object goes; key() sets it before each value, to the new entry or
  // to a scratch slot.
  Json* pending_ = nullptr;
  // A deque, because emplace_back leaves its elements where they are. In {"a":1,"a":{"b":1,"b":2}}
  // the second "a" is still open in the first slot when the second "b" adds another.
  std::deque<Json> scratch_;
  std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse(std::string_view text) {
  Json root;
  StrictBuilder builder(root);
  // The flag true demands that the whole text is consumed, so anything after the value is an
  // error; false keeps comments an error too.
  if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) {
    return std::unexpected(builder.error());
  }
  return root;
}

bool is_duplicated(const Json& object, std::string_view key) {
  return object.is_object() && object.contains(duplicate_marker(key));
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<Json::number_integer_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<Json::number_unsigned_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<Json::number_float_t>());
    // dump() brings its own quotes and escapes, hence no backticks here.
    case Json::value_t::string: return fmt::format("string {}", value.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::expected<const Json*, std::string> field(const Json& object, std::string_view key) {
  // Asked first, since the lookup below would find the first value and hide the repetition.
  if (is_duplicated(object, key)) return std::unexpected(fmt::format("duplicate field `{}`", key));
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  // Points into `object`, so it holds only while that object lives and is not changed.
  return &*it;
}

std::expected<void, std::string> expect_object(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(value), what));
  }
  return {};
}

std::expected<std::uint8_t, std::string> read_u8(const Json& value) {
  // is_number_integer() is also true for unsigned values, so they are handled first. The parser
  // gives 0 and up as unsigned: 255 passes, 256 and -1 are invalid values, and 3.0 is a float and
  // so an invalid type.
  if (value.is_number_unsigned()) {
    auto v = value.get<Json::number_unsigned_t>();
    if (v <= 255) return static_cast<std::uint8_t>(v);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected u8", v));
  }
  if (value.is_number_integer()) {  // signed: built in code, or negative
    auto v = value.get<Json::number_integer_t>();
    if (v >= 0 && v <= 255) return static_cast<std::uint8_t>(v);
    return std::unexpected(fmt::format("invalid value: {}, expected u8", describe(value)));
  }
  return std::unexpected(fmt::format("invalid type: {}, expected u8", describe(value)));
}

std::expected<bool, std::string> read_bool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return std::unexpected(fmt::format("invalid type: {}, expected a boolean", describe(value)));
}

std::expected<std::string, std::string> read_string(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(fmt::format("invalid type: {}, expected a string", describe(value)));
}

// Returns the position in `words`, so callers depend on the order of their list.
std::expected<std::size_t, std::string> read_variant(const Json& value,
                                                     std::span<const std::string_view> words) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (text == words[i]) return i;
    }
  }
  std::string expected_list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    expected_list += fmt::format("{}`{}`", i == 0 ? "" : ", ", words[i]);
  }
  if (!value.is_string()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected one of {}", describe(value), expected_list));
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}",
                                     value.get_ref<const std::string&>(), expected_list));
}

}  // namespace orlan::json

namespace orlan::json {
std::string to_text(const Json& value) {
  // Indent -1 puts everything on one line, and false leaves characters beyond ASCII unescaped.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace orlan::json
