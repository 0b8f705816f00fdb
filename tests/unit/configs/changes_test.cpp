/*
 * Checks how plan_write compares a current and a wanted ConfigSide and lists what a write would
 * change, and how that list becomes JSON. Each part of a side may be absent: absent from wanted it
 * yields no row, absent from current it leaves the old value unknown. read_inputs and times_used
 * are tested first because their results end up in the rows, as the reading of the inputs and the
 * unused mark on times. The last test covers the way in, from JSON to a side.
 */
#include "core/configs/changes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orlan {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The times come last here, though Channel keeps them before negate, so that cases about inputs
// can leave them out. Left out, a time is 0 ms.
Channel channel(Func func, std::uint8_t inputs, std::uint8_t negate, Time t1 = {}, Time t2 = {}) {
  return Channel{func, inputs, t1, t2, negate};
}

TEST(InputReading, SplitsTheMasksIntoWhatTheModuleApplies) {
  struct Case {
    std::uint8_t inputs, negate;
    InputReading reading;
  };
  // The reading lists plain, negated and no effect in that order: the inputs without a negate bit,
  // the bits set in both masks, and the negate bits whose input is not selected. Inputs 1001 with
  // negate 1000 give 0001, 1000 and 0.
  const Case cases[] = {
      {0b0000'0001, 0xFF, {0, 0b0000'0001, 0b1111'1110}},  // a legacy "all negated" channel
      {0b0000'1001, 0b0000'1000, {0b0000'0001, 0b0000'1000, 0}},
      {0, 0b0100'0000, {0, 0, 0b0100'0000}},
      {0b0100'0000, 0b0100'0000, {0, 0b0100'0000, 0}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_inputs(c.inputs, c.negate), c.reading) << int(c.inputs) << "/" << int(c.negate);
  }
}

TEST(TimesUsed, FollowsTheFunction) {
  EXPECT_EQ(times_used(Func::Blink), (TimesUsed{true, true}));
  EXPECT_EQ(times_used(Func::Period), (TimesUsed{true, true}));
  EXPECT_EQ(times_used(Func::Anzug), (TimesUsed{true, false}));
  EXPECT_EQ(times_used(Func::Puls0), (TimesUsed{true, false}));
  EXPECT_EQ(times_used(Func::Direct), (TimesUsed{}));
  EXPECT_EQ(times_used(Func::Null), (TimesUsed{}));
  EXPECT_EQ(times_used(Func::Cross), (TimesUsed{}));
}

// Every one of a channel's seven values, changed alone, lists its channel:
// an empty list must mean that the write changes nothing.
TEST(PlanWrite, EveryValueOfAChannelYieldsARow) {
  const Channel base =
      channel(Func::Blink, 0b0100'0000, 0b0100'0000, {5, TimeBase::Ms}, {2, TimeBase::S});
  struct Case {
    const char* what;
    Channel changed;
    ChangeField field;
  };
  // Edits a copy, so each case differs from base in a single value and must yield exactly one row.
  auto with = [&](auto edit) {
    Channel c = base;
    edit(c);
    return c;
  };
  const Case cases[] = {
      {"func", with([](Channel& c) { c.func = Func::Period; }), ChangeField::Function},
      // The same look on a card (input 6 negated either way), a different module.
      {"inputs", with([](Channel& c) { c.inputs = 0; }), ChangeField::Inputs},
      {"negate", with([](Channel& c) { c.negate = 0xFF; }), ChangeField::Inputs},
      {"t1.value", with([](Channel& c) { c.t1.value = 6; }), ChangeField::T1},
      {"t1.base", with([](Channel& c) { c.t1.base = TimeBase::S; }), ChangeField::T1},
      {"t2.value", with([](Channel& c) { c.t2.value = 3; }), ChangeField::T2},
      {"t2.base", with([](Channel& c) { c.t2.base = TimeBase::Min; }), ChangeField::T2},
  };
  ConfigSide current;
  current.channels[6] = base;
  for (const Case& c : cases) {
    ConfigSide wanted;
    wanted.channels[6] = c.changed;
    const auto changes = plan_write(current, wanted);
    // inputs and negate share one field. Clearing inputs moves bit 6 from negated to no effect,
    // while negate 0xFF leaves it negated and adds seven bits without effect; either way one
    // Inputs row must come out.
    ASSERT_EQ(changes.size(), 1U) << c.what;
    EXPECT_EQ(changes[0].field, c.field) << c.what;
    EXPECT_EQ(changes[0].channel, std::optional<std::size_t>(6)) << c.what;
  }
  ConfigSide same;
  same.channels[6] = base;
  EXPECT_THAT(plan_write(current, same), IsEmpty());
}

TEST(PlanWrite, ListsNameChannelsAndWatchdogInWriteOrder) {
  StoredConfig module;
  module.module_name = "Pump";
  module.channels[2] = channel(Func::Blink, 3, 0, {5, TimeBase::Ms}, {2, TimeBase::S});
  module.watchdog = {50, 1};
  // Copied from module, so just the parts edited below can differ. Channel 2 keeps its times,
  // which is why it gets no T1 or T2 row although its function changes.
  StoredConfig wanted = module;
  wanted.module_name = "Pump 2";
  wanted.channels[2] = channel(Func::Direct, 1, 0, {5, TimeBase::Ms}, {2, TimeBase::S});
  wanted.channels[0].t2 = {1, TimeBase::H};
  wanted.watchdog = {15, 3};

  const auto changes = plan_write(module, wanted);
  std::vector<std::pair<ChangeField, std::optional<std::size_t>>> order;
  // The name comes first, then the channels by rising index, then the watchdog. Channel 0
  // therefore precedes channel 2 although it was edited later.
  for (const auto& c : changes) order.emplace_back(c.field, c.channel);
  using F = ChangeField;
  EXPECT_THAT(order, ElementsAre(std::pair{F::Name, std::optional<std::size_t>()},
                                 std::pair{F::T2, std::optional<std::size_t>(0)},
                                 std::pair{F::Function, std::optional<std::size_t>(2)},
                                 std::pair{F::Inputs, std::optional<std::size_t>(2)},
                                 std::pair{F::Timeout, std::optional<std::size_t>()},
                                 std::pair{F::Outputs, std::optional<std::size_t>()}));
  // The null function uses no time: the row says the time is written without effect.
  EXPECT_TRUE(changes[1].unused);
}

TEST(PlanWrite, OnlyWantedPartsCountAndUnknownCurrentValuesHaveNoFrom) {
  ConfigSide current;  // nothing reported yet
  ConfigSide wanted;
  wanted.channels[3] = channel(Func::Direct, 8, 0);
  // Channel 3's times are 0 ms, yet both get a row: an unknown current value does not count as
  // equal to a default one. The name and watchdog are absent from wanted and add none.
  const auto changes = plan_write(current, wanted);
  ASSERT_EQ(changes.size(), 4U);  // function, inputs, t1, t2
  for (const auto& c : changes) EXPECT_TRUE(std::holds_alternative<std::monostate>(c.from));
  EXPECT_THAT(plan_write(wanted, ConfigSide{}), IsEmpty());
}

TEST(PlanWrite, JsonCarriesTheValuesAndTheReading) {
  ConfigSide current;
  current.channels[6] = channel(Func::Direct, 64, 64);
  ConfigSide wanted;
  wanted.channels[6] = channel(Func::Direct, 0, 64);
  const auto out = to_json(plan_write(current, wanted));
  EXPECT_EQ(json::to_text(out),
            R"([{"field":"inputs","channel":6,)"
            R"("from":{"inputs":64,"negate":64,"reading":{"plain":0,"negated":64,"no_effect":0}},)"
            R"("to":{"inputs":0,"negate":64,"reading":{"plain":0,"negated":0,"no_effect":64}}}])");

  ConfigSide named;
  named.module_name = "A";
  named.watchdog = Watchdog{0, 1};
  ConfigSide renamed;
  renamed.module_name = "B";
  // The outputs stay 1, so the watchdog adds a timeout row alone. Channel 0 has no current value,
  // so its four rows carry a null "from".
  renamed.watchdog = Watchdog{10, 1};
  renamed.channels[0] = channel(Func::Null, 0, 0, {1, TimeBase::S});
  EXPECT_EQ(json::to_text(to_json(plan_write(named, renamed))),
            R"([{"field":"name","from":"A","to":"B"},)"
            R"({"field":"function","channel":0,"from":null,"to":"null"},)"
            R"({"field":"inputs","channel":0,"from":null,"to":{"inputs":0,"negate":0,)"
            R"("reading":{"plain":0,"negated":0,"no_effect":0}}},)"
            R"({"field":"t1","channel":0,"from":null,"to":{"value":1,"base":"s"},)"
            R"("function":"null","unused":true},)"
            R"({"field":"t2","channel":0,"from":null,"to":{"value":0,"base":"ms"},)"
            R"("function":"null","unused":true},)"
            R"({"field":"timeout","from":0,"to":10}])");
}

TEST(ReadConfigSide, TakesEachPartOrNoneAndRefusesBadValues) {
  auto side = read_config_side(*json::parse(
      R"({"channels":[null,null,null,null,null,null,null,)"
      R"({"func":"direct","inputs":1,"t1":{"value":0,"base":"s"},"t2":{"value":0,"base":"s"},"negate":0}],)"
      R"("watchdog":null,"module_name":"x","extra":1})"));
  ASSERT_TRUE(side.has_value()) << side.error();
  EXPECT_FALSE(side->channels[0].has_value());
  EXPECT_TRUE(side->channels[7].has_value());
  EXPECT_FALSE(side->watchdog.has_value());
  EXPECT_EQ(side->module_name, std::optional<std::string>("x"));

  EXPECT_TRUE(read_config_side(*json::parse("{}")).has_value());
  // Each text is well-formed JSON, so the refusal has to come from read_config_side: an array at
  // the top, a channel list of the wrong length, a watchdog without its timeout, a name that is a
  // number, and a name given twice.
  for (const char* bad : {R"([])", R"({"channels":[null]})", R"({"watchdog":{"outputs":1}})",
                          R"({"module_name":3})", R"({"module_name":"a","module_name":"b"})"}) {
    EXPECT_FALSE(read_config_side(*json::parse(bad)).has_value()) << bad;
  }
}

}  // namespace
}  // namespace orlan
