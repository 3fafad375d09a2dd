// Edits of a signed installer, its trailer above all: the check must refuse every changed file
// (never pass one, never read outside it) and pass the file exactly as it was signed.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/updates/installer_signature.hpp"
#include "fuzz_mutation.hpp"

namespace korvallin::updates {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes in an unnamed in-memory file, as the check reads a downloaded installer.
class MemoryFile {
 public:
  explicit MemoryFile(const Bytes& content) : fd_(::memfd_create("installer", MFD_CLOEXEC)) {
    EXPECT_EQ(::write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

Bytes signed_installer(const SigningSeed& seed) {
  const auto file = std::filesystem::temp_directory_path() / ("korvallin-trailer-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << "\x7f" "ELF a small program that installs the next version";
  EXPECT_TRUE(sign_installer(file, seed).has_value());
  std::ifstream in(file, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(file);
  return bytes;
}

// Most edits land in the trailer, the part the check reads before anything else.
Bytes mutate_installer(Bytes bytes, std::mt19937_64& rng) {
  if (rng() % 2 == 0) {
    Bytes trailer(bytes.end() - kTrailerBytes, bytes.end());
    bytes.resize(bytes.size() - kTrailerBytes);
    trailer = testing::mutate(std::move(trailer), rng);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
  }
  return testing::mutate(std::move(bytes), rng);
}

TEST(InstallerTrailerFuzz, OnlyTheSignedFileItselfPasses) {
  const SigningSeed seed = new_signing_seed();
  const PublicKey key = public_key_of(seed);
  const Bytes original = signed_installer(seed);
  ASSERT_TRUE(verify_installer(MemoryFile(original).fd(), key).has_value());
  std::mt19937_64 rng(0x517E);
  for (std::size_t i = 0; i < testing::fuzz_case_count(5'000); ++i) {
    const Bytes edited = mutate_installer(original, rng);
    const bool passed = verify_installer(MemoryFile(edited).fd(), key).has_value();
    ASSERT_EQ(passed, edited == original) << i;
  }
}

}  // namespace
}  // namespace korvallin::updates
