/*
 * Runs print_file_name over a table of requested names and compares the file name each one
 * becomes.
 */
#include "shell/print_name.hpp"

#include <gtest/gtest.h>

namespace orlan::shell {
namespace {

TEST(PrintName, WhatThePageAsksForBecomesAFileNameAndNothingElse) {
  // Separators and control characters turn into single spaces and the ends are trimmed, so "/"
  // leaves nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"Protocol Pump hall 3 2026-12-16", "Protocol Pump hall 3 2026-12-16"},
      {"Protokoll Größe 2026-12-16", "Protokoll Größe 2026-12-16"},
      {"../../etc/passwd", ".. .. etc passwd"},
      {"a\\b\x13"
       "c\n",
       "a b c"},
      {"..", ""},
      {"/", ""},
      {"bad \xff utf-8", "bad utf-8"},
      {std::string(200, 'x'), std::string(120, 'x')},
  };
  for (const auto& [asked, name] : cases) EXPECT_EQ(print_file_name(asked), name) << asked;
}

}  // namespace
}  // namespace orlan::shell
