/*
 * Checks the way from a port's name to advice for the user: gather_port_facts looks at the system,
 * and diagnose turns those facts into a problem, a sentence on how to fix it and sometimes a shell
 * command. The first tests fill in PortFacts by hand, so each situation can be tried without the
 * hardware. The later ones gather facts from real nodes, pseudo-terminals, folders closed to the
 * user and a second process that holds the device, and then mostly pass them on to diagnose.
 */
#include "core/link/port_diagnosis.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pty.hpp"
#include "support/temp_dir.hpp"

namespace orlan {
namespace {

// A port with nothing in the way, from which each case departs only where it has to. is_tty is not
// set here and keeps its default, which shows as true in the record tested below.
PortFacts usable(std::string port = "/dev/ttyUSB0") {
  PortFacts f;
  f.port = std::move(port);
  f.exists = true;
  f.is_char_device = true;
  f.group = "dialout";
  f.mode = 0660;
  f.accessible = true;
  f.user = "tech";
  f.in_group_now = true;
  f.listed_in_group = true;
  return f;
}

TEST(PortDiagnosisTest, ProblemFixAndCommand) {
  struct Case {
    const char* what;
    PortFacts facts;
    const char* problem;
    std::string fix;
    std::optional<std::string> command;
  };
  auto missing = usable();
  missing.exists = false;
  auto file = usable("/tmp/notes.txt");
  file.is_char_device = false;
  auto not_member = usable();
  not_member.accessible = false;
  not_member.in_group_now = false;
  not_member.listed_in_group = false;
  // A process gets its groups at login. The group list may already name the user while the running
  // session still lacks the group, so only a new login helps.
  auto stale_login = not_member;
  stale_login.listed_in_group = true;
  auto owner_only = not_member;
  owner_only.group = "root";
  // Mode 0600 gives the group no access, so joining it would not help and no command is offered.
  owner_only.mode = 0600;
  auto modem_manager = usable();
  modem_manager.holders = {{812, "ModemManager"}};
  modem_manager.vendor_id = "0403";
  modem_manager.product_id = "6001";
  auto modem_manager_no_ids = modem_manager;
  // The udev rule needs both ids to pick out the adapter. With one of them gone the advice falls
  // back to stopping the service.
  modem_manager_no_ids.vendor_id.reset();
  auto second_copy = usable();
  second_copy.holders = {{4242, "orlan-config"}};
  auto terminal = usable();
  terminal.holders = {{77, "minicom"}};
  auto unseen = usable();
  // The port is known to be in use, but no holder could be found, so the advice cannot name a
  // program.
  unseen.busy = true;
  auto null_device = usable("/dev/null");
  null_device.is_tty = false;
  // The holders are there to show the order of the checks: what is no terminal is reported as
  // such, even while others have it open.
  null_device.holders = {{77, "systemd"}, {78, "sshd"}};
  auto closed_folder = usable("/home/ann/ports/ttyPUMP");
  // From outside a closed folder the port cannot be seen, so it counts as not existing. The closed
  // folder must win over that, or the user would be told to plug in an adapter that may well be
  // there.
  closed_folder.exists = false;
  closed_folder.closed_folder = "/home/ann";

  const std::vector<Case> cases = {
      {"missing", missing, "missing",
       "/dev/ttyUSB0 is not there: the adapter is not plugged in, or was unplugged. Plug it in "
       "and choose it again.",
       std::nullopt},
      {"not a device", file, "not_a_tty",
       "/tmp/notes.txt is not a serial port: choose the "
       "adapter's port.",
       std::nullopt},
      {"a device, but no terminal", null_device, "not_a_tty",
       "/dev/null is not a serial port: choose the adapter's port.", std::nullopt},
      {"in a folder the user may not enter", closed_folder, "no_permission",
       "/home/ann/ports/ttyPUMP lies in the folder /home/ann, which tech may not enter: ask the "
       "administrator of this computer for access to it, or choose the adapter's port under "
       "/dev.",
       std::nullopt},
      {"not in the group", not_member, "no_permission",
       "Only members of the group dialout may open /dev/ttyUSB0. Add yourself to it, then log "
       "out and back in:",
       "sudo usermod -aG dialout \"$USER\""},
      {"in the group since this login", stale_login, "no_permission",
       "tech is in the group dialout, which may open /dev/ttyUSB0, but this login started before "
       "that: log out and back in.",
       std::nullopt},
      {"no group may use it", owner_only, "no_permission",
       "/dev/ttyUSB0 may not be opened by tech, and no group gives access to it: ask the "
       "administrator of this computer for access.",
       std::nullopt},
      {"ModemManager with known ids", modem_manager, "in_use",
       "ModemManager (pid 812) probes /dev/ttyUSB0 as if it were a modem. Tell it to leave this "
       "adapter alone with a udev rule in /etc/udev/rules.d/99-orlan-config.rules, then plug the "
       "adapter in again:",
       "echo 'SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee -a /etc/udev/rules.d/99-orlan-config.rules && "
       "sudo udevadm control --reload-rules && sudo udevadm trigger"},
      {"ModemManager, ids unknown", modem_manager_no_ids, "in_use",
       "ModemManager (pid 812) probes /dev/ttyUSB0 as if it were a modem. Stop it while you work "
       "with the module:",
       "sudo systemctl stop ModemManager"},
      {"a second copy of this tool", second_copy, "in_use",
       "Another copy of this tool (orlan-config, pid 4242) has /dev/ttyUSB0 open: close it "
       "there, then connect again.",
       std::nullopt},
      {"another program", terminal, "in_use",
       "minicom (pid 77) has /dev/ttyUSB0 open: close it there, then connect again.", std::nullopt},
      {"locked by a program we cannot see", unseen, "in_use",
       "Another program has /dev/ttyUSB0 open: close it there, then connect again.", std::nullopt},
      {"nothing in the way", usable(), "none", "Nothing stands in the way of opening /dev/ttyUSB0.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto d = diagnose(c.facts);
    const auto record = to_json(d);
    // The problem is compared by its name in the JSON record, which also pins the spelling that
    // readers of the record get.
    EXPECT_EQ(record["problem"], c.problem) << c.what;
    EXPECT_EQ(d.fix, c.fix) << c.what;
    EXPECT_EQ(d.command, c.command) << c.what;
  }
}

TEST(PortDiagnosisTest, RecordCarriesTheFacts) {
  auto f = usable();
  f.holders = {{77, "minicom"}};
  // Compared as text, so the order of the keys counts too. The mode is written as four octal
  // digits, and facts that are not known appear as null.
  EXPECT_EQ(
      to_json(diagnose(f))["facts"].dump(),
      R"({"exists":true,"tty":true,"closed_folder":null,"group":"dialout","mode":"0660","user":"tech","in_group":true,)"
      R"("listed_in_group":true,"holders":[{"pid":77,"name":"minicom"}],)"
      R"("vendor_id":null,"product_id":null})");
}

TEST(PortDiagnosisTest, GroupNamesThatAreNotPlainWordsGetNoCommand) {
  auto f = usable();
  f.accessible = false;
  f.listed_in_group = false;
  // The name would become part of a shell line the user is told to run, where the space and the
  // semicolon would split it. Such a name gets no command at all.
  f.group = "dial out;rm";
  EXPECT_EQ(diagnose(f).command, std::nullopt);
}

TEST(PortFactsTest, AMissingNodeIsMissing) {
  const auto facts = gather_port_facts("/dev/ttyNOPE-orlan-test");
  EXPECT_FALSE(facts.exists);
  EXPECT_EQ(diagnose(facts).problem, PortProblem::Missing);
}

TEST(PortFactsTest, WhatIsNoTerminalIsNotATty) {
  test::Pty pty;
  // The two nodes fail in different ways: this one is no character device, while /dev/null is one
  // but not a terminal.
  EXPECT_EQ(diagnose(gather_port_facts("/proc/self/status")).problem, PortProblem::NotATty);
  const auto null_device = gather_port_facts("/dev/null");
  EXPECT_EQ(diagnose(null_device).problem, PortProblem::NotATty);
  EXPECT_TRUE(null_device.holders.empty()) << "who else has /dev/null open is beside the point";
  EXPECT_TRUE(gather_port_facts(pty.device()).is_tty) << "a pseudo-terminal is a terminal";
}

// Looked at as another user: root may enter every folder. The answer comes
// back through a pipe.
std::string closed_folder_seen_by_nobody(const std::string& port) {
  // Gives the problem and the closed folder as one string, with a dash when there is no such
  // folder. The work is done in a child process because giving up root cannot be undone, and the
  // tests after this one still need their own user.
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // The group goes first, since without root it could no longer be changed. A child that is not
    // root stays as it is. If the switch fails, nothing is written, and the empty answer matches
    // no expected one.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
    const auto facts = gather_port_facts(port);
    const std::string seen =
        fmt::format("{} {}", to_json(diagnose(facts))["problem"].get<std::string>(),
                    facts.closed_folder.value_or("-"));
    (void)!::write(ends[1], seen.data(), seen.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string out;
  char buffer[512];
  // Reads until the end of the pipe, which comes only when no write end is left open; that is why
  // the parent has closed its own. Waiting for the child comes after the reading.
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return out;
}

TEST(PortFactsTest, ALinkBehindAFolderThatMayNotBeEnteredIsAPermissionProblem) {
  test::TempDir dir;
  test::Pty pty;
  namespace fs = std::filesystem;
  // Other users need the execute bit to pass through the temporary folder. Without it, that folder
  // itself would be the one found closed.
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directory(dir / "closed");
  fs::create_symlink(pty.device(), dir / "closed" / "ttyPUMP");
  fs::create_symlink(dir / "closed" / "ttyPUMP", dir / "ttyLINK");
  // Closed only after the link inside has been made, because nothing can be added from here on
  // without root.
  fs::permissions(dir / "closed", fs::perms::none);  // not even its owner may enter
  const std::string closed = (dir / "closed").string();
  struct Case {
    std::string port;
    std::string seen;
  };
  const std::vector<Case> cases = {
      {(dir / "closed" / "ttyPUMP").string(), "no_permission " + closed},  // inside it
      {(dir / "ttyLINK").string(), "no_permission " + closed},             // pointing into it
      {(dir / "gone").string(), "missing -"},                              // absent, in sight
  };
  for (const auto& c : cases) EXPECT_EQ(closed_folder_seen_by_nobody(c.port), c.seen) << c.port;
  // Gives the owner access again, so that the folder can be emptied and removed at the end.
  fs::permissions(dir / "closed", fs::perms::owner_all);
}

TEST(PortFactsTest, AnotherProcessHoldingTheDeviceIsNamed) {
  test::Pty pty;
  // The shell opens the device as descriptor 3 and then replaces itself with sleep, which keeps
  // both the process id and the descriptor. So the holder has the child's pid but the name sleep.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child keeps the device open and waits to be ended.
    ::execlp("sh", "sh", "-c", "exec 3<>\"$0\"; exec sleep 30", pty.device().c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  PortFacts facts;
  // The child needs a moment to open the device. The loop ends at the first holder it sees, or
  // after 100 rounds of 20 ms, about two seconds.
  for (int i = 0; i < 100 && facts.holders.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    facts = gather_port_facts(pty.device());
  }
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  // The child has been ended and waited for by now, so a failing assertion leaves no process
  // behind.
  ASSERT_EQ(facts.holders.size(), 1u);
  EXPECT_EQ(facts.holders[0].pid, child);
  EXPECT_EQ(facts.holders[0].name, "sleep");
  const auto d = diagnose(facts);
  EXPECT_EQ(d.problem, PortProblem::InUse);
  EXPECT_EQ(d.fix, "sleep (pid " + std::to_string(child) + ") has " + pty.device() +
                       " open: close it there, then connect again.");
}

}  // namespace
}  // namespace orlan
