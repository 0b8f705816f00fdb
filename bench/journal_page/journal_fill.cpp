// Fills a journal file with entries of one module, as a long service life
// leaves them: a connect, a write with its change list and the verified check
// after it, over and over, one second apart.
//
//   journal_fill FILE COUNT [SERIAL]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/configs/changes.hpp"
#include "core/journal/sqlite_journal.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: journal_fill FILE COUNT [SERIAL]\n", stderr);
    return 2;
  }
  const int count = std::atoi(argv[2]);
  const std::string serial = argc > 3 ? argv[3] : "00:00:01:23:45:67";
  orlan::SqliteJournal journal(argv[1]);
  const orlan::Origin origin{"tech", "bench-1", "orlan-config", "1.0.0"};
  const std::int64_t start = orlan::now_ms() - static_cast<std::int64_t>(count) * 1000;
  for (int i = 0; i < count; ++i) {
    orlan::StoredConfig current;
    current.version = 1;
    current.module_name = "Pump " + std::to_string(i);
    orlan::StoredConfig wanted = current;
    wanted.module_name = "Pump " + std::to_string(i + 1);
    wanted.channels[2].func = orlan::Func::Blink;
    const orlan::ModuleIdentity module{"R8IOA", serial, "2.14", current.module_name};
    orlan::Entry entry;
    switch (i % 3) {
      case 0: entry = orlan::connect_entry(origin, "/dev/ttyUSB0", module); break;
      case 1:
        entry =
            orlan::write_entry(origin, "/dev/ttyUSB0", module, orlan::plan_write(current, wanted),
                               {"name", "channel 2"}, std::nullopt, wanted);
        break;
      default:
        entry = orlan::check_entry(origin, "/dev/ttyUSB0", module, orlan::CheckOutcome::Verified);
    }
    entry.at_ms = start + static_cast<std::int64_t>(i) * 1000;
    if (auto stored = journal.record(entry); !stored) {
      std::fprintf(stderr, "journal_fill: %s\n", orlan::journal_error_text(stored.error()).c_str());
      return 1;
    }
  }
  return 0;
}
