/*
 * Checks how config_changes compares the settings a module holds with those in a file, and how the
 * resulting rows read as text and as JSON. The table test builds both sides from bench(), edits
 * each one separately and compares the change_text rows in order, so wording, units and sequence
 * are all fixed by it. The JSON test sends such rows through to_json instead, which adds the
 * field's name and channel number. In either form the module's value comes first and the file's
 * second.
 */
#include "orlanctl/config_changes.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace orlan::cli {
namespace {

using json::Json;

// A module as it might be found: a few channels in use, the watchdog on.
StoredConfig bench() {
  StoredConfig c;
  c.module_name = "Bench module";
  // Inputs (second) and negate (last) are bit masks with bit n for input In, so 0b11 on channel 2
  // reads "I0, I1". TimeBase::Ms counts steps of 100 ms: {5, Ms} is 500 ms.
  c.channels[0] = {Func::Direct, 0b0000'0001, {0, TimeBase::Ms}, {0, TimeBase::Ms}, 0};
  c.channels[1] = {Func::Anzug, 0b0000'0010, {3, TimeBase::S}, {0, TimeBase::Ms}, 0};
  c.channels[2] = {Func::Blink, 0b0000'0011, {5, TimeBase::Ms}, {2, TimeBase::S}, 0};
  c.channels[3] = {Func::Period, 0b0000'1000, {1, TimeBase::Min}, {90, TimeBase::Min}, 0};
  // 50 tenths make 5 s, and bits 0 and 7 stand for O0 and O7. The expected rows quote bench()'s
  // values on their left side, so changing one here means changing those rows too.
  c.watchdog = {50, 0b1000'0001};
  return c;
}

using Edit = std::function<void(StoredConfig&)>;
// Does nothing but is still callable; the loop calls both edits of a case unconditionally, and an
// empty std::function would throw there.
const Edit kAsIs = [](StoredConfig&) {};

struct Case {
  const char* what;
  Edit module;  // applied to bench() for what the module holds
  Edit file;    // applied to bench() for what the file holds
  // The complete expected output in order; an empty list means the two sides must count as equal.
  std::vector<std::string> rows;
};

TEST(ConfigChangesTest, OneRowPerChangedFieldInTheEditorsWordsAndUnits) {
  const std::vector<Case> cases = {
      {"the same settings", kAsIs, kAsIs, {}},
      // functions
      {"a function",
       kAsIs,
       [](StoredConfig& c) { c.channels[2].func = Func::Direct; },
       {"Output O2 · Function: Blink (pulse / pause) → Direct"}},
      {"none and remote",
       [](StoredConfig& c) { c.channels[7].func = Func::Cross; },
       [](StoredConfig& c) { c.channels[7].func = Func::Null; },
       {"Output O7 · Function: Remote / cross → None"}},
      // inputs
      {"an input less",
       kAsIs,
       [](StoredConfig& c) { c.channels[2].inputs = 0b01; },
       {"Output O2 · Inputs: I0, I1 → I0"}},
      {"no input left",
       kAsIs,
       [](StoredConfig& c) { c.channels[1].inputs = 0; },
       {"Output O1 · Inputs: I1 → —"}},
      {"an input negated",
       kAsIs,
       [](StoredConfig& c) { c.channels[2].negate = 0b10; },
       {"Output O2 · Inputs: I0, I1 → I0, ¬I1"}},
      {"a negation taken back, a negated input added",
       [](StoredConfig& c) { c.channels[0].negate = 0b1; },
       [](StoredConfig& c) {
         // Bits 0 and 7 drive the output but only bit 7 is negated, so I0 loses its mark and I7
         // arrives with one. Both masks feed a single Inputs row.
         c.channels[0].inputs = 0b1000'0001;
         c.channels[0].negate = 0b1000'0000;
       },
       {"Output O0 · Inputs: ¬I0 → I0, ¬I7"}},
      {"a negation of an input that drives nothing",
       kAsIs,
       [](StoredConfig& c) { c.channels[0].negate = 0b10; },
       {"Output O0 · Inputs: I0 → I0 (¬I1 without effect)"}},
      // One look on the channel card (input I6 negated), two different modules.
      {"an input dropped under its negation",
       [](StoredConfig& c) {
         c.channels[6] = {Func::Direct, 0b0100'0000, {}, {}, 0b0100'0000};
       },
       [](StoredConfig& c) {
         // Only the input mask differs here. The negate bit is the same on both sides, and the row
         // has to say that it is without effect once I6 no longer drives the output.
         c.channels[6] = {Func::Direct, 0, {}, {}, 0b0100'0000};
       },
       {"Output O6 · Inputs: ¬I6 → — (¬I6 without effect)"}},
      // What a legacy file with its "all negated" byte gives.
      {"all negate bits on one input",
       kAsIs,
       [](StoredConfig& c) { c.channels[0].negate = 0xFF; },
       {"Output O0 · Inputs: I0 → ¬I0 (¬I1, ¬I2, ¬I3, ¬I4, ¬I5, ¬I6, ¬I7 without effect)"}},
      // times: the label follows the file's function, the unit its base
      {"a time's base",
       kAsIs,
       [](StoredConfig& c) { c.channels[2].t1.base = TimeBase::S; },
       {"Output O2 · Pulse (t1): 500 ms → 5 s"}},
      {"a time's value in steps of 100 ms",
       kAsIs,
       [](StoredConfig& c) { c.channels[2].t1.value = 20; },
       {"Output O2 · Pulse (t1): 500 ms → 2000 ms"}},
      {"the one time of a delay",
       kAsIs,
       [](StoredConfig& c) {
         c.channels[1].t1 = {2, TimeBase::Min};
       },
       {"Output O1 · Time: 3 s → 2 min"}},
      {"a pause and a period",
       kAsIs,
       [](StoredConfig& c) {
         c.channels[2].t2 = {1, TimeBase::H};
         c.channels[3].t2 = {100, TimeBase::H};
       },
       {"Output O2 · Pause (t2): 2 s → 1 h", "Output O3 · Period (t2): 90 min → 100 h"}},
      {"a function that starts using a time",
       kAsIs,
       [](StoredConfig& c) {
         // t1 stays at 3 s, so it gets no row even though Blink labels it differently from a
         // delay. t2 goes from 0 to 4 steps of 100 ms, hence 400 ms.
         c.channels[1] = {Func::Blink, 0b10, {3, TimeBase::S}, {4, TimeBase::Ms}, 0};
       },
       {"Output O1 · Function: Turn-on delay → Blink (pulse / pause)",
        "Output O1 · Pause (t2): 0 ms → 400 ms"}},
      {"a time the file's function does not use",
       kAsIs,
       [](StoredConfig& c) {
         // Direct has no word of its own for t2, so the row falls back to the plain label "Time
         // t2". The stored value still differs and must not be passed over.
         c.channels[0].t2 = {7, TimeBase::S};
       },
       {"Output O0 · Time t2: 0 ms → 7 s"}},
      // name and watchdog
      {"the name",
       kAsIs,
       [](StoredConfig& c) { c.module_name = "Line 3"; },
       {"Name: Bench module → Line 3"}},
      {"a name taken away",
       kAsIs,
       [](StoredConfig& c) { c.module_name.clear(); },
       {"Name: Bench module → —"}},
      {"the timeout",
       kAsIs,
       [](StoredConfig& c) { c.watchdog.timeout_tenths = 15; },
       {"Timeout: 5 s → 1.5 s"}},
      {"the watchdog switched off and on",
       [](StoredConfig& c) { c.watchdog.timeout_tenths = 0; },
       [](StoredConfig& c) { c.watchdog.timeout_tenths = 255; },
       {"Timeout: 0 s — disabled → 25.5 s"}},
      {"the watchdog's outputs",
       kAsIs,
       [](StoredConfig& c) { c.watchdog.outputs = 0b100; },
       {"Activate outputs: O0, O7 → O2"}},
      {"no watchdog output left",
       kAsIs,
       [](StoredConfig& c) { c.watchdog.outputs = 0; },
       {"Activate outputs: O0, O7 → —"}},
      // the order: name, channels by number and field, watchdog
      {"everything at once",
       kAsIs,
       [](StoredConfig& c) {
         // config_changes sees only the finished configurations, so the sequence of these edits
         // cannot show in the rows. Channel 5 starts out unused, and its untouched t2 gives no
         // row; its input and negate bits together give one.
         c.watchdog = {0, 0};
         c.channels[5] = {Func::Puls0, 0b1, {9, TimeBase::S}, {0, TimeBase::Ms}, 0b1};
         c.channels[1].func = Func::Puls;
         c.module_name = "B";
       },
       {"Name: Bench module → B", "Output O1 · Function: Turn-on delay → On-pulse",
        "Output O5 · Function: None → Off-pulse", "Output O5 · Inputs: — → ¬I0",
        "Output O5 · Time: 0 ms → 9 s", "Timeout: 5 s → 0 s — disabled",
        "Activate outputs: O0, O7 → —"}},
  };
  for (const Case& c : cases) {
    // Fresh copies for every case keep one case's edits out of the next.
    StoredConfig module = bench();
    StoredConfig file = bench();
    c.module(module);
    c.file(file);
    std::vector<std::string> rows;
    for (const Change& change : config_changes(module, file)) rows.push_back(change_text(change));
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

TEST(ConfigChangesTest, JsonRowsNameTheFieldAndKeepTheValuesAsTheyAre) {
  StoredConfig module = bench();
  StoredConfig file = bench();
  file.module_name = "Tab\there";
  file.channels[3].t1 = {2, TimeBase::H};
  const std::vector<Change> changes = config_changes(module, file);
  // Fatal on a wrong count, because changes[0] is read further down.
  ASSERT_EQ(changes.size(), 2u);

  // In the raw literal \t reaches the JSON parser as an escape and becomes a real tab, so this
  // compares against the unescaped name. The name row carries no channel, while the t1 row does.
  EXPECT_EQ(to_json(changes), Json::parse(R"json([
    {"field": "name", "label": "Name", "from": "Bench module", "to": "Tab\there"},
    {"field": "t1", "channel": 3, "label": "Pulse (t1)", "from": "1 min", "to": "2 h"}])json"));
  // On a terminal the control character is shown, not obeyed.
  EXPECT_EQ(change_text(changes[0]), "Name: Bench module → Tab\\there");
}

}  // namespace
}  // namespace orlan::cli
