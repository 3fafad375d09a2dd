#include "commands/staged_uploads.hpp"

#include <fmt/format.h>

namespace korvallin::commands {

Result<std::size_t> StagedUploads::append(const std::string& id, std::uint64_t offset,
                                          std::span<const std::uint8_t> piece, Clock::time_point now) {
  std::lock_guard lock(mu_);
  std::erase_if(files_, [&](const auto& entry) { return entry.first != id && now - entry.second.touched > idle_limit; });
  if (!files_.contains(id) && files_.size() >= kMaxFiles) {
    return std::unexpected(AppError::other("too many uploads in progress"));
  }
  auto [entry, fresh] = files_.try_emplace(id);
  auto& file = entry->second;
  // The whole limit at once: pages are only made resident as bytes arrive, and the held bytes are
  // never copied to a larger buffer (which would hold both for a moment).
  if (fresh) file.bytes.reserve(kMaxUploadBytes);
  if (offset != file.bytes.size()) {
    files_.erase(id);
    return std::unexpected(AppError::other(fmt::format("upload piece at {} does not follow the bytes held", offset)));
  }
  if (file.bytes.size() + piece.size() > kMaxUploadBytes) {
    files_.erase(id);
    return std::unexpected(AppError::other("file is larger than 50 MiB"));
  }
  file.bytes.insert(file.bytes.end(), piece.begin(), piece.end());
  file.touched = now;
  return file.bytes.size();
}

Result<std::vector<std::uint8_t>> StagedUploads::take(const std::string& id) {
  std::lock_guard lock(mu_);
  auto node = files_.extract(id);
  if (node.empty()) return std::unexpected(AppError::other("no upload is staged under this id"));
  return std::move(node.mapped().bytes);
}

void StagedUploads::drop(const std::string& id) {
  std::lock_guard lock(mu_);
  files_.erase(id);
}

}  // namespace korvallin::commands
