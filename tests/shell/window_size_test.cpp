/*
 * Checks plan_window, which works out the opening size, the minimum size and the maximised flag
 * from the work area and the saved window, and the text form in which that window is kept.
 */
#include "shell/window_size.hpp"

#include <gtest/gtest.h>

namespace orlan::shell {
namespace {

TEST(WindowSize, OpensWithinTheWorkAreaAndNeverBelowWhatFits) {
  struct Case {
    const char* what;
    std::optional<Size> area;
    std::optional<SavedWindow> saved;
    WindowPlan plan;
  };
  // A plan lists the opening size, then the minimum. The minimum is 1280 × 800 cut to the work
  // area, and a saved size is held between the two: 1800 × 1000 on 1366 × 740 opens at 1366 × 740
  // with a minimum of 1280 × 740.
  const Case cases[] = {
      {"a large screen, first start", Size{1920, 1050}, {}, {{1280, 800}, {1280, 800}, false}},
      {"no monitor known", {}, {}, {{1280, 800}, {1280, 800}, false}},
      {"a 1366 × 768 laptop with a panel", Size{1366, 740}, {}, {{1280, 740}, {1280, 740}, false}},
      {"a small, narrow work area", Size{1024, 600}, {}, {{1024, 600}, {1024, 600}, false}},
      {"the size left last time",
       Size{1920, 1050},
       SavedWindow{{1500, 900}, false},
       {{1500, 900}, {1280, 800}, false}},
      {"maximised last time",
       Size{1920, 1050},
       SavedWindow{{1400, 850}, true},
       {{1400, 850}, {1280, 800}, true}},
      {"left on a bigger monitor",
       Size{1366, 740},
       SavedWindow{{1800, 1000}, false},
       {{1366, 740}, {1280, 740}, false}},
      {"kept below the minimum",
       Size{1920, 1050},
       SavedWindow{{300, 200}, false},
       {{1280, 800}, {1280, 800}, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_window(c.area, c.saved), c.plan) << c.what;
}

TEST(WindowSize, TheKeptFileIsReadBackAndAnythingElseIsIgnored) {
  const SavedWindow saved{{1500, 900}, true};
  EXPECT_EQ(read_saved_window(saved_window_text(saved)), saved);
  // A missing key, a quoted or negative number, or 1 in place of a boolean rejects the whole text;
  // no half-filled window comes back.
  for (const char* text : {"", "[]", "{}", R"({"width":1500,"height":900})",
                           R"({"width":"1500","height":900,"maximized":false})",
                           R"({"width":-1,"height":900,"maximized":false})",
                           R"({"width":1500,"height":900,"maximized":1})", "{\"width\":"}) {
    EXPECT_EQ(read_saved_window(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace orlan::shell
