// When flash has heard enough of the module to take the port.
#include <gtest/gtest.h>

#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

Json channel_event(int index) {
  return {{"index", index},
          {"channel",
           {{"func", "direct"},
            {"inputs", 1},
            {"t1", {{"value", 1}, {"base", "s"}}},
            {"t2", {{"value", 0}, {"base", "ms"}}},
            {"negate", 0}}}};
}

void take(Observed& o, std::string_view event, const Json& payload) {
  o.report.take(event, payload);
  if (event == "module://identity") o.identified = true;
}

Observed heard(bool names_itself, bool settings) {
  Observed o;
  take(o, "module://identity", {{"model", "R8IO"}, {"suffix", "A"}});
  if (names_itself) {
    take(o, "module://version", Json("2.14"));
    take(o, "module://serial", Json::array({0, 0, 1, 35, 69, 103}));
  }
  if (settings) {
    take(o, "module://name", Json("Pump"));
    for (int i = 0; i < 8; ++i) take(o, "module://channel", channel_event(i));
    take(o, "module://watchdog", {{"timeout_tenths", 9}, {"outputs", 2}});
  }
  return o;
}

// Reports that keep coming (inputs, outputs) never leave the line quiet: the
// wait must end on what was heard, not on silence.
TEST(ReadyToFlash, EndsOnceWhatItNeedsIsInWhileReportsKeepComing) {
  using namespace std::chrono_literals;
  const auto now = Clock::now();
  struct Case {
    std::string name;
    Observed heard;
    bool backup;
    Clock::time_point last_line;
    bool ready;
  };
  const std::vector<Case> cases = {
      {"everything, reports flowing", heard(true, true), true, now, true},
      {"no backup wanted, reports flowing", heard(true, false), false, now, true},
      {"the settings to back up are missing", heard(true, false), true, now - 1s, false},
      {"nothing yet", Observed{}, false, now - 1s, false},
      // A module that never names itself in full is taken once it is quiet.
      {"no version or serial, still talking", heard(false, true), true, now, false},
      {"no version or serial, quiet", heard(false, true), true, now - 300ms, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.heard.last_line = c.last_line;
    EXPECT_EQ(ready_to_flash(c.heard, c.backup, now, 300ms), c.ready);
  }
}

}  // namespace
}  // namespace orlan::cli::verb
