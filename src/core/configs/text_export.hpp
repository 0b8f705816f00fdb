#pragma once
// The kinds of text the interface may export through the save dialog, by
// key: the file name extension each is saved with. Pure, so that the
// command's argument check needs no dialog.
#include <string_view>

namespace orlan {

// "csv" gives "csv"; a key that names no kind gives an empty view.
constexpr std::string_view text_export_extension(std::string_view key) {
  return key == "csv" ? std::string_view("csv") : std::string_view();
}

}  // namespace orlan
