/*
 * Converts a stored configuration to JSON and back. Reading has two paths: a cursor fills the
 * record straight from the text but accepts only a narrow shape, and the strict reader works on a
 * parsed document whenever the cursor gives up. The cursor reports no reason, so every error text
 * comes from the strict path. What the cursor accepts is returned without the strict reader seeing
 * it, so a change to the accepted shape has to keep both in agreement.
 */
#include "core/configs/stored_config.hpp"

#include <array>
#include <bitset>

#include "core/base/utf8.hpp"

namespace orlan {
namespace {

// A cursor over the plain subset of JSON that read_plain_stored_config
// accepts. Every reader gives up (nothing, or false) on anything outside it.
class PlainText {
 public:
  // Borrows the text: it has to outlive the cursor and the views that string() returns.
  explicit PlainText(std::string_view text) : text_(text) {}

  // On a mismatch only blanks are passed over, so a caller can try ',' and then '}' at the same
  // place, as object() does.
  bool consume(char c) {
    skip_space();
    if (pos_ == text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  // A string without escapes or control characters, in valid UTF-8.
  std::optional<std::string_view> string() {
    if (!consume('"')) return std::nullopt;
    const std::size_t start = pos_;
    bool ascii = true;
    for (; pos_ < text_.size(); ++pos_) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        const std::string_view s = text_.substr(start, pos_ - start);
        ++pos_;
        // The UTF-8 check runs only if a byte of 0x80 or more was met; pure ASCII is valid
        // already.
        if (!ascii && !is_valid_utf8(s)) return std::nullopt;
        return s;
      }
      // An escape would need a decoded copy, while the result is a view into the text. Stopping
      // here also means that the quote found above is never an escaped one.
      if (c == '\\' || c < 0x20) return std::nullopt;
      if (c >= 0x80) ascii = false;
    }
    return std::nullopt;
  }

  // 0 to 255 written as plain digits: no sign, no leading zero, no fraction
  // or exponent.
  std::optional<std::uint8_t> u8() {
    skip_space();
    const std::size_t start = pos_;
    unsigned value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
      // Checked after each digit, so value is at most 255 before the next multiplication and
      // cannot overflow however long the number is: "256" goes 2, 25, 256 and stops.
      if (value > 255) return std::nullopt;
      ++pos_;
    }
    const std::size_t digits = pos_ - start;
    // "0" passes, "07" and "00" do not; "-1" fails because no digit was read.
    if (digits == 0 || (digits > 1 && text_[start] == '0')) return std::nullopt;
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
  }

  // One of `words`, as its index.
  template <std::size_t N>
  std::optional<std::size_t> word(const std::array<std::string_view, N>& words) {
    auto s = string();
    if (!s) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
      if (*s == words[i]) return i;
    }
    return std::nullopt;
  }

  // An object with exactly the keys `keys`, in any order, each once;
  // `read(i)` reads the value of keys[i].
  template <std::size_t N, class Read>
  bool object(const std::array<std::string_view, N>& keys, Read read) {
    if (!consume('{')) return false;
    // Marks the keys already met: {"value":1,"value":2} fails at the second key, and {"value":1}
    // reaches the brace but fails seen.all(). An empty object and a comma before the brace fail
    // too, as each round must begin with a key.
    std::bitset<N> seen;
    do {
      auto key = string();
      if (!key || !consume(':')) return false;
      std::size_t i = 0;
      while (i < N && keys[i] != *key) ++i;
      if (i == N || seen[i]) return false;
      seen[i] = true;
      // `read` has to consume exactly the one value, since the loop looks for ',' or '}' right
      // after it.
      if (!read(i)) return false;
    } while (consume(','));
    return consume('}') && seen.all();
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Leaves `out` untouched when there is no value.
template <class T>
bool assign(std::optional<T> value, T& out) {
  if (!value) return false;
  out = *value;
  return true;
}

// The index becomes the enum value directly, so the word table must list the names in the order of
// the enumerators, counted from 0.
template <class Enum, std::size_t N>
bool assign_word(PlainText& in, const std::array<std::string_view, N>& words, Enum& out) {
  auto index = in.word(words);
  if (!index) return false;
  out = static_cast<Enum>(*index);
  return true;
}

bool read_plain_time(PlainText& in, Time& t) {
  static constexpr std::array<std::string_view, 2> keys = {"value", "base"};
  return in.object(keys, [&](std::size_t i) {
    return i == 0 ? assign(in.u8(), t.value) : assign_word(in, kTimeBaseNames, t.base);
  });
}

// The case numbers are positions in `keys`; reordering one means reordering the other. The default
// is index 4, "negate".
bool read_plain_channel(PlainText& in, Channel& c) {
  static constexpr std::array<std::string_view, 5> keys = {"func", "inputs", "t1", "t2", "negate"};
  return in.object(keys, [&](std::size_t i) {
    switch (i) {
      case 0: return assign_word(in, kFuncNames, c.func);
      case 1: return assign(in.u8(), c.inputs);
      case 2: return read_plain_time(in, c.t1);
      case 3: return read_plain_time(in, c.t2);
      default: return assign(in.u8(), c.negate);
    }
  });
}

// The array must have exactly as many elements as `channels`: one too few fails at the missing
// comma, one too many at the closing bracket. Channels read before a failure stay overwritten, so
// the caller has to drop the record.
bool read_plain_channels(PlainText& in, Channels& channels) {
  if (!in.consume('[')) return false;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i > 0 && !in.consume(',')) return false;
    if (!read_plain_channel(in, channels[i])) return false;
  }
  return in.consume(']');
}

bool read_plain_watchdog(PlainText& in, Watchdog& w) {
  static constexpr std::array<std::string_view, 2> keys = {"timeout_tenths", "outputs"};
  return in.object(
      keys, [&](std::size_t i) { return assign(in.u8(), i == 0 ? w.timeout_tenths : w.outputs); });
}

}  // namespace

json::Json to_json(const StoredConfig& config) {
  json::Json out = json::Json::object();
  out["version"] = config.version;
  out["module_name"] = config.module_name;
  out["channels"] = to_json(config.channels);
  out["watchdog"] = to_json(config.watchdog);
  return out;
}

// Fields are read in a fixed order and the first failure returns, so a text with several faults
// reports only the earliest in this order.
std::expected<StoredConfig, std::string> read_stored_config(const json::Json& value) {
  if (auto ok = json::expect_object(value, "struct StoredConfig"); !ok) {
    return std::unexpected(ok.error());
  }
  auto version = json::read_field(value, "version", json::read_u8);
  if (!version) return std::unexpected(version.error());
  auto module_name = json::read_field(value, "module_name", json::read_string);
  if (!module_name) return std::unexpected(module_name.error());
  auto channels = json::read_field(value, "channels", read_channels);
  if (!channels) return std::unexpected(channels.error());
  auto watchdog = json::read_field(value, "watchdog", read_watchdog);
  if (!watchdog) return std::unexpected(watchdog.error());
  return StoredConfig{*version, std::move(*module_name), *channels, *watchdog};
}

// Filled in place while reading; the half-filled record is discarded unless the whole text was
// accepted.
std::optional<StoredConfig> read_plain_stored_config(std::string_view text) {
  static constexpr std::array<std::string_view, 4> keys = {"version", "module_name", "channels",
                                                           "watchdog"};
  PlainText in(text);
  StoredConfig config;
  const bool read = in.object(keys, [&](std::size_t i) {
    switch (i) {
      case 0: return assign(in.u8(), config.version);
      case 1: {
        auto name = in.string();
        if (!name) return false;
        config.module_name.assign(*name);
        return true;
      }
      case 2: return read_plain_channels(in, config.channels);
      default: return read_plain_watchdog(in, config.watchdog);
    }
  });
  // Text after the closing brace, other than blanks, also counts as not plain.
  if (!read || !in.at_end()) return std::nullopt;
  return config;
}

std::expected<StoredConfig, std::string> parse_stored_config(std::string_view text) {
  // What this program wrote is read directly; anything else, and every
  // error, goes through the strict reader.
  if (auto plain = read_plain_stored_config(text)) return std::move(*plain);
  // Starts again from the beginning of the text; nothing from the failed first attempt carries
  // over.
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return read_stored_config(*value);
}

std::expected<std::string, std::string> to_file_text(const StoredConfig& config) {
  try {
    // dump throws on a string that is not valid UTF-8; the catch turns that into an error value,
    // so callers need no handler.
    return to_json(config).dump(2);
  } catch (const json::Json::exception& e) {
    std::string reason = e.what();
    // Drop nlohmann's "[json.exception.type_error.316] " prefix.
    if (auto pos = reason.find("] "); pos != std::string::npos) reason.erase(0, pos + 2);
    return std::unexpected(std::move(reason));
  }
}

}  // namespace orlan
