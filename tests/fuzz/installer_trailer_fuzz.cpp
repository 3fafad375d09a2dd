// An installer passes the signature check only as it was signed: the signer's signatures are
// deterministic, so a file passes exactly when signing its bytes before the trailer (in the
// format its magic names, with the version its last bytes record) gives the file itself, and it
// passes with that version. The check reads only the file. The mutator keeps the trailer's frame
// (magic, length) on most edits and signs many of them, so inputs reach the signature check and
// the version record behind it instead of stopping at the magic.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/updates/installer_signature.hpp"
#include "fuzz_check.hpp"
#include "tests/temp_dir.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

using namespace korvallin::updates;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kVersionedMagic = "KVUPSIG3";
constexpr std::string_view kOlderMagic = "KVUPSIG2";

SigningSeed fixed_seed() {
  SigningSeed seed{};
  seed.fill(0x4B);
  return seed;
}

// The bytes before the trailer, the format its magic names (none for another magic) and
// whether the trailer's length is theirs.
struct Framed {
  Bytes body;
  std::optional<bool> versioned;
  bool length_fits = false;
};

Framed framed(const Bytes& file) {
  if (file.size() < kTrailerBytes) return {file, std::nullopt};
  Framed parts{Bytes(file.begin(), file.end() - kTrailerBytes), std::nullopt};
  const std::uint8_t* trailer = file.data() + parts.body.size();
  const std::string_view magic(reinterpret_cast<const char*>(trailer), 8);
  if (magic == kVersionedMagic) parts.versioned = true;
  if (magic == kOlderMagic) parts.versioned = false;
  std::uint64_t length = 0;
  for (int i = 7; i >= 0; --i) length = (length << 8) | trailer[kTrailerBytes - 8 + static_cast<std::size_t>(i)];
  parts.length_fits = length == parts.body.size();
  return parts;
}

// `body` signed here in the format named; none when the signer refuses (a versioned body that
// does not end in a version record it would write).
std::optional<Bytes> signed_here(const Bytes& body, bool versioned) {
  static const korvallin::testing::TempDir folder("fuzz-installer");
  const auto file = folder.path() / "installer.run";
  Bytes unsigned_part = body;
  std::string version;
  if (versioned) {
    if (body.empty() || body.back() > body.size() - 1) return std::nullopt;
    const std::size_t length = body.back();
    version.assign(body.end() - 1 - static_cast<std::ptrdiff_t>(length), body.end() - 1);
    unsigned_part.resize(body.size() - 1 - length);
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(unsigned_part.data()), static_cast<std::streamsize>(unsigned_part.size()));
  const auto made =
      versioned ? sign_versioned_installer(file, fixed_seed(), version) : sign_installer(file, fixed_seed());
  if (!made) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A version record for a body that ends in none: "1." and digits from the seed, then its length.
void append_version(Bytes& body, unsigned seed) {
  const std::string version = "1." + std::to_string(seed % 1000);
  body.insert(body.end(), version.begin(), version.end());
  body.push_back(static_cast<std::uint8_t>(version.size()));
}

std::size_t put(const Bytes& file, std::uint8_t* data, std::size_t max_size) {
  if (file.size() > max_size) return 0;
  std::memcpy(data, file.data(), file.size());
  return file.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  const Bytes file(data, data + size);
  Framed parts = framed(file);
  // One edit in four anywhere, as libFuzzer makes it.
  if (seed % 4 == 0 || max_size <= kTrailerBytes) return LLVMFuzzerMutate(data, size, max_size);
  // One in four in the trailer alone: its signature or its length.
  if (seed % 4 == 1 && size >= kTrailerBytes) {
    std::size_t at = size - kTrailerBytes + 8 + (seed / 4) % (kTrailerBytes - 8);
    data[at] ^= static_cast<std::uint8_t>(1u << ((seed / 256) % 8));
    return size;
  }
  // Else the body, in a frame kept whole: signed anew, or with the old signature and the new length.
  const bool versioned = parts.versioned.value_or(seed & 8);
  Bytes body = parts.body;
  body.resize(std::max<std::size_t>(body.size(), 1) + 16);
  body.resize(LLVMFuzzerMutate(body.data(), std::max<std::size_t>(parts.body.size(), 1), body.size()));
  if (seed & 16) {
    std::optional<Bytes> made = signed_here(body, versioned);
    if (!made && versioned) {
      append_version(body, seed);
      made = signed_here(body, versioned);
    }
    if (made) return put(*made, data, max_size);
  }
  Bytes reframed = body;
  const std::string_view magic = versioned ? kVersionedMagic : kOlderMagic;
  reframed.insert(reframed.end(), magic.begin(), magic.end());
  const std::size_t old_signature = size >= kTrailerBytes ? size - kTrailerBytes + 8 : 0;
  for (std::size_t i = 0; i < 64; ++i) reframed.push_back(old_signature != 0 ? file[old_signature + i] : 0);
  for (int i = 0; i < 8; ++i)
    reframed.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(body.size()) >> (8 * i)));
  return put(reframed, data, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvallin::fuzz::require;
  static const PublicKey key = public_key_of(fixed_seed());
  const int fd = ::memfd_create("installer", MFD_CLOEXEC);
  require(fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size), "the file is in memory");
  const auto checked = verify_installer_version(fd, key);
  ::close(fd);
  const Bytes input(data, data + size);
  const Framed parts = framed(input);
  // Signing costs a pass over the file: a frame that does not fit can never be as signed.
  const std::optional<Bytes> expected =
      parts.versioned && parts.length_fits ? signed_here(parts.body, *parts.versioned) : std::nullopt;
  require(checked.has_value() == (expected == input), "a file passes exactly when it is as signed");
  if (!checked) return 0;
  require(checked->has_value() == *parts.versioned, "a version exactly in the versioned format");
  if (checked->has_value()) {
    const std::size_t length = parts.body.back();
    const std::string recorded(parts.body.end() - 1 - static_cast<std::ptrdiff_t>(length), parts.body.end() - 1);
    require(**checked == recorded, "the version it was signed with");
  }
  return 0;
}
