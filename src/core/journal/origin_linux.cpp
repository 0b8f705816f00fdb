// Who and where, as the system knows them.
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "core/base/app_info.hpp"
#include "core/journal/journal.hpp"

namespace orlan {
namespace {

// The name the session was logged in under (so `sudo orlanctl` still names
// the person), else the owner of the process, else $USER.
std::string login_name() {
  std::array<char, 256> name{};
  if (::getlogin_r(name.data(), name.size()) == 0 && name[0] != '\0') return name.data();
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr) {
    return found->pw_name;
  }
  if (const char* user = std::getenv("USER"); user != nullptr) return user;
  return "";
}

std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "";
  return name.data();
}

}  // namespace

Origin this_origin(std::string_view tool) {
  return {login_name(), host_name(), std::string(tool), std::string(app_info::version)};
}

}  // namespace orlan
