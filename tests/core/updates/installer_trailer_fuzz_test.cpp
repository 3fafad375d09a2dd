// Edits of a signed installer, its trailer above all, in both formats: the check must refuse every
// changed file (never pass one, never read outside it) and pass the file exactly as it was signed,
// with the version it was signed with.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

// Signed with `version` in the versioned format install takes, or without one in the older format.
Bytes signed_installer(const SigningSeed& seed, const std::optional<std::string>& version) {
  const auto file = std::filesystem::temp_directory_path() / ("korvallin-trailer-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << "\x7f" "ELF a small program that installs the next version";
  EXPECT_TRUE((version ? sign_versioned_installer(file, seed, *version) : sign_installer(file, seed)).has_value());
  std::ifstream in(file, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(file);
  return bytes;
}

// Most edits land in the tail (the version record, if any, and the trailer), the part the check
// reads before anything else.
Bytes mutate_installer(Bytes bytes, std::size_t tail_bytes, std::mt19937_64& rng) {
  if (rng() % 2 == 0) {
    Bytes tail(bytes.end() - static_cast<std::ptrdiff_t>(tail_bytes), bytes.end());
    bytes.resize(bytes.size() - tail_bytes);
    tail = testing::mutate(std::move(tail), rng);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  }
  return testing::mutate(std::move(bytes), rng);
}

TEST(InstallerTrailerFuzz, OnlyTheSignedFileItselfPasses) {
  const SigningSeed seed = new_signing_seed();
  const PublicKey key = public_key_of(seed);
  for (const std::optional<std::string>& version : {std::optional<std::string>("9.9.1"), std::optional<std::string>()}) {
    SCOPED_TRACE(version.value_or("older format"));
    const Bytes original = signed_installer(seed, version);
    const std::size_t tail_bytes = kTrailerBytes + (version ? version->size() + 1 : 0);
    const auto read = verify_installer_version(MemoryFile(original).fd(), key);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    ASSERT_EQ(*read, version);
    std::mt19937_64 rng(0x517E);
    for (std::size_t i = 0; i < testing::fuzz_case_count(5'000); ++i) {
      const Bytes edited = mutate_installer(original, tail_bytes, rng);
      const auto checked = verify_installer_version(MemoryFile(edited).fd(), key);
      ASSERT_EQ(checked.has_value(), edited == original) << i;
      if (checked) {
        ASSERT_EQ(*checked, version) << i;
      }
    }
  }
}

}  // namespace
}  // namespace korvallin::updates
