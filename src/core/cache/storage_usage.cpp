#include "core/cache/storage_usage.hpp"

#include <limits>
#include <system_error>

namespace korvallin::cache {
namespace {

namespace fs = std::filesystem;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

struct DirUsage {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;

  void add(DirUsage other) {
    bytes = saturating_add(bytes, other.bytes);
    files = saturating_add(files, other.files);
  }
};

AppError fs_failure(const std::error_code& ec) { return AppError::other(ec.message()); }

Result<DirUsage> measure_dir_usage(const fs::path& dir);

Result<DirUsage> measure_entry(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::file_status status = entry.symlink_status(ec);
  if (ec) return std::unexpected(fs_failure(ec));
  if (fs::is_symlink(status)) return DirUsage{};
  if (fs::is_directory(status)) return measure_dir_usage(entry.path());
  if (!fs::is_regular_file(status)) return DirUsage{};
  const std::uint64_t size = entry.file_size(ec);
  if (ec) return std::unexpected(fs_failure(ec));
  return DirUsage{size, 1};
}

Result<DirUsage> measure_dir_usage(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return DirUsage{};
  DirUsage usage;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    auto entry = measure_entry(*it);
    if (!entry) return entry;
    usage.add(*entry);
  }
  if (ec) return std::unexpected(fs_failure(ec));
  return usage;
}

// The database file's size, following links; absent or not a regular file counts 0.
Result<std::uint64_t> database_size(const fs::path& db_path) {
  std::error_code ec;
  const fs::file_status status = fs::status(db_path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(fs_failure(ec));
  if (!fs::is_regular_file(status)) return 0;
  const std::uint64_t size = fs::file_size(db_path, ec);
  if (ec) return std::unexpected(fs_failure(ec));
  return size;
}

}  // namespace

Json StorageUsage::to_json() const {
  Json j = Json::object();
  j["total_bytes"] = total_bytes;
  j["media_bytes"] = media_bytes;
  j["local_data_bytes"] = local_data_bytes;
  j["files_count"] = files_count;
  return j;
}

Result<StorageUsage> measure_storage_usage(const fs::path& media_dir, const fs::path& db_path) {
  auto media = measure_dir_usage(media_dir);
  if (!media) return std::unexpected(media.error());
  auto db_bytes = database_size(db_path);
  if (!db_bytes) return std::unexpected(db_bytes.error());
  return StorageUsage{saturating_add(media->bytes, *db_bytes), media->bytes, *db_bytes, media->files};
}

Result<StorageUsage> measure_storage_usage(const LocalStore& store) {
  return measure_storage_usage(store.media_dir(), store.db_path());
}

}  // namespace korvallin::cache
