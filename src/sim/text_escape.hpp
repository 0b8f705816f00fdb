#pragma once
// Makes received bytes safe for one line of a text log: valid UTF-8 stays as
// it is, control bytes, 0x7F and bytes that are not valid UTF-8 become "\xHH",
// a backslash becomes "\\".
#include <string>
#include <string_view>

namespace orlan::sim {

std::string escape_for_log(std::string_view bytes);

}  // namespace orlan::sim
