// apply: one file onto several simulated modules at once.
#include <fmt/format.h>

#include "cli_fixture.hpp"

namespace orlan::cli::test {
namespace {

using json::Json;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ApplyTest : public CliTest {
 protected:
  // A module with a quick restart, serial ...:45:LAST, logging to its own file.
  sim::SimProcess module(int last, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--tick-ms",
                                     "0",
                                     "--boot-window-ms",
                                     "200",
                                     "--reboot-ms",
                                     "100",
                                     "--serial",
                                     fmt::format("0,0,1,35,69,{}", last),
                                     "--log",
                                     log_of(last).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return start_sim(args);
  }

  std::filesystem::path log_of(int last) const { return files / fmt::format("sim{}.log", last); }

  // The settings of a bench module, renamed and with channel 6 direct.
  std::filesystem::path wanted_file(const std::string& port) {
    const Outcome before = run({"read", "--port", port});
    EXPECT_EQ(before.status, kExitOk) << before.err;
    Json wanted = parsed(before.out);
    wanted.erase("module");
    wanted.erase("inputs");
    wanted.erase("outputs");
    wanted["module_name"] = "Line 3";
    wanted["channels"][6] = {{"func", "direct"},
                             {"inputs", 1},
                             {"t1", {{"value", 0}, {"base", "ms"}}},
                             {"t2", {{"value", 0}, {"base", "ms"}}},
                             {"negate", 0}};
    const auto file = files / "wanted.json";
    write_file(file, wanted.dump(2));
    return file;
  }
};

TEST_F(ApplyTest, WritesEveryModuleAtOnceAndVerifiesEach) {
  auto a = module(103);
  auto b = module(104);
  const auto file = wanted_file(a.device());

  const Outcome outcome =
      run({"apply", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.out << outcome.err;
  for (const auto& [port, serial] :
       {std::pair{a.device(), "00:00:01:23:45:67"}, std::pair{b.device(), "00:00:01:23:45:68"}}) {
    EXPECT_TRUE(contains(
        outcome.out, fmt::format("Changes to the module on {} ({}) (module value → value in {}):\n"
                                 "  Name: Bench module → Line 3\n",
                                 port, serial, file.string())))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, fmt::format("\n{}  {}  verified\n", port, serial)))
        << outcome.out;
    // Progress says whose it is.
    EXPECT_TRUE(contains(outcome.err, fmt::format("{}: the module is back\n", port)))
        << outcome.err;
  }
  EXPECT_TRUE(outcome.out.ends_with("2 of 2 modules verified.\n")) << outcome.out;
  // Both changes come before any outcome.
  EXPECT_LT(outcome.out.rfind("Changes to the module"), outcome.out.find("  verified\n"));
  for (int last : {103, 104}) {
    EXPECT_EQ(writes_in_log(read_file(log_of(last))),
              (std::vector<std::string>{"nLine 3", "z6@A@A@@@@@@@@@@@@", "X"}))
        << last;
  }

  // Once they hold it, nothing more is sent, and they still count as verified.
  const Outcome again =
      run({"apply", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  EXPECT_EQ(again.status, kExitOk) << again.err;
  EXPECT_TRUE(contains(again.out,
                       fmt::format("{}  00:00:01:23:45:67  verified (no changes)\n", a.device())))
      << again.out;
  EXPECT_EQ(writes_in_log(read_file(log_of(104))).size(), 3u);
}

// A module that does not take the name is named in its line; the other one
// is written all the same.
TEST_F(ApplyTest, AModuleThatDoesNotTakeAValueFailsAloneAndTheExitSaysSo) {
  auto a = module(103);
  auto b = module(104, {"--keep-name"});
  const std::string missing = (files / "ttyUSB9").string();
  const auto file = wanted_file(a.device());

  const Outcome outcome = run({"apply", file.string(), "--port", a.device(), "--port", b.device(),
                               "--port", missing, "--yes"});
  EXPECT_EQ(outcome.status, kExitFailed) << outcome.err;
  EXPECT_TRUE(contains(outcome.out, fmt::format("{}  00:00:01:23:45:67  verified\n", a.device())))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, fmt::format("{}  00:00:01:23:45:68  differs (sent → reported): "
                                                "Name: Line 3 → Bench module\n",
                                                b.device())))
      << outcome.out;
  EXPECT_TRUE(
      contains(outcome.out, fmt::format("{}  -  failed: the module could not be read\n", missing)))
      << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("1 of 3 modules verified (1 differ, 1 failed).\n"))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.err, fmt::format("could not open {}", missing))) << outcome.err;

  const Outcome as_json =
      run({"apply", "--json", file.string(), "--port", a.device(), "--port", b.device(), "--yes"});
  EXPECT_EQ(as_json.status, kExitFailed) << as_json.err;
  const Json document = parsed(as_json.out);
  ASSERT_EQ(document["modules"].size(), 2u) << as_json.out;
  const Json& first = document["modules"][0];
  EXPECT_EQ(first["port"], a.device());
  EXPECT_EQ(first["serial"], "00:00:01:23:45:67");
  EXPECT_EQ(first["result"], "unchanged");
  EXPECT_EQ(first["changes"], Json::array());
  const Json& second = document["modules"][1];
  EXPECT_EQ(second["serial"], "00:00:01:23:45:68");
  EXPECT_EQ(second["result"], "differs");
  EXPECT_EQ(second["written"], true);
  EXPECT_EQ(second["reported"], true);
  EXPECT_EQ(second["verified"], false);
  EXPECT_EQ(second["differences"], Json::parse(R"([{"field": "name", "label": "Name",
                             "from": "Line 3", "to": "Bench module"}])"));
  EXPECT_EQ(document["summary"]["modules"], 2);
  EXPECT_EQ(document["summary"]["unchanged"], 1);
  EXPECT_EQ(document["summary"]["differs"], 1);
  EXPECT_EQ(document["summary"]["all_verified"], false);
}

TEST_F(ApplyTest, AsksOnceForAllModulesAndSendsNothingUnlessToldYes) {
  auto a = module(103);
  auto b = module(104);
  const auto file = wanted_file(a.device());

  const Outcome no_terminal = run({"apply", file.string(), "--port", a.device()});
  EXPECT_EQ(no_terminal.status, kExitUsage);
  EXPECT_TRUE(no_terminal.err.starts_with(
      "orlanctl: apply asks before it writes to the modules, and stdin is not a terminal; add "
      "--yes to write without asking\n"))
      << no_terminal.err;

  for (const std::optional<std::string>& typed :
       std::vector<std::optional<std::string>>{"n", "", std::nullopt}) {
    SCOPED_TRACE(typed.value_or("(end of input)"));
    int asked = 0;
    answer = [&] {
      ++asked;
      return typed;
    };
    const Outcome outcome =
        run({"apply", file.string(), "--port", a.device(), "--port", b.device()});
    EXPECT_EQ(outcome.status, kExitFailed);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(contains(outcome.err, "Write to 2 modules? [y/N] ")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("orlanctl: not confirmed; nothing was sent to the modules\n"))
        << outcome.err;
  }
  for (int last : {103, 104}) EXPECT_TRUE(writes_in_log(read_file(log_of(last))).empty());

  int asked = 0;
  answer = [&] {
    ++asked;
    return std::optional<std::string>("y");
  };
  const Outcome yes = run({"apply", file.string(), "--port", a.device(), "--port", b.device()});
  EXPECT_EQ(yes.status, kExitOk) << yes.err;
  EXPECT_EQ(asked, 1);
  for (int last : {103, 104}) EXPECT_EQ(writes_in_log(read_file(log_of(last))).size(), 3u);
}

}  // namespace
}  // namespace orlan::cli::test
