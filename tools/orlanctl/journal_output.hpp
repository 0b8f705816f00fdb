#pragma once
// The service journal for a person and for a spreadsheet. Pure text
// building; the table shows times in the local time zone.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal/journal.hpp"
#include "core/journal/journal_csv.hpp"

namespace orlan::cli {

// "2027-01-04 09:33:19" in the local time zone.
std::string local_time_text(std::int64_t at_ms);

// Time, who, host, serial, model, operation and result of each entry, in
// aligned columns under a heading; the result names the error of a failure
// ("failed (could_not_open)").
std::string journal_table(const std::vector<Entry>& entries);

}  // namespace orlan::cli
