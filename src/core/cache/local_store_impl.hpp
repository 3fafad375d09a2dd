// LocalStore's state, shared by the cache module's sources; not a public header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "core/cache/local_store.hpp"
#include "core/cache/sqlite_connection.hpp"

namespace korvallin::cache {

struct LocalStore::Impl {
  Impl(std::filesystem::path media, std::filesystem::path db, sqlite::Connection connection)
      : media_dir(std::move(media)), db_path(std::move(db)), conn(std::move(connection)) {}

  // Runs fn(conn) under the mutex.
  template <class F>
  auto locked(F&& fn) const {
    std::lock_guard lock(mu);
    return fn(conn);
  }

  // Runs a write under the mutex; a write of an earlier generation is dropped as stale.
  template <class F>
  Result<void> write(StoreGeneration gen, F&& fn) {
    std::lock_guard lock(mu);
    if (gen.value != generation) return {};
    return fn(conn);
  }

  const std::filesystem::path media_dir;
  const std::filesystem::path db_path;
  mutable std::mutex mu;
  mutable sqlite::Connection conn;  // guarded by mu
  std::uint64_t generation = 0;     // guarded by mu; advanced by clear_session_data
};

}  // namespace korvallin::cache
