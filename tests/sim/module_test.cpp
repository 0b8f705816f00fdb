#include "sim/module.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlan::sim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The channel of the protocol examples: blink, inputs 3, t1 5 x 100 ms, t2 2 s.
constexpr Channel kBlinkExample{func::kBlink, 3, 5, base::kMs, 2, base::kS, 0};

// Quiet and quick: no input pattern, short restart; tests change what they need.
ModuleConfig bench_config() {
  // All channels are cleared first, so that channel 2 is the one difference from an empty set. A
  // tick of 0 ms turns the unasked reports off, and the window and reboot times add up to the 130
  // ms that the restart tests wait.
  ModuleConfig c;
  c.channels = {};
  c.channels[2] = kBlinkExample;
  c.tick = 0ms;
  c.boot_window = 100ms;
  c.reboot = 30ms;
  return c;
}

// A module on made-up time.
struct Bench {
  explicit Bench(ModuleConfig config = bench_config()) : module(std::move(config), now) {}

  // Time stands still here: bytes are received and handled at the same moment. The returned output
  // is taken out of the module, so a later call sees only what came after it.
  std::string feed(std::string_view bytes) {
    module.receive(bytes, now);
    module.advance(now);
    return module.take_output();
  }
  std::string send(std::string_view line) { return feed(std::string(line) + "\r"); }
  std::string wait(Millis d) {
    now += d;
    module.advance(now);
    return module.take_output();
  }

  // Must stay declared before module, since members are initialized in this order and the
  // constructor hands now to the module.
  TimePoint now = TimePoint{} + 1h;
  Module module;
};

// What Q and a finished restart send with example_config, in this order. Z2 is kBlinkExample byte
// by byte: function 4, inputs 3, t1 5 with base 0, t2 2 with base 1, then two zero bytes. In the D
// line CB is 0x32 and @A is 1.
const std::string kReportSet =
    "UAR8IO\r"
    "V2.14\r"
    "SBHFGDEBC@A@@@@IJ\r"
    "NBench module\r"
    "Z0@@@@@@@@@@@@@@@@\r"
    "Z1@@@@@@@@@@@@@@@@\r"
    "Z2@D@C@E@@@B@A@@@@\r"
    "Z3@@@@@@@@@@@@@@@@\r"
    "Z4@@@@@@@@@@@@@@@@\r"
    "Z5@@@@@@@@@@@@@@@@\r"
    "Z6@@@@@@@@@@@@@@@@\r"
    "Z7@@@@@@@@@@@@@@@@\r"
    "DCB@A\r"
    "I@@\r"
    "O@@\r";

ModuleConfig example_config() {
  ModuleConfig c = bench_config();
  c.serial_record_ends = {0x28, 0x9A};  // the unused bytes of the example serial report
  return c;
}

TEST(ModuleQuery, AnswersWithTheWholeReportSet) {
  Bench bench(example_config());
  EXPECT_EQ(bench.send("Q"), kReportSet);
  EXPECT_EQ(bench.module.take_log(), std::vector<std::string>{"rx Q"});
}

TEST(ModuleQuery, SerialReportCarriesTheSerialReversedBetweenTwoUnusedBytes) {
  struct Case {
    std::array<std::uint8_t, 6> serial;
    std::array<std::uint8_t, 2> ends;
    std::string report;
  };
  // In the first row the ends 0x28 and 0x9A become BH and IJ. Between them the serial runs
  // backwards: 103 is 0x67 and gives FG, 69 is 0x45 and gives DE, and so on down to the two zeros.
  const Case cases[] = {
      {{0, 0, 1, 35, 69, 103}, {0x28, 0x9A}, "SBHFGDEBC@A@@@@IJ\r"},
      {{0, 0, 1, 35, 69, 103}, {0, 0}, "S@@FGDEBC@A@@@@@@\r"},
      {{1, 2, 3, 4, 5, 255}, {0, 0}, "S@@OO@E@D@C@B@A@@\r"},
  };
  for (const Case& c : cases) {
    ModuleConfig config = bench_config();
    config.serial = c.serial;
    config.serial_record_ends = c.ends;
    Bench bench(config);
    const std::string set = bench.send("Q");
    // The leading CR ties the match to the start of a line, so the text cannot be found in the
    // middle of another report.
    EXPECT_NE(set.find("\r" + c.report), std::string::npos) << c.report;
  }
}

TEST(ModuleCommands, AnswerEachRequestAndWrite) {
  struct Case {
    std::string sent;
    std::string answer;
  };
  // An answer repeats the stored value under the capital letter of the command. Names keep their
  // spaces and may be empty. The z7 row holds the highest values accepted, function 8 and time
  // base 3; the next test of bad lines starts one above them.
  const Case cases[] = {
      {">", ">\r"},
      {"I", "IAB\r"},
      {"O", "O@@\r"},
      {"nPump 2", "NPump 2\r"},
      {"n", "N\r"},
      {"n Lab 1 ", "N Lab 1 \r"},
      {"nK\xC3\xBC\xE4", "NK\xC3\xBC\xE4\r"},  // raw bytes, whatever their encoding
      {"dCB@A", "DCB@A\r"},
      {"d@@@@", "D@@@@\r"},
      {"z2@D@C@E@@@B@A@@@@", "Z2@D@C@E@@@B@A@@@@\r"},
      {"z0@@@@@@@@@@@@@@@@", "Z0@@@@@@@@@@@@@@@@\r"},
      // Byte 6 of a channel record is not used: it is reported as 0.
      {"z7@HOOOO@COO@COOOO", "Z7@HOOOO@COO@C@@OO\r"},
  };
  for (const Case& c : cases) {
    ModuleConfig config = bench_config();
    config.inputs = 0x12;
    Bench bench(config);
    EXPECT_EQ(bench.send(c.sent), c.answer) << c.sent;
  }
}

TEST(ModuleCommands, WrittenSettingsAreReportedByLaterQueries) {
  ModuleConfig config = example_config();
  config.watchdog_p = true;
  Bench bench(config);
  bench.send("z5@D@C@E@@@B@A@@@@");
  bench.send("d@A@B");
  bench.send("nPump 2");

  const std::string set = bench.send("Q");
  EXPECT_NE(set.find("\rZ5@D@C@E@@@B@A@@@@\r"), std::string::npos) << set;
  EXPECT_NE(set.find("\rD@A@BP\r"), std::string::npos) << set;
  EXPECT_NE(set.find("\rNPump 2\r"), std::string::npos) << set;
  // The text form must decode to the same fields the constant was built from, so this checks
  // reading apart from reporting.
  EXPECT_EQ(bench.module.channel(5), kBlinkExample);
  EXPECT_EQ(bench.module.watchdog(), (Watchdog{1, 2}));
}

// A control command changes what the module holds without a word on the line,
// as a technician at the module's own keys would; the next query tells.
TEST(ModuleCommands, StoredSettingsChangeSilentlyAndShowInTheNextQuery) {
  // store takes the same text as a line on the wire but leaves neither an answer nor a log entry.
  // An unknown channel or an empty string is passed over without an error.
  Bench bench(example_config());
  bench.module.store("z5@D@C@E@@@B@A@@@@");
  bench.module.store("d@A@B");
  bench.module.store("nBehind");
  bench.module.store("z9@@");  // no such channel: nothing changes
  bench.module.store("");
  EXPECT_EQ(bench.module.take_output(), "");
  EXPECT_TRUE(bench.module.take_log().empty());

  const std::string set = bench.send("Q");
  EXPECT_NE(set.find("\rZ5@D@C@E@@@B@A@@@@\r"), std::string::npos) << set;
  EXPECT_NE(set.find("\rD@A@B\r"), std::string::npos) << set;
  EXPECT_NE(set.find("\rNBehind\r"), std::string::npos) << set;
}

// A module that does not take a name answers with the one it keeps, and the
// other writes still go through.
TEST(ModuleCommands, AModuleKeepingItsNameAnswersANameWriteWithTheOldName) {
  ModuleConfig config = example_config();
  config.keep_name = true;
  Bench bench(config);
  EXPECT_EQ(bench.send("nPump 2"), "N" + config.name + "\r");
  bench.send("d@A@B");
  EXPECT_EQ(bench.module.name(), config.name);
  EXPECT_EQ(bench.module.watchdog(), (Watchdog{1, 2}));
}

TEST(ModuleCommands, MalformedLinesAreIgnoredAndChangeNothing) {
  const char* lines[] = {
      "dCB@",                // one byte and a half
      "dCB",                 // one byte
      "dCB@A@@",             // three bytes
      "d12AB",               // not nibble letters
      "z8@D@C@E@@@B@A@@@@",  // no channel 8
      "zA@D@C@E@@@B@A@@@@",  // index is not a digit
      "z",                   // no index
      "z2@D@C@E@@@B@A@@@",   // odd length
      "z2@D@C@E@@@B@A@@",    // seven bytes
      "z2@I@C@E@@@B@A@@@@",  // function 9
      "z2@D@C@E@D@B@A@@@@",  // t1 base 4
      "z2@D@C@E@@@B@E@@@@",  // t2 base 5
      "Q1",
      "X1",
      ">>",
      "q",
      "i",
      "#",
      "Z2@D@C@E@@@B@A@@@@",
  };
  // One bench takes all the lines, so the final query shows whether any of them left a trace in
  // the settings.
  Bench bench(example_config());
  for (const char* line : lines) EXPECT_EQ(bench.send(line), "") << line;
  EXPECT_EQ(bench.send("Q"), kReportSet);
  EXPECT_EQ(bench.module.mode(), Mode::Running);
}

TEST(ModuleFraming, LinesEndAtCrAnywhereInTheStream) {
  // LF is dropped wherever it stands, even inside a line: the > waits through two feeds until CR
  // ends it. Empty lines get no answer, and two lines in one feed are answered in order.
  Bench bench;
  EXPECT_EQ(bench.feed("\n>"), "");
  EXPECT_EQ(bench.feed("\n"), "");
  EXPECT_EQ(bench.feed("\r\n"), ">\r");
  EXPECT_EQ(bench.feed("\r\r\n\r"), "");
  EXPECT_EQ(bench.feed(">\rI\r"), ">\rI@@\r");
}

TEST(ModuleFraming, FlowControlBytesAreNeitherReadNorSent) {
  // 0x11 and 0x13 are the XON and XOFF characters. They are taken out of incoming lines, names and
  // spoken text. send_flow(true) sends 0x13 and send_flow(false) sends 0x11, both without a CR.
  Bench bench;
  EXPECT_EQ(bench.feed("\x11>\x13\r"), ">\r");
  EXPECT_EQ(bench.send("na\x11\x13."), "Na.\r");
  bench.module.say("x\x13y");
  EXPECT_EQ(bench.module.take_output(), "xy\r");
  // Only on purpose, alone.
  bench.module.send_flow(true);
  bench.module.send_flow(false);
  EXPECT_EQ(bench.module.take_output(), "\x13\x11");
}

// What a peer that ignores the XOFF sends past the room the module left is
// lost, as with a real module's full input; one that holds loses nothing.
TEST(ModuleFraming, PastItsXoffTheModuleTakesOnlyTheRoomItLeft) {
  Bench bench;
  bench.module.send_flow(true);
  EXPECT_EQ(bench.module.take_output(), "\x13");
  EXPECT_EQ(bench.feed("nAB\r"), "NAB\r") << "within the room: taken, and answered";
  bench.module.take_log();
  EXPECT_EQ(bench.feed(">\r>\rz0"), ">\r>\r");
  EXPECT_EQ(bench.module.take_log(), (std::vector<std::string>{"rx >", "rx >", "rx-lost z0"}));

  bench.module.send_flow(false);
  EXPECT_EQ(bench.module.take_output(), "\x11");
  EXPECT_EQ(bench.feed(">\rnCD\r"), ">\rNCD\r") << "after the XON everything is taken";
  bench.module.send_flow(true);
  bench.module.send_flow(true);  // a second XOFF while holding leaves no new room
  bench.module.take_output();
  EXPECT_EQ(bench.feed("nEFGHIJKLMN\r"), "");
  EXPECT_EQ(bench.module.name(), "CD");
}

TEST(ModuleFraming, PartialLineIsForgottenAfterTheIdleTime) {
  Bench bench;
  bench.feed("n");
  // Each byte starts the idle time again. The line takes 400 ms in all, more than the 250 ms
  // limit, yet no single gap reaches it.
  bench.wait(200ms);
  bench.feed("A");
  bench.wait(200ms);
  EXPECT_EQ(bench.feed("\r"), "NA\r");  // gaps shorter than the idle time keep the line

  // Drops the entries of the first part, so the comparison below sees the partial line alone.
  bench.module.take_log();
  bench.feed("\xEA\xEA");  // e.g. probes that found no bootloader
  EXPECT_EQ(bench.wait(250ms), "");
  EXPECT_EQ(bench.module.take_log(), std::vector<std::string>{"rx-partial \\xEA\\xEA"});
  EXPECT_EQ(bench.send(">"), ">\r");
}

TEST(ModuleRestart, GoesSilentThenAnnouncesWithTheReportSet) {
  Bench bench(example_config());
  EXPECT_EQ(bench.send("X"), "");
  EXPECT_EQ(bench.module.mode(), Mode::BootWindow);
  // The deadline tells a caller when advance next has something to do, here the end of the boot
  // window.
  EXPECT_EQ(bench.module.next_deadline(), bench.now + 100ms);
  EXPECT_EQ(bench.send("Q"), "");  // not listening while it restarts
  EXPECT_EQ(bench.wait(100ms), "");
  EXPECT_EQ(bench.module.mode(), Mode::Starting);
  // One millisecond short of the 30 ms reboot time there must be no output, which pins the moment
  // of the announcement.
  EXPECT_EQ(bench.wait(29ms), "");
  EXPECT_EQ(bench.wait(1ms), kReportSet);
  EXPECT_EQ(bench.module.mode(), Mode::Running);
  EXPECT_EQ(bench.module.take_log(),
            (std::vector<std::string>{"rx X", "reboot", "rx-dropped Q", "announce"}));
}

TEST(ModuleRestart, AModuleThatIgnoresTheResetKeepsRunningWithoutAnnouncing) {
  Bench bench(example_config());
  bench.module.ignore_reset(true);
  EXPECT_EQ(bench.send("z1@A@A@E@@@B@A@@@@"), "Z1@A@A@E@@@B@A@@@@\r");
  EXPECT_EQ(bench.send("X"), "");
  EXPECT_EQ(bench.module.mode(), Mode::Running);
  EXPECT_EQ(bench.module.next_deadline(), std::nullopt);
  EXPECT_EQ(bench.wait(10s), "");  // no announcement, however long one waits
  EXPECT_EQ(bench.send(">"), ">\r");
  EXPECT_EQ(bench.module.take_log(),
            (std::vector<std::string>{"rx z1@A@A@E@@@B@A@@@@", "rx X", "reset-ignored", "rx >"}));

  // Told to take it again, the next "X" restarts it as usual.
  bench.module.ignore_reset(false);
  bench.send("X");
  EXPECT_EQ(bench.module.mode(), Mode::BootWindow);
}

TEST(ModuleRestart, WithoutBootloaderWindowOnlyTheRebootDelayPasses) {
  ModuleConfig config = example_config();
  // With no window the module skips BootWindow and goes straight to Starting, so the probe byte
  // finds nobody.
  config.boot_window = 0ms;
  Bench bench(config);
  bench.send("X");
  EXPECT_EQ(bench.module.mode(), Mode::Starting);
  EXPECT_EQ(bench.feed("\xEA"), "");  // no bootloader to answer
  EXPECT_EQ(bench.wait(30ms), kReportSet);
}

// Writes one bootloader record packet.
std::string record(std::string_view line) { return "\xE3"s + std::string(line) + "\r"; }

// Intel HEX lines: an upper address, sixteen data bytes and the end of the file. The last byte
// makes the sum of a line zero modulo 256: the second line adds up to 0x88 and closes with 0x78.
const std::string kRecords[] = {
    ":020000040000FA",
    ":10000000000102030405060708090A0B0C0D0E0F78",
    ":00000001FF",
};

TEST(ModuleBootloader, ProbeRecordsAndRestart) {
  Bench bench(example_config());
  bench.send("X");
  bench.wait(50ms);
  EXPECT_EQ(bench.feed("\xEA"), "\xEB");
  EXPECT_EQ(bench.module.mode(), Mode::Bootloader);
  EXPECT_EQ(bench.feed("\xEA"), "\xEB");  // probes stay answered
  // One second is ten times the boot window, so the probe must have stopped that timer.
  EXPECT_EQ(bench.wait(1s), "");          // the bootloader waits as long as it takes

  for (const std::string& line : kRecords) EXPECT_EQ(bench.feed(record(line)), "\xE0") << line;
  EXPECT_EQ(bench.send("Q"), "");  // no line protocol in the bootloader
  EXPECT_EQ(bench.send("X"), "");
  EXPECT_EQ(bench.module.mode(), Mode::BootWindow);
  // X leaves the bootloader by way of a new boot window, so 100 ms and 30 ms pass before the
  // reports. The records stay readable after the restart.
  EXPECT_EQ(bench.wait(130ms), kReportSet);

  EXPECT_EQ(bench.module.boot_records(),
            std::vector<std::string>(std::begin(kRecords), std::end(kRecords)));
  EXPECT_EQ(bench.module.take_log(),
            (std::vector<std::string>{"rx X", "reboot", "boot-probe", "boot-probe",
                                      "boot-rx :020000040000FA",
                                      "boot-rx :10000000000102030405060708090A0B0C0D0E0F78",
                                      "boot-rx :00000001FF", "boot-exit", "reboot", "announce"}));
}

TEST(ModuleBootloader, AFlashClearsTheSettingsOnlyWhenAskedTo) {
  for (const bool clears : {false, true}) {
    SCOPED_TRACE(clears);
    ModuleConfig config = bench_config();
    config.flash_clears_settings = clears;
    Bench bench(config);
    bench.send("X");
    bench.wait(50ms);
    EXPECT_EQ(bench.feed("\xEA"), "\xEB");
    for (const std::string& line : kRecords) EXPECT_EQ(bench.feed(record(line)), "\xE0");
    bench.send("X");
    bench.wait(130ms);
    // Channels and watchdog fall back to their default values together. config is still intact for
    // the comparison because Bench works on its own copy.
    EXPECT_EQ(bench.module.channel(2), clears ? Channel{} : kBlinkExample);
    EXPECT_EQ(bench.module.watchdog(), clears ? Watchdog{} : config.watchdog);
    EXPECT_EQ(bench.module.name(), config.name) << "the name stays";
  }
}

// Record numbers count from 1. reply_on gives the byte to send in place of 0xE0, and silent_on
// names the records that get no answer.
BootFaults faults(std::map<std::size_t, std::uint8_t> reply_on, std::set<std::size_t> silent_on) {
  BootFaults f;
  f.reply_on = std::move(reply_on);
  f.silent_on = std::move(silent_on);
  return f;
}

TEST(ModuleBootloader, ScriptedFaultsChangeTheAnswerOfChosenRecords) {
  struct Case {
    std::string what;
    BootFaults faults;
    std::string answers;  // to the three records
  };
  // A silent record adds nothing to the joined answers, so those strings are one byte short. In
  // the last row record 1 gives 0xE7, record 2 gives 0xE0 and record 3 is silent.
  const Case cases[] = {
      {"none", {}, "\xE0\xE0\xE0"},
      {"reply 0x15 on 2", faults({{2, 0x15}}, {}), "\xE0\x15\xE0"},
      {"silent on 1", faults({}, {1}), "\xE0\xE0"},
      {"silent on 3, 0xE7 on 1", faults({{1, 0xE7}}, {3}), "\xE7\xE0"},
  };
  for (const Case& c : cases) {
    ModuleConfig config = bench_config();
    config.boot = c.faults;
    Bench bench(config);
    bench.send("X");
    ASSERT_EQ(bench.feed("\xEA"), "\xEB") << c.what;
    std::string answers;
    for (const std::string& line : kRecords) answers += bench.feed(record(line));
    EXPECT_EQ(answers, c.answers) << c.what;
    // A fault changes the answer alone; the record itself is still kept.
    EXPECT_EQ(bench.module.boot_records().size(), 3u) << c.what;
  }
}

TEST(ModuleBootloader, RecordsAreCountedAfreshInEachSession) {
  ModuleConfig config = bench_config();
  config.boot.reply_on = {{1, 0x15}};
  Bench bench(config);
  // The first X restarts a running module, the second one leaves the bootloader. Both open a boot
  // window, and the fault on record 1 strikes again because the count starts over.
  for (int session = 0; session < 2; ++session) {
    bench.send("X");
    bench.feed("\xEA");
    EXPECT_EQ(bench.feed(record(kRecords[0])), "\x15");
    EXPECT_EQ(bench.feed(record(kRecords[1])), "\xE0");
  }
}

TEST(ModuleBootloader, FaultsClearedLeaveTheSessionUnderWayAndSpareTheNext) {
  ModuleConfig config = bench_config();
  config.boot.reply_on = {{2, 0x15}};
  Bench bench(config);
  bench.send("X");
  bench.feed("\xEA");
  EXPECT_EQ(bench.feed(record(kRecords[0])), "\xE0");
  bench.module.clear_boot_faults();
  EXPECT_EQ(bench.feed(record(kRecords[1])), "\x15") << "the session under way keeps them";
  // Left in the bootloader; the flasher's restart and a new session.
  bench.send("X");
  bench.feed("\xEA");
  std::string answers;
  for (const std::string& line : kRecords) answers += bench.feed(record(line));
  EXPECT_EQ(answers, "\xE0\xE0\xE0");
}

TEST(ModuleBootloader, AModuleStartedInItsBootloaderWaitsThereUntilAFlashEnds) {
  ModuleConfig config = example_config();
  config.start_in_bootloader = true;
  Bench bench(config);
  EXPECT_EQ(bench.module.mode(), Mode::Bootloader);
  EXPECT_EQ(bench.send("Q"), "") << "no report from the bootloader";
  EXPECT_EQ(bench.wait(10s), "");
  EXPECT_EQ(bench.feed("\xEA"), "\xEB");
  EXPECT_EQ(bench.feed("\r"), "") << "the link's lone CR changes nothing";
  // The flasher's restart, a new session, the records, and the new firmware announces itself.
  bench.send("X");
  EXPECT_EQ(bench.feed("\xEA"), "\xEB");
  for (const std::string& line : kRecords) EXPECT_EQ(bench.feed(record(line)), "\xE0");
  bench.send("X");
  EXPECT_EQ(bench.wait(130ms), kReportSet);
  EXPECT_EQ(bench.module.mode(), Mode::Running);
}

TEST(ModuleBootloader, UnansweredProbesLetTheModuleStartNormally) {
  ModuleConfig config = example_config();
  config.boot.never_answer = true;
  Bench bench(config);
  bench.send("X");
  EXPECT_EQ(bench.feed("\xEA"), "");
  // A single step crosses both the 100 ms window and the 30 ms delay, so advance has to work
  // through two changes of mode in one call.
  EXPECT_EQ(bench.wait(130ms), kReportSet);
  EXPECT_EQ(bench.feed("\xEA"), "");  // too late: the bootloader has gone
  EXPECT_EQ(bench.module.mode(), Mode::Running);
}

TEST(ModuleBootloader, ProbeAfterTheWindowFindsNoBootloader) {
  Bench bench;
  bench.send("X");
  // The window is already closed at exactly 100 ms, not just after it.
  bench.wait(100ms);
  EXPECT_EQ(bench.feed("\xEA"), "");
  EXPECT_EQ(bench.module.mode(), Mode::Starting);
}

ModuleConfig ticking_config() {
  ModuleConfig c = bench_config();
  c.tick = 100ms;
  c.channels = {};
  // The second value is the mask of inputs a channel listens to, the last one the mask of inputs
  // it reads inverted. Channels 0 and 1 share input 0 and therefore show opposite outputs.
  c.channels[0] = {func::kDirect, 0x01, 0, 0, 0, 0, 0x00};
  c.channels[1] = {func::kDirect, 0x01, 0, 0, 0, 0, 0x01};  // input 0 inverted
  c.channels[2] = {func::kBlink, 0xFF, 5, 0, 5, 0, 0x00};
  c.channels[3] = {func::kCross, 0xFF, 0, 0, 0, 0, 0x00};
  return c;
}

TEST(ModuleTick, InputsWalkAndOutputsFollowTheChannels) {
  Bench bench(ticking_config());
  EXPECT_EQ(bench.wait(99ms), "");
  // Bit n of the O byte is channel n. E is 5, channels 0 and 2; B is 2, channel 1; F is 6,
  // channels 1 and 2. The walking input doubles at each tick: 1, 2, 4.
  EXPECT_EQ(bench.wait(1ms), "I@A\rO@E\r");    // input 0: direct on, inverted off, blink on
  EXPECT_EQ(bench.wait(100ms), "I@B\rO@B\r");  // input 1: inverted on, blink off
  EXPECT_EQ(bench.wait(100ms), "I@D\rO@F\r");
  // Three ticks are checked above and five pass here. The next is the ninth, and after eight
  // inputs the walk begins again.
  for (int i = 0; i < 5; ++i) bench.wait(100ms);
  EXPECT_EQ(bench.wait(100ms), "I@A\rO@E\r");  // ninth tick: input 0 again
}

TEST(ModuleTick, NoUnaskedReportsWhileRestartingOrWhenDisabled) {
  Bench ticking(ticking_config());
  ticking.send("X");
  EXPECT_EQ(ticking.wait(100ms), "");
  EXPECT_NE(ticking.wait(30ms), "");            // the announcement
  // 100, 30 and 70 ms make 200 ms, so the ticks keep their original grid through the restart. The
  // one due at 100 ms was skipped, and the first report still shows input 0.
  EXPECT_EQ(ticking.wait(70ms), "I@A\rO@E\r");  // skipped ticks do not move the pattern

  Bench quiet;
  // With ticks off and no restart under way there is nothing to wait for, so no deadline is given.
  EXPECT_EQ(quiet.module.next_deadline(), std::nullopt);
  EXPECT_EQ(quiet.wait(10s), "");
}

TEST(ModuleTick, SetInputsReportsAndStopsThePattern) {
  Bench bench(ticking_config());
  // 0x81 reads HA and sets inputs 0 and 7. Only the direct channel 0 is on in the output byte. The
  // walk would overwrite these inputs, so it ends for good, as ten tick lengths of silence show.
  bench.module.set_inputs(0x81);
  EXPECT_EQ(bench.module.take_output(), "IHA\rO@A\r");
  EXPECT_EQ(bench.wait(1s), "");
  EXPECT_EQ(bench.send("I"), "IHA\r");
}

}  // namespace
}  // namespace orlan::sim
