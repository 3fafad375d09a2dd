#include "core/updates/signing_seed.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "core/encoding/hex.hpp"

namespace korvallin::updates {

Result<SigningSeed> read_signing_seed(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text)) return std::unexpected(AppError::other(file.string() + ": cannot read the seed"));
  auto bytes = encoding::hex_decode(text);
  if (!bytes || bytes->size() != kSeedBytes) {
    return std::unexpected(AppError::other(file.string() + ": not a seed of 64 hex digits"));
  }
  SigningSeed seed{};
  std::ranges::copy(*bytes, seed.begin());
  return seed;
}

Result<void> write_new_signing_seed(const std::filesystem::path& file, const SigningSeed& seed) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(AppError::other(fmt::format("{}: {}", file.string(), std::strerror(errno))));
  const std::string text = encoding::hex_encode(seed) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return std::unexpected(AppError::other(fmt::format("{}: cannot write the seed", file.string())));
  return {};
}

}  // namespace korvallin::updates
