// Disk use of the local store: the files under "media_cache" and the size of "cache.db".
// Thread rules: any thread; takes no lock, so figures are those of the moment each directory is listed.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/cache/local_store.hpp"
#include "error.hpp"

namespace korvallin::cache {

struct StorageUsage {
  std::uint64_t total_bytes = 0;
  std::uint64_t media_bytes = 0;
  std::uint64_t local_data_bytes = 0;
  std::uint64_t files_count = 0;

  // {"total_bytes", "media_bytes", "local_data_bytes", "files_count"}, in that order.
  Json to_json() const;
};

// Regular files at any depth count (symbolic links are skipped); sums stop at the largest 64-bit value.
// A missing directory or database file counts 0; any other file-system failure is Other.
Result<StorageUsage> measure_storage_usage(const std::filesystem::path& media_dir,
                                           const std::filesystem::path& db_path);
Result<StorageUsage> measure_storage_usage(const LocalStore& store);

}  // namespace korvallin::cache
