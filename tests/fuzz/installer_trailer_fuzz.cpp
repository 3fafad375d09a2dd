// An installer passes the signature check only as it was signed: in both formats, a file that is
// not one of the two signed here byte for byte is refused, and the check reads only the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/updates/installer_signature.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace korvallin::updates;
using Bytes = std::vector<std::uint8_t>;

// A fixed seed: the two signed files in the seed corpus are these, so the fuzzer starts from both.
SigningSeed fixed_seed() {
  SigningSeed seed{};
  seed.fill(0x4B);
  return seed;
}

Bytes signed_installer(const std::optional<std::string>& version) {
  const auto file = std::filesystem::temp_directory_path() / ("korvallin-fuzz-installer-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << "\x7f" "ELF a small program that installs the next version";
  const auto signed_ok =
      version ? sign_versioned_installer(file, fixed_seed(), *version) : sign_installer(file, fixed_seed());
  korvallin::fuzz::require(signed_ok.has_value(), "the installer is signed");
  std::ifstream in(file, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(file);
  return bytes;
}

struct Signed {
  Bytes versioned = signed_installer("9.9.1");
  Bytes older = signed_installer(std::nullopt);
  PublicKey key = public_key_of(fixed_seed());
};

const Signed& originals() {
  static const Signed made;
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvallin::fuzz::require;
  const Signed& signed_files = originals();
  const int fd = ::memfd_create("installer", MFD_CLOEXEC);
  require(fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size), "the file is in memory");
  const auto checked = verify_installer_version(fd, signed_files.key);
  ::close(fd);
  const Bytes input(data, data + size);
  require(checked.has_value() == (input == signed_files.versioned || input == signed_files.older),
          "only a signed file passes");
  if (checked) require(checked->has_value() == (input == signed_files.versioned), "the version it was signed with");
  return 0;
}
