#pragma once
// The HEX file the flasher sends, checked before anything is sent. Pure:
// text in, records or the reason out.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/wire_error.hpp"

namespace orlan {

// The lines of a text: LF ends a line and a CR right before it is dropped; a
// last line without LF counts, a final LF adds no empty line. Nothing else is
// trimmed, so a byte-order mark stays part of the first line. Views into
// `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The records of a HEX file's content, or why it cannot be sent: not UTF-8
// (file read failure), no lines, an empty line, a line without the leading
// colon, a record that is not a well-formed Intel HEX record, a line after
// the end-of-file record, or a file that does not end with one (the first
// offending line, numbered from 1; for a missing end, the last line); last,
// a well-formed file without a data record holding a byte (no data, whose
// path the caller fills in).
std::expected<std::vector<std::string>, FlashError> hex_records(std::string_view content);

}  // namespace orlan
