// The facts behind a port diagnosis, read from Linux: the device node, the
// group database, this process's groups, /proc, and the udev port list.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "core/base/unique_fd.hpp"
#include "core/link/port_diagnosis.hpp"
#include "core/link/serial_ports.hpp"

namespace orlan {
namespace {

namespace fs = std::filesystem;

std::optional<int> number(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string program_name(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "?" : name;
}

// The process that holds the whole-file lock on the node `node` (the lock
// each copy of this tool takes on its port), from /proc/locks: its lines read
// "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", the
// device numbers in hex.
std::optional<int> lock_holder(const struct stat& node) {
  std::ifstream locks("/proc/locks");
  const std::string where =
      fmt::format("{:02x}:{:02x}:{}", major(node.st_dev), minor(node.st_dev), node.st_ino);
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string index, kind, mode, access, pid, place;
    if (!(fields >> index >> kind >> mode >> access >> pid >> place)) continue;
    if (kind == "FLOCK" && place == where) return number(pid);
  }
  return std::nullopt;
}

// Every other process with a descriptor on the device `rdev`. Processes of
// other users stay hidden unless we run as root.
std::vector<PortHolder> holders_of(dev_t rdev) {
  std::vector<PortHolder> out;
  const int self = static_cast<int>(getpid());
  std::error_code ec;
  for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
    auto pid = number(proc->path().filename().native());
    if (!pid || *pid == self) continue;
    std::error_code fd_ec;
    for (fs::directory_iterator fd(proc->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end;
         fd.increment(fd_ec)) {
      struct stat st {};
      if (::stat(fd->path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
        out.push_back(PortHolder{*pid, program_name(*pid)});
        break;
      }
    }
  }
  return out;
}

// The holder of the port's lock first: of all that have it open (a
// simulator keeps its own side open, a terminal program may just watch), it
// is the one a connect runs into.
std::vector<PortHolder> lock_holder_first(std::vector<PortHolder> holders,
                                          const struct stat& node) {
  if (const auto locker = lock_holder(node)) {
    std::ranges::stable_partition(holders, [&](const PortHolder& h) { return h.pid == *locker; });
  }
  return holders;
}

std::string user_name(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

bool process_has_group(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

// The group's name, and whether the database lists `user` in it (as a
// member, or as the group of the user's own entry).
void read_group(gid_t gid, const std::string& user, PortFacts& facts) {
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    facts.group = std::to_string(gid);
    return;
  }
  facts.group = found->gr_name;
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (user == *member) facts.listed_in_group = true;
  }
  std::vector<char> pw_buffer(16384);
  passwd pw{};
  passwd* pw_found = nullptr;
  if (getpwnam_r(user.c_str(), &pw, pw_buffer.data(), pw_buffer.size(), &pw_found) == 0 &&
      pw_found != nullptr && pw_found->pw_gid == gid) {
    facts.listed_in_group = true;
  }
}

// Tries the open the link itself would make; true when another holder's
// exclusive mode or lock refuses it.
bool refused_as_busy(const std::string& port) {
  UniqueFd fd(::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == EBUSY;
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Whether the device `node` is a terminal. The kernel's device list says so
// without opening it (an open may toggle an adapter's control lines); a
// device it does not list (a pseudo-terminal) is opened to ask. Unknown
// counts as a terminal: only a device known to be none is called so.
bool is_terminal(const std::string& port, const struct stat& node) {
  const auto sysfs = fs::path("/sys/dev/char") / (std::to_string(major(node.st_rdev)) + ":" +
                                                  std::to_string(minor(node.st_rdev)));
  std::error_code ec;
  const auto subsystem = fs::read_symlink(sysfs / "subsystem", ec);
  if (!ec) return subsystem.filename() == "tty";
  UniqueFd fd(::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return true;
  return ::isatty(fd.get()) == 1;
}

// The first folder on `path` that this user may not enter.
std::optional<std::string> closed_folder_on(const fs::path& path) {
  fs::path folder;
  for (const auto& part : path.parent_path()) {
    folder /= part;
    if (::access(folder.c_str(), X_OK) != 0 && errno == EACCES) return folder.string();
  }
  return std::nullopt;
}

// The folder that keeps `port` out of sight: on its own path, or on the path
// of what it links to.
std::optional<std::string> folder_in_the_way(const std::string& port) {
  const fs::path path(port);
  if (auto closed = closed_folder_on(path)) return closed;
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return closed_folder_on(target.is_absolute() ? target : path.parent_path() / target);
}

void add_usb_ids(PortFacts& facts, const struct stat& node) {
  auto ports = list_ports();
  if (!ports) return;
  for (const auto& p : *ports) {
    struct stat st {};
    if (::stat(p.name.c_str(), &st) == 0 && st.st_rdev == node.st_rdev) {
      facts.vendor_id = p.vendor_id;
      facts.product_id = p.product_id;
      return;
    }
  }
}

}  // namespace

PortFacts gather_port_facts(const std::string& port) {
  PortFacts facts;
  facts.port = port;
  facts.user = user_name(getuid());
  struct stat node {};
  if (::stat(port.c_str(), &node) != 0) {
    // A folder on the way that may not be entered: no access, not absent. One
    // further down a chain of links is not looked for; the port's own
    // folder stands for it.
    if (errno == EACCES) {
      facts.closed_folder = folder_in_the_way(port).value_or(fs::path(port).parent_path().string());
    }
    return facts;
  }
  facts.exists = true;
  facts.is_char_device = S_ISCHR(node.st_mode);
  facts.mode = node.st_mode & 07777;
  read_group(node.st_gid, facts.user, facts);
  facts.in_group_now = process_has_group(node.st_gid);
  if (!facts.is_char_device) return facts;
  facts.is_tty = is_terminal(port, node);
  if (!facts.is_tty) return facts;
  facts.accessible = ::access(port.c_str(), R_OK | W_OK) == 0;
  add_usb_ids(facts, node);
  if (!facts.accessible) return facts;
  facts.holders = lock_holder_first(holders_of(node.st_rdev), node);
  if (facts.holders.empty()) facts.busy = refused_as_busy(port);
  return facts;
}

std::vector<PortHolder> port_holders(const std::string& port) {
  struct stat node {};
  if (::stat(port.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
  return lock_holder_first(holders_of(node.st_rdev), node);
}

}  // namespace orlan
