#include "core/updates/installer_check.hpp"

#include <array>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/updates/size_headers.hpp"

namespace korvallin::updates {
namespace {

constexpr std::array<char, 4> kElfMagic{'\x7f', 'E', 'L', 'F'};

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

Result<std::uint64_t> installer_file_size(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return std::unexpected(AppError::other(fmt::format("{}: {}", file.string(), ec.message())));
  }
  if (!std::filesystem::is_regular_file(status)) return 0;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::unexpected(AppError::other(fmt::format("{}: {}", file.string(), ec.message())));
  return size;
}

Result<bool> looks_like_installer(const std::filesystem::path& file, std::uint64_t size, std::uint64_t expected) {
  if (size < kMinInstallerBytes) return false;
  if (expected >= kMinInstallerBytes && distance(size, expected) > kSizeToleranceBytes) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<char, kElfMagic.size()> head{};
  if (!in || !in.read(head.data(), head.size())) {
    return std::unexpected(AppError::other(fmt::format("{}: cannot read the file", file.string())));
  }
  return head == kElfMagic;
}

}  // namespace korvallin::updates
