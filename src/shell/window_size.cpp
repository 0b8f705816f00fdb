/*
 * Works out the window's opening and minimum size, and turns the remembered state into JSON text
 * and back. Nothing is shared between calls. What read_saved_window accepts is only checked for
 * plausibility; plan_window then fits it to the screen.
 */
#include "shell/window_size.hpp"

#include <algorithm>

#include "core/base/strict_json.hpp"

namespace orlan::shell {

WindowPlan plan_window(std::optional<Size> work_area, const std::optional<SavedWindow>& saved) {
  const Size area = work_area.value_or(kPreferredSize);
  // Each side is limited on its own: a work area of 1366 × 728 gives a minimum of 1280 × 728.
  const Size minimum{std::min(kPreferredSize.width, area.width),
                     std::min(kPreferredSize.height, area.height)};
  // A remembered size that no longer fits (another monitor) shrinks to the
  // work area; one below the minimum grows to it.
  const auto fit = [&](Size s) {
    // The minimum never exceeds the area, so the bounds are in the order std::clamp requires. With
    // that same area, a saved 1920 × 600 becomes 1366 × 728.
    const Size largest{std::max(area.width, minimum.width), std::max(area.height, minimum.height)};
    return Size{std::clamp(s.width, minimum.width, largest.width),
                std::clamp(s.height, minimum.height, largest.height)};
  };
  if (!saved) return {minimum, minimum, false};
  return {fit(saved->size), minimum, saved->maximized};
}

std::optional<SavedWindow> read_saved_window(const std::string& text) {
  const auto value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto number = [&](const char* key) -> std::optional<int> {
    const auto found = value->find(key);
    if (found == value->end() || !found->is_number_integer()) return std::nullopt;
    // Read wide and checked before narrowing, so that a huge number is refused rather than wrapped
    // into a plausible int.
    const auto n = found->get<long long>();
    if (n <= 0 || n > 100'000) return std::nullopt;
    return static_cast<int>(n);
  };
  const auto width = number("width");
  const auto height = number("height");
  const auto maximized = value->find("maximized");
  if (!width || !height || maximized == value->end() || !maximized->is_boolean()) {
    return std::nullopt;
  }
  return SavedWindow{{*width, *height}, maximized->get<bool>()};
}

std::string saved_window_text(const SavedWindow& saved) {
  json::Json out = json::Json::object();
  out["width"] = saved.size.width;
  out["height"] = saved.size.height;
  out["maximized"] = saved.maximized;
  return json::to_text(out) + "\n";
}

}  // namespace orlan::shell
