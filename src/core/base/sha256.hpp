#pragma once
// SHA-256 (FIPS 180-4), for naming exactly which file was flashed. Small and
// dependency-free: the core links no crypto or GLib library for one digest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace orlan {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;  // bytes waiting in block_
  std::uint64_t total_bytes_ = 0;
};

// Lower-case hex, 64 characters.
std::string to_hex(const Sha256::Digest& digest);

std::string sha256_hex(std::string_view bytes);

// The digest of a regular file, read in pieces (a pipe or device is refused,
// as by read_regular_file).
std::expected<std::string, std::error_code> sha256_of_file(const std::filesystem::path& path);

}  // namespace orlan
