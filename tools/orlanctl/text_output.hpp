#pragma once
// How the tool shows things to a person: pure text building, no I/O (the
// one exception: saved times are shown in the local time zone).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/strict_json.hpp"

namespace orlan::cli {

// The eight bits of a mask, bit 0 first: 0b0000'0101 gives "10100000".
std::string bit_string(std::uint8_t mask);

// "[#########-----------]  12/40" in `width` cells for the bar.
std::string progress_bar(std::size_t current, std::size_t total, std::size_t width = 30);

// A JSON document for a person: two-space indent, ending with a newline.
std::string pretty(const json::Json& value);

// The error value of a failed call, in a sentence: an error record's phrasing
// (see error_phrases.hpp), else its message, and its code
// ("not connected [not_connected]"); a plain string as it is.
std::string error_sentence(const json::Json& error);

// A line from the module as it may go to a terminal: control characters
// (C0, DEL, C1) and the backslash escaped as in the core's error texts
// ("\u{1b}", "\t", "\\"), everything else as it is. `line` is UTF-8.
std::string printable(std::string_view line);

// Name and description of each port, the USB serial number beside the
// description when there is one; "-" for a port without a description.
std::string ports_table(const json::Json& ports);

// A diagnose_port record for a person: what to do, the command to run on a
// line of its own, and the facts behind it that matter (who holds the port;
// its group, and whether the user is in it).
std::string diagnosis_text(const json::Json& diagnosis);

// Name and local save time of each stored configuration; "-" when unknown.
std::string configs_table(const json::Json& entries);

}  // namespace orlan::cli
