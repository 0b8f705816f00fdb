#pragma once
// Failures the user can put right, said in plain English from the error
// record's code and values (never from its message, which is the core's
// own wording and may change).
#include <optional>
#include <string>
#include <string_view>

#include "core/base/strict_json.hpp"

namespace orlan::cli {

// The sentence for an error record {"code", "message", "values"}, or nothing
// when its code has no phrasing here or a value it needs is missing (the
// record's message serves then). A port that would not open is phrased only
// when another program holds it (who, when the record says); the verbs follow
// it with the port's diagnosis, which says more.
std::optional<std::string> phrase_error(const json::Json& record);

// Why an entry of the configuration folder is no configuration, from the
// store's reason code ("not_json" → "not JSON"); the code itself when it is
// one this build does not know.
std::string unreadable_reason(std::string_view code);

}  // namespace orlan::cli
