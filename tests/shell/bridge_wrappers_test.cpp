// The page reaches the core only through the typed wrappers of its bridge
// module: each one must name a command the core has, and each command the
// page needs must have a wrapper.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/commands/command_args.hpp"

namespace orlan {
namespace {

std::set<std::string> commands_the_page_invokes() {
  std::ifstream file(ORLAN_UI_SOURCE_DIR "/src/lib/bridge.ts");
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  std::set<std::string> names;
  // invoke<T>('name', ...) and invoke('name'); T may hold parentheses itself.
  const std::regex call(R"(\binvoke\b(?:<[^;]*?>)?\(\s*'([a-z_]+)')");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), call);
       it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

TEST(BridgeWrappers, ThePageAndTheCoreKnowTheSameCommands) {
  const auto page = commands_the_page_invokes();
  ASSERT_FALSE(page.empty()) << "no wrapper found in bridge.ts";
  // Module requests the page never makes (it asks for everything with
  // query); orlanctl sends them.
  const std::set<std::string> without_wrapper = {"ping", "read_inputs", "read_outputs"};
  std::set<std::string> core;
  for (const auto& command : command_list()) {
    if (!without_wrapper.contains(std::string(command.name))) core.emplace(command.name);
  }
  EXPECT_EQ(page, core);
}

}  // namespace
}  // namespace orlan
