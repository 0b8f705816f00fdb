#include "core/base/regular_file.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace orlan {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

// A file of `size` bytes that takes no room on the disk.
void make_sparse(const std::filesystem::path& path, off_t size) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd);
  ASSERT_EQ(::ftruncate(fd.get(), size), 0);
}

// What is not a regular file is refused at once, whatever it would do when
// read: wait for a writer (a pipe), never end (/dev/zero), or nothing at all.
TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutReadingIt) {
  TempDir dir;
  const auto fifo = dir / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto socket_path = dir / "socket.json";
  UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(sock);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::filesystem::path path;
    std::optional<FileKind> kind;  // nothing: a system error
    int system_error = 0;
  };
  const Case cases[] = {
      {fifo, FileKind::Fifo},
      {socket_path, FileKind::Socket},
      {"/dev/zero", FileKind::CharDevice},
      {"/dev/null", FileKind::CharDevice},
      {dir.path(), std::nullopt, EISDIR},
      {dir / "absent", std::nullopt, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto pending =
        std::async(std::launch::async, [&] { return read_regular_file(c.path, kConfigFileLimit); });
    if (pending.wait_for(2s) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits on the file";
      // A writer that comes and goes lets a blocked open of the pipe return.
      UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      writer.reset();
      pending.wait();
      continue;
    }
    auto read = pending.get();
    ASSERT_FALSE(read.has_value());
    if (c.kind) {
      EXPECT_EQ(not_regular_kind(read.error()), c.kind);
      EXPECT_EQ(read.error().message(), "not a regular file");
    } else {
      EXPECT_EQ(read.error(), std::error_code(c.system_error, std::system_category()));
      EXPECT_EQ(not_regular_kind(read.error()), std::nullopt);
    }
    EXPECT_FALSE(is_file_too_large(read.error()));
  }
}

// A pipe that a writer holds open (and writes to) is refused as well: the
// check is of what the path is, not of whether it would block.
TEST(ReadRegularFile, RefusesAPipeThatHasAWriter) {
  TempDir dir;
  const auto fifo = dir / "pipe.cfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer);
  ASSERT_EQ(::write(writer.get(), "{}", 2), 2);
  auto read = read_regular_file(fifo, kLegacyFileLimit);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(not_regular_kind(read.error()), FileKind::Fifo);
}

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  TempDir dir;
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool read;
  };
  const Case cases[] = {
      {0, 985, true},
      {985, 985, true},
      {986, 985, false},
      // Larger than a read chunk, so that the end is found across chunks.
      {40000, 40000, true},
      {40001, 40000, false},
      // Refused from its size: nothing of the gigabyte is read.
      {std::size_t{1} << 30, kHexFileLimit, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto path = dir / "file";
    make_sparse(path, static_cast<off_t>(c.size));
    auto read = read_regular_file(path, c.limit);
    if (c.read) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(read->size(), c.size);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_TRUE(is_file_too_large(read.error()));
      EXPECT_EQ(not_regular_kind(read.error()), std::nullopt);
      EXPECT_EQ(read.error().message(), "file too large");
    }
  }
}

TEST(ReadRegularFile, GivesTheContentAsItIs) {
  TempDir dir;
  const std::string bytes("a\0b\r\n\xFF", 6);
  std::ofstream(dir / "file", std::ios::binary) << bytes;
  EXPECT_EQ(read_regular_file(dir / "file", bytes.size()), bytes);
}

}  // namespace
}  // namespace orlan
