/*
 * Runs commands by name with JSON arguments and compares their replies with exact values and
 * texts. The outer optional of a reply is empty when the name is unknown; inside it is either the
 * command's JSON result or the JSON error it was refused with. Arguments are converted first and
 * the body runs only if that succeeds, so the tests check the conversion both through a call and
 * alone. Calls in one test share the app, the serial link and the cancel flags, so a later call
 * sees what an earlier one left.
 */
#include "core/commands/command_table.hpp"

#include "core/commands/command_args.hpp"

#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/pty.hpp"
#include "support/runtime_fixture.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using json::Json;

class CommandTableTest : public test::RuntimeFixture {
 protected:
  // Commands that keep files then work in the temporary folder, away from the user's own
  // configurations, and a test can look there for what was written.
  void SetUp() override { app.config_dir = home.path(); }

  // Invokes a command and waits for its reply; nullopt when no command has
  // that name.
  std::optional<CommandReply> call(std::string_view name, Json args = Json::object()) {
    // Shared with the callback, which may still be inside set_value when get() has already woken
    // this thread; its own reference keeps the promise alive until it is done.
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    // An unknown name has to return before get(): no callback would come, and since this frame
    // keeps the promise alive the wait would never end.
    if (!invoke_command(ctx, name, std::move(args),
                        [promise](CommandReply r) { promise->set_value(std::move(r)); })) {
      return std::nullopt;
    }
    return reply.get();
  }

  test::TempDir home;
  FlashCancel cancel;
  // Built from cancel, so it has to stay declared after it. The tests read and clear the flags in
  // cancel directly and rely on the commands working on that same object.
  CommandContext ctx{app, serial, cancel, runtime.executor(), real_delay, {}};
};

TEST_F(CommandTableTest, TheCommandSurface) {
  const std::vector<std::pair<std::string_view, CommandMode>> expected = {
      {"list_ports", CommandMode::Inline},
      {"connect", CommandMode::Task},
      {"disconnect", CommandMode::Task},
      {"connected_port", CommandMode::Task},
      {"ping", CommandMode::Task},
      {"query", CommandMode::Task},
      {"read_inputs", CommandMode::Task},
      {"read_outputs", CommandMode::Task},
      {"write_name", CommandMode::Task},
      {"write_watchdog", CommandMode::Task},
      {"write_channels", CommandMode::Task},
      {"flash_firmware", CommandMode::Task},
      {"cancel_flash", CommandMode::Inline},
      {"unfinished_flash", CommandMode::Inline},
      {"probe_bootloader", CommandMode::Task},
      {"list_configs", CommandMode::Inline},
      {"list_unreadable_configs", CommandMode::Inline},
      {"load_config", CommandMode::Inline},
      {"save_config", CommandMode::Inline},
      {"create_config", CommandMode::Inline},
      {"delete_config", CommandMode::Inline},
      {"list_presets", CommandMode::Inline},
      {"load_preset", CommandMode::Inline},
      {"find_matching_configs", CommandMode::Inline},
      {"export_config", CommandMode::Task},
      {"export_text", CommandMode::Task},
      {"import_config", CommandMode::Task},
      {"import_legacy_config", CommandMode::Task},
      {"diagnose_port", CommandMode::Task},
      {"plan_write", CommandMode::Inline},
      {"channel_readings", CommandMode::Inline},
      {"check_name", CommandMode::Inline},
      {"check_write", CommandMode::Task},
      {"journal_entries", CommandMode::Task},
      {"journal_modules", CommandMode::Task},
      {"last_verified_write", CommandMode::Task},
      {"export_journal", CommandMode::Task},
      {"replace_candidates", CommandMode::Task},
      {"replace_start", CommandMode::Task},
      {"replace_finish", CommandMode::Task},
      {"restore_start", CommandMode::Task},
      {"restore_finish", CommandMode::Task},
  };
  // Both lists are sorted before they are compared, so the order of the table is free, while a
  // missing, added or repeated command or a changed mode fails. A new command has to be entered
  // above together with its mode.
  std::vector<std::pair<std::string_view, CommandMode>> actual;
  for (const auto& c : command_list()) actual.emplace_back(c.name, c.mode);
  std::ranges::sort(actual);
  auto sorted = expected;
  std::ranges::sort(sorted);
  EXPECT_EQ(actual, sorted);
}

TEST_F(CommandTableTest, UnknownNamesRunNothing) {
  // Names match exactly: a capital letter, a trailing space or an empty name finds nothing.
  for (auto name : {"List_ports", "list_ports ", "", "reboot"}) {
    EXPECT_FALSE(call(name).has_value()) << name;
  }
}

TEST_F(CommandTableTest, BadArgumentsAreRefusedBeforeTheBodyRuns) {
  // Well-formed parts for the cases below, so that a refusal comes from the one thing a case gets
  // wrong: seven channels instead of eight, or nine flags instead of eight.
  const Json channel = {{"func", "direct"},
                        {"inputs", 1},
                        {"t1", {{"value", 0}, {"base", "s"}}},
                        {"t2", {{"value", 0}, {"base", "s"}}},
                        {"negate", 0}};
  const Json eight =
      Json::array({channel, channel, channel, channel, channel, channel, channel, channel});
  Json seven = eight;
  seven.erase(seven.begin());
  const Json flags = Json::array({false, false, false, false, false, false, false, false});
  Json nine_flags = flags;
  nine_flags.push_back(true);
  const Json config = {{"version", 1},
                       {"module_name", "m"},
                       {"channels", eight},
                       {"watchdog", {{"timeout_tenths", 0}, {"outputs", 0}}}};
  struct Case {
    std::string_view command;
    Json args;
    std::string text;
  };
  // The wording depends on where and how a value fails. 256 is an integer but past 255, so it is
  // an invalid value, while 1.5 is an invalid type. An absent argument is a "missing required
  // key", one inside confirm a "missing key", and one inside a configuration a "missing field"; a
  // fault in the backup is prefixed with "backup:".
  const std::vector<Case> cases = {
      {"save_config",
       {{"name", "x"}},
       "invalid args `config` for command `save_config`: missing required key"},
      {"save_config",
       {{"config", config}},
       "invalid args `name` for command `save_config`: missing required key"},
      {"save_config",
       {{"name", "x"}, {"config", {{"version", 1}}}},
       "invalid args `config` for command `save_config`: missing field `module_name`"},
      {"cancel_flash",
       {{"reason", "bored"}},
       R"(invalid args `reason` for command `cancel_flash`: expected "user" or "no_bootloader")"},
      {"connect",
       {{"port", 5}},
       "invalid args `port` for command `connect`: invalid type: integer `5`, expected a string"},
      {"write_channels",
       {{"channels", seven}, {"dirty", flags}},
       "invalid args `channels` for command `write_channels`: invalid length 7, expected an array "
       "of length 8"},
      {"write_channels",
       {{"channels", eight}, {"dirty", nine_flags}},
       "invalid args `dirty` for command `write_channels`: invalid length 9, expected an array of "
       "length 8"},
      {"write_watchdog",
       {{"watchdog", {{"timeout_tenths", 256}, {"outputs", 0}}}},
       "invalid args `watchdog` for command `write_watchdog`: invalid value: integer `256`, "
       "expected u8"},
      {"find_matching_configs",
       {{"channels", eight}, {"watchdog", {{"timeout_tenths", 1.5}, {"outputs", 0}}}},
       "invalid args `watchdog` for command `find_matching_configs`: invalid type: floating point "
       "`1.5`, expected u8"},
      {"load_preset",
       {{"name", nullptr}},
       "invalid args `name` for command `load_preset`: invalid type: null, expected a string"},
      {"flash_firmware",
       {{"confirm", {{"backup", nullptr}}}},
       "invalid args `confirm` for command `flash_firmware`: missing key `model`"},
      {"flash_firmware",
       {{"confirm", {{"model", "AR88S"}}}},
       "invalid args `confirm` for command `flash_firmware`: missing key `backup`"},
      {"flash_firmware",
       {{"confirm", {{"model", "AR88S"}, {"backup", {{"version", 1}}}}}},
       "invalid args `confirm` for command `flash_firmware`: backup: missing field `module_name`"},
      {"flash_firmware",
       {{"confirmed", "yes"}},
       "invalid args `confirmed` for command `flash_firmware`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"export_text",
       {{"default_name", "../out.csv"}, {"filter", "csv"}, {"text", ""}},
       "invalid args `default_name` for command `export_text`: not a single file name"},
      {"export_text",
       {{"default_name", ".."}, {"filter", "csv"}, {"text", ""}},
       "invalid args `default_name` for command `export_text`: not a file name"},
      {"export_text",
       {{"default_name", "out.sh"}, {"filter", "*"}, {"text", ""}},
       "invalid args `filter` for command `export_text`: unknown filter `*`"},
      {"export_text",
       {{"default_name", "out.csv"}, {"filter", "csv"}},
       "invalid args `text` for command `export_text`: missing required key"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.command, c.args);
    ASSERT_TRUE(reply.has_value()) << c.command;
    // The outer optional says the command exists, the inner result that it was refused. Both are
    // asserted, not expected, because error() may only be read when there is no value.
    ASSERT_FALSE(reply->has_value()) << c.command;
    EXPECT_EQ(reply->error(), Json(c.text));
    // The conversion alone, without a body, refuses the same way.
    const CommandInfo* info = find_command(c.command);
    ASSERT_NE(info, nullptr) << c.command;
    auto converted = info->convert(c.args);
    ASSERT_FALSE(converted.has_value()) << c.command;
    EXPECT_EQ(converted.error(), Json(c.text));
  }
  EXPECT_FALSE(std::filesystem::exists(home / "net.orlan.config")) << "nothing was written";
}

TEST(CommandArgs, TheDeclarationsWithoutABody) {
  for (auto name : {"List_ports", "list_ports ", "", "reboot"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  // A command without arguments takes whatever it is given.
  EXPECT_TRUE(find_command("list_ports")->convert(Json::array({1, 2})).has_value());
  // flash_firmware's keys are each optional, and "confirm" wins over "confirmed".
  const CommandInfo* flash = find_command("flash_firmware");
  EXPECT_TRUE(flash->keys_optional);
  EXPECT_TRUE(flash->convert(Json::object()).has_value());
  // An array has no keys, so it counts as arguments with none given. That is enough here, where
  // the keys are optional; for save_config below the same array is refused for its missing name.
  EXPECT_TRUE(flash->convert(Json::array()).has_value());
  // On its own, "confirmed": "yes" is refused as not a boolean. It passes here because a given
  // confirm decides and the other key is not looked at.
  EXPECT_TRUE(
      flash->convert({{"confirm", {{"model", "AR88S"}, {"backup", nullptr}}}, {"confirmed", "yes"}})
          .has_value());
  // Keys are converted in their declared order: the first one missing is named.
  const CommandInfo* save = find_command("save_config");
  EXPECT_FALSE(save->keys_optional);
  EXPECT_EQ(std::vector<std::string_view>(save->keys.begin(), save->keys.end()),
            (std::vector<std::string_view>{"name", "config"}));
  EXPECT_EQ(save->convert(Json::array()).error(),
            Json("invalid args `name` for command `save_config`: missing required key"));
}

TEST_F(CommandTableTest, ADuplicatedArgumentIsRefused) {
  // Made from text because the repeated key has to get through the parser. The command can then
  // refuse it by name, instead of one of the two values being picked silently.
  auto args = json::parse(R"({"name": "a", "name": "b"})");
  ASSERT_TRUE(args.has_value());
  auto reply = call("load_preset", *args);
  ASSERT_TRUE(reply && !reply->has_value());
  EXPECT_EQ(reply->error(),
            Json("invalid args `name` for command `load_preset`: key given more than once"));
}

TEST_F(CommandTableTest, CommandErrorsAreRejectedWithTheirRecord) {
  auto reply = call("disconnect");
  ASSERT_TRUE(reply && !reply->has_value());
  // Compared as text, so this also fixes the order of the keys and that an error without values
  // leaves the "values" key out.
  EXPECT_EQ(json::to_text(reply->error()), R"({"code":"not_connected","message":"not connected"})");

  // "Default" is the label of the preset named "default". Presets are looked up by name and with
  // case, so the label finds nothing.
  reply = call("load_preset", {{"name", "Default"}});
  ASSERT_TRUE(reply && !reply->has_value());
  EXPECT_EQ(
      json::to_text(reply->error()),
      R"({"code":"preset_not_found","message":"preset \"Default\" not found","values":{"name":"Default"}})");
}

TEST_F(CommandTableTest, LinkCommandsThroughTheTable) {
  // A reply holding JSON null is a success with nothing to return, not an error. An unknown
  // command name would fail this comparison too, since the optional would be empty.
  EXPECT_EQ(call("connected_port"), CommandReply(Json(nullptr)));
  test::Pty pty;
  // Nothing answers on the other end of the terminal, so connect, and ping further down, must
  // reply without waiting for the module.
  EXPECT_EQ(call("connect", {{"port", pty.device()}}), CommandReply(Json(nullptr)));
  EXPECT_EQ(pty.read(2), "Q\r") << "connecting asks the module to report";
  EXPECT_EQ(call("connected_port"), CommandReply(Json(pty.device())));
  EXPECT_EQ(call("ping"), CommandReply(Json(nullptr)));
  // The read after connecting already took "Q\r" off the terminal, so these two bytes come from
  // the ping.
  EXPECT_EQ(pty.read(2), ">\r");
  EXPECT_EQ(call("disconnect"), CommandReply(Json(nullptr)));
  EXPECT_EQ(call("connected_port"), CommandReply(Json(nullptr)));
}

TEST_F(CommandTableTest, ExtraPortsComeAfterTheEnumeratedOnesAndSayWhenGone) {
  test::Pty pty;
  ctx.extra_ports.push_back({pty.device(), "Virtual port"});
  // No such device exists. The description given here must not come back: the list says "Missing
  // port" in its place.
  ctx.extra_ports.push_back({"/nonexistent/ttyORLAN0", "Virtual port"});
  auto reply = call("list_ports");
  ASSERT_TRUE(reply && reply->has_value());
  // The machine running the test may have serial ports of its own, so only a lower bound is
  // checked and the two extra ports are found by counting from the end.
  ASSERT_GE((*reply)->size(), 2U);
  const auto& ports = **reply;
  EXPECT_EQ(ports[ports.size() - 2].dump(),
            R"({"name":")" + pty.device() +
                R"(","description":"Virtual port","by_id":null,)"
                R"("serial_number":null,"vendor_id":null,"product_id":null})");
  EXPECT_EQ(ports.back().dump(),
            R"({"name":"/nonexistent/ttyORLAN0","description":"Missing port","by_id":null,)"
            R"("serial_number":null,"vendor_id":null,"product_id":null})");
}

TEST_F(CommandTableTest, InlineCommandsWithoutArguments) {
  // The configuration folder is new and empty, which gives empty lists and no error.
  EXPECT_EQ(call("list_configs"), CommandReply(Json::array()));
  EXPECT_EQ(call("list_unreadable_configs"), CommandReply(Json::array()));
  // Without a reason the command counts as the user's stop: it sets requested and leaves
  // give_up_search alone.
  EXPECT_EQ(call("cancel_flash"), CommandReply(Json(nullptr)));
  EXPECT_TRUE(cancel.requested.load()) << "stays set until the next flash starts";
  EXPECT_FALSE(cancel.give_up_search.load());
  // No flash starts in this test to clear the flag, so it is cleared by hand. Otherwise the check
  // after the next call could not tell whether "no_bootloader" had set it.
  cancel.requested = false;
  EXPECT_EQ(call("cancel_flash", {{"reason", "no_bootloader"}}), CommandReply(Json(nullptr)));
  EXPECT_TRUE(cancel.give_up_search.load());
  EXPECT_FALSE(cancel.requested.load()) << "a caller that stops waiting is not the user's stop";
  EXPECT_EQ(call("unfinished_flash"), CommandReply(Json(nullptr)));
  auto presets = call("list_presets");
  ASSERT_TRUE(presets && presets->has_value());
  EXPECT_EQ(json::to_text(**presets),
            R"([{"name":"default","label":"Default"},{"name":"all-direct","label":"All Direct"},)"
            R"({"name":"timed-demo","label":"8 Down Demo"}])");
}

TEST_F(CommandTableTest, CheckNameGivesTheWritesRefusalAndTheNearestStorableName) {
  // A storable name has a null problem and is its own nearest name.
  EXPECT_EQ(call("check_name", {{"name", "Pumpe 2"}}),
            CommandReply(Json({{"problem", nullptr}, {"nearest", "Pumpe 2"}})));
  // The name holds an en dash. The refusal gives both the character and its code point, because it
  // is easily taken for the hyphen that the nearest name puts in its place.
  auto dash = call("check_name", {{"name", "Halle \u2013 Nord"}});
  ASSERT_TRUE(dash && dash->has_value());
  EXPECT_EQ((**dash)["problem"]["code"], "module_name_not_storable");
  EXPECT_EQ((**dash)["problem"]["values"]["character"], "\u2013");
  EXPECT_EQ((**dash)["problem"]["values"]["code_point"], "U+2013");
  EXPECT_EQ((**dash)["nearest"], "Halle - Nord");
  auto long_name = call("check_name", {{"name", std::string(21, 'a')}});
  ASSERT_TRUE(long_name && long_name->has_value());
  EXPECT_EQ((**long_name)["problem"]["code"], "module_name_too_long");
  // Values in an error are strings, so the limit is "20" and not a number. The 21 letters are one
  // too many, and the nearest name is cut to the first 20.
  EXPECT_EQ((**long_name)["problem"]["values"]["limit"], "20");
  EXPECT_EQ((**long_name)["nearest"], std::string(20, 'a'));
}

// Bodies answer errors as values; one that throws anyway still answers its
// call once, inline or as a task, instead of unwinding into the caller.
class ThrowingApp : public test::RecordingApp {
 public:
  std::expected<std::filesystem::path, std::string> app_config_dir() const override {
    throw std::runtime_error("app_config_dir");
  }
  // Not a coroutine itself, so it throws at the call, before there is a task to await. The
  // exception therefore starts in the body of import_config.
  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter) override {
    throw std::runtime_error("pick_file_to_open");
  }
};

TEST_F(CommandTableTest, ABodyThatThrowsIsAnsweredWithAnInternalError) {
  ThrowingApp throwing;
  CommandContext throwing_ctx{throwing, serial, cancel, runtime.executor(), real_delay, {}};
  // The same fixed text for both commands; what the exception said does not reach the caller.
  const CommandReply internal = std::unexpected(Json("internal error: the command failed"));
  // One inline command and one that runs as a task, since an exception leaves each by a different
  // way. They are invoked directly because call() is tied to the context with the ordinary app.
  for (std::string_view name : {"list_configs", "import_config"}) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    ASSERT_TRUE(invoke_command(throwing_ctx, name, Json::object(),
                               [promise](CommandReply r) { promise->set_value(std::move(r)); }));
    EXPECT_EQ(reply.get(), internal) << name;
  }
}

}  // namespace
}  // namespace orlan
