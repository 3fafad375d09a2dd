// korvallin-sign keygen SEED_FILE         makes a new signing seed (owner-only) and prints its public key
// korvallin-sign public SEED_FILE         prints the public key of a seed, as 64 hex digits
// korvallin-sign sign SEED_FILE VERSION FILE...
//                                         appends VERSION and an installer signature to each file
// korvallin-sign verify PUBLIC_KEY FILE   exit 0 when FILE is signed by that key; prints its signed version
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/hex.hpp"
#include "core/updates/installer_signature.hpp"
#include "core/updates/signing_seed.hpp"

namespace {

using namespace korvallin;

int usage() {
  std::fputs(
      "usage: korvallin-sign keygen SEED_FILE | public SEED_FILE | sign SEED_FILE VERSION FILE... | verify KEY FILE\n",
      stderr);
  return 2;
}

int fail(const AppError& error) {
  std::fprintf(stderr, "korvallin-sign: %s\n", error.display().c_str());
  return 1;
}

void print_public_key(const updates::SigningSeed& seed) {
  std::printf("%s\n", encoding::hex_encode(updates::public_key_of(seed)).c_str());
}

// Prints the signed version, if the file carries one.
int verify(std::string_view key_hex, const char* file) {
  auto bytes = encoding::hex_decode(key_hex);
  if (!bytes || bytes->size() != updates::kPublicKeyBytes) return fail(AppError::other("the key is not 64 hex digits"));
  updates::PublicKey key{};
  std::ranges::copy(*bytes, key.begin());
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(AppError::other(std::string(file) + ": cannot open"));
  auto verified = updates::verify_installer_version(fd, key);
  ::close(fd);
  if (!verified) return fail(verified.error());
  if (*verified) std::printf("%s\n", (*verified)->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "keygen") {
    const auto seed = updates::new_signing_seed();
    if (auto written = updates::write_new_signing_seed(argv[2], seed); !written) return fail(written.error());
    print_public_key(seed);
    return 0;
  }
  if (args.size() == 3 && args[0] == "verify") return verify(args[1], argv[3]);
  if (args.size() < 2 || (args[0] != "public" && args[0] != "sign")) return usage();
  auto seed = updates::read_signing_seed(argv[2]);
  if (!seed) return fail(seed.error());
  if (args[0] == "public") {
    if (args.size() != 2) return usage();
    print_public_key(*seed);
    return 0;
  }
  if (args.size() < 4) return usage();
  for (int i = 4; i < argc; ++i) {
    if (auto signed_file = updates::sign_versioned_installer(argv[i], *seed, args[2]); !signed_file) {
      return fail(signed_file.error());
    }
  }
  return 0;
}
