/*
 * Feeds reports to a ModuleReport, one event name and JSON payload at a time, and checks which
 * items it still lacks and when its settings can be read. Payloads that do not read must leave the
 * list of missing items at its full length.
 */
#include "core/journal/module_report.hpp"

#include <gtest/gtest.h>

namespace orlan {
namespace {

using json::Json;

Json channel_event(int index, const char* func) {
  return {{"index", index},
          {"channel",
           {{"func", func},
            {"inputs", 1},
            {"t1", {{"value", 1}, {"base", "s"}}},
            {"t2", {{"value", 0}, {"base", "ms"}}},
            {"negate", 0}}}};
}

TEST(ModuleReportTest, SettingsAreCompleteBeforeTheIdentityAndLiveState) {
  ModuleReport report;
  EXPECT_EQ(report.missing().size(), 15u);
  EXPECT_FALSE(report.has_settings());

  report.take("module://name", Json("Pump"));
  for (int i = 0; i < 8; ++i) report.take("module://channel", channel_event(i, "direct"));
  report.take("module://channel", channel_event(3, "blink"));  // a later report wins
  report.take("module://watchdog", {{"timeout_tenths", 9}, {"outputs", 2}});
  EXPECT_TRUE(report.has_settings());
  EXPECT_FALSE(report.complete());
  // Of the fifteen items missing at the start, the name, eight channels and the watchdog have come
  // in, which leaves these five. Channel 3 was reported twice but counts once.
  EXPECT_EQ(report.missing(),
            (std::vector<std::string>{"identity", "version", "serial", "inputs", "outputs"}));
  const StoredConfig settings = report.settings();
  EXPECT_EQ(settings.module_name, "Pump");
  EXPECT_EQ(settings.channels[3].func, Func::Blink);
  EXPECT_EQ(settings.channels[4].func, Func::Direct);
  EXPECT_EQ(settings.watchdog, (Watchdog{9, 2}));
}

TEST(ModuleReportTest, ReportsThatDoNotReadAreNotCounted) {
  ModuleReport report;
  // The eight channels are numbered from 0, so 8 is one past the last.
  report.take("module://channel", channel_event(8, "direct"));  // no such channel
  report.take("module://channel", channel_event(0, "Direct"));  // no such function
  // 256 is one more than eight bits can hold.
  report.take("module://inputs", Json(256));
  report.take("module://watchdog", Json("DCB"));
  report.take("serial://line", Json("I@A"));
  const auto missing = report.missing();
  EXPECT_EQ(missing.size(), 15u);
}

}  // namespace
}  // namespace orlan
