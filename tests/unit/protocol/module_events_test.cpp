/*
 * Checks the step from a line received from the module to an event for the user interface.
 * dispatch parses the line and emits one event whose name depends on the kind of report; a line
 * that cannot be parsed becomes a parse-error event carrying the message, and an unhandled opcode
 * emits nothing. The write-progress payloads are checked separately, through to_json alone.
 */
#include "core/protocol/module_events.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/link/serial_link.hpp"
#include "support/recording_app.hpp"

namespace orlan {
namespace {

struct DispatchCase {
  std::string line;
  std::string event;    // empty: no event at all
  std::string payload;  // compact JSON text
};

// Each line gives exactly the one event (or none) with exactly this payload.
TEST(ModuleEvents, DispatchEmitsOneEventPerReport) {
  // Payloads are compared as text, so key order counts as well. IAB shows the decoding: A is 1 and
  // B is 2, giving 0x12, hence 18. A watchdog report without a second byte yields outputs 0.
  const DispatchCase cases[] = {
      {"UXAB", "module://identity",
       R"({"model":"AB","suffix":"X","connector":"B","firmware":"","serial":[0,0,0,0,0,0],"name":""})"},
      {"V1.07", "module://version", R"("1.07")"},
      {"V", "module://version", R"("")"},
      {"SBHFGDEBC@A@@@@IJ", "module://serial", "[0,0,1,35,69,103]"},
      {"NPump 2", "module://name", R"("Pump 2")"},
      {"NK\xC3\xBC"
       "che",
       "module://name",
       "\"K\xC3\xBC"
       "che\""},
      {"Z2@D@C@E@@@B@A@@@@", "module://channel",
       R"({"index":2,"channel":{"func":"blink","inputs":3,"t1":{"value":5,"base":"ms"},)"
       R"("t2":{"value":2,"base":"s"},"negate":0}})"},
      {"DCB", "module://watchdog", R"({"timeout_tenths":50,"outputs":0})"},
      {"DCB@AP", "module://watchdog", R"({"timeout_tenths":50,"outputs":1})"},
      {"IAB", "module://inputs", "18"},
      {"OOO", "module://outputs", "255"},
      {">", "module://alive", "null"},
      {"S@@", "module://parse-error", R"("malformed S response: expected 8 bytes, got 1")"},
      {"\xC3\xA4", "module://parse-error", "\"unknown response opcode '\xC3\xA4'\""},
      {"NA\tB", "module://name", R"("A\tB")"},
      {"q", "", ""},
      {"#", "", ""},
  };
  for (const auto& c : cases) {
    // A fresh app for each line keeps earlier events out of the count below.
    test::RecordingApp app;
    dispatch(app, c.line);
    const auto events = app.events();
    if (c.event.empty()) {
      EXPECT_TRUE(events.empty()) << c.line;
      continue;
    }
    // This has to be the fatal form, because events[0] is read next and must exist.
    ASSERT_EQ(events.size(), 1u) << c.line;
    EXPECT_EQ(events[0].name, c.event) << c.line;
    EXPECT_EQ(json::to_text(events[0].payload), c.payload) << c.line;
  }
}

// The serial link hands lines over through its hook; nothing is kept between
// lines, so a bad line does not disturb the next.
TEST(ModuleEvents, DispatchServesAsTheLineHookAndKeepsNoState) {
  // The assignment also proves at compile time that dispatch fits the hook's signature.
  const LineHook hook = &dispatch;
  test::RecordingApp app;
  for (const std::string line : {"IAB", "I1A", "q", "IAC"}) hook(app, line);
  const std::vector<std::string> names = {"module://inputs", "module://parse-error",
                                          "module://inputs"};
  EXPECT_EQ(app.names(), names);
  // 0x13 is 19: the last line is decoded normally although a malformed and an unhandled line came
  // before it.
  EXPECT_EQ(app.events().back().payload, json::Json(19));
}

TEST(ModuleEvents, WriteProgressPutsKindFirst) {
  const std::pair<WriteProgress, std::string> cases[] = {
      {write_progress::Writing{0}, R"({"kind":"writing","index":0})"},
      {write_progress::Writing{7}, R"({"kind":"writing","index":7})"},
      {write_progress::Rebooting{}, R"({"kind":"rebooting"})"},
      {write_progress::Done{}, R"({"kind":"done"})"},
  };
  for (const auto& [progress, text] : cases) EXPECT_EQ(json::to_text(to_json(progress)), text);
}

}  // namespace
}  // namespace orlan
