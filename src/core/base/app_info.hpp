#pragma once
// Application metadata compiled into the program.
#include <string_view>

namespace orlan::app_info {

inline constexpr std::string_view product_name = "Orlan Config";
inline constexpr std::string_view package_name = "orlan-config";
inline constexpr std::string_view version = "1.0.0";
// Reverse-domain identifier; names the per-user configuration directory.
inline constexpr std::string_view identifier = "net.orlan.config";

}  // namespace orlan::app_info
