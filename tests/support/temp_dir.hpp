/*
 * The constructor creates the directory and the destructor deletes it, so paths built with
 * operator/ are good only while the object lives; copying is off because two owners would delete
 * the same tree.
 */
#pragma once
// A fresh directory under TMPDIR for one test, removed with everything in it.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orlan::test {

class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "orlan-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, which is why the pattern is a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace orlan::test
