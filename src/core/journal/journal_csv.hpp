#pragma once
// The service journal for a spreadsheet: the same columns from orlanctl's
// export and the window's. Pure text building.
#include <string>
#include <string_view>
#include <vector>

#include "core/journal/journal.hpp"

namespace orlan {

// One field as RFC 4180 wants it: in double quotes, with each quote doubled,
// when it holds a comma, a quote, CR or LF; else as it is.
std::string csv_field(std::string_view text);

// A line of column names, then one line per entry; every line ends in CRLF.
std::string journal_csv(const std::vector<Entry>& entries);

}  // namespace orlan
