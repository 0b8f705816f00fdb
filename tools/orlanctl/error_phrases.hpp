#pragma once
// Failures the user can put right, said in plain English from the error
// record's code and values (never from its message, which is the core's
// own wording and may change).
#include <optional>
#include <string>

#include "core/base/strict_json.hpp"

namespace orlan::cli {

// The sentence for an error record {"code", "message", "values"}, or nothing
// when its code has no phrasing here or a value it needs is missing (the
// record's message serves then). A port that would not open is phrased only
// when another program holds it (who, when the record says); the verbs follow
// it with the port's diagnosis, which says more.
std::optional<std::string> phrase_error(const json::Json& record);

}  // namespace orlan::cli
