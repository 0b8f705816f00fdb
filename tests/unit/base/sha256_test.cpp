/*
 * Checks SHA-256 in one call and in pieces against the same table of digests, then the hash of a
 * file against the one-call result. The file test holds no digest of its own, so it means
 * something only while the table test passes.
 */
#include "core/base/sha256.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace orlan {
namespace {

struct Vector {
  std::string message;
  std::string digest;
};

// FIPS 180-4's examples, and lengths on either side of where the padding
// needs a second block (55/56) or a block ends (63/64, 119/120).
std::vector<Vector> vectors() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
      {std::string(120, 'x'), "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256, KnownDigests) {
  for (const auto& v : vectors()) {
    EXPECT_EQ(sha256_hex(v.message), v.digest) << "length " << v.message.size();
  }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  for (const auto& v : vectors()) {
    // 1 and 7 leave part of a block waiting between updates, 64 fills a block exactly, 65 crosses
    // its end, and 1000 spans several blocks at once. A message of 120 bytes in pieces of 65
    // arrives as 65 and then 55.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65}, std::size_t{1000}}) {
      Sha256 hash;
      // The empty message skips this loop, so finish() is also checked on a hash that was never
      // updated.
      for (std::size_t at = 0; at < v.message.size(); at += piece) {
        hash.update(std::string_view(v.message).substr(at, piece));
      }
      EXPECT_EQ(to_hex(hash.finish()), v.digest)
          << "length " << v.message.size() << " in pieces of " << piece;
    }
  }
}

TEST(Sha256, OfAFileAndNotOfAFolder) {
  test::TempDir dir;
  const auto file = dir / "fw.hex";
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string big(200'000, 'a');  // more than one read
    std::fwrite(big.data(), 1, big.size(), out);
    // Closing flushes what stdio still buffers, so the whole file is there to be read below.
    std::fclose(out);
  }
  EXPECT_EQ(sha256_of_file(file), sha256_hex(std::string(200'000, 'a')));
  // Neither may give the digest of zero bytes, which would pass for an empty file.
  EXPECT_FALSE(sha256_of_file(dir.path()).has_value());
  EXPECT_FALSE(sha256_of_file(dir / "missing").has_value());
}

}  // namespace
}  // namespace orlan
