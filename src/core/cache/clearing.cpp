// LocalStore's clearing: record tables, cached media with compaction, and everything at sign-out.
#include <system_error>

#include "core/cache/local_store.hpp"
#include "core/cache/local_store_impl.hpp"

namespace korvallin::cache {
namespace {

namespace fs = std::filesystem;

// Stops at the first failing statement; the tables before it stay emptied.
constexpr const char* kClearRecordTables =
    "DELETE FROM users; DELETE FROM chat_summaries; DELETE FROM messages; "
    "DELETE FROM drafts; DELETE FROM media_cache_meta;";
// Tombstones go with the account: they outlive a cache clearing, as the sync cursor does, so a sync
// continued from that cursor never brings a deleted message back.
constexpr const char* kClearSessionTables = "DELETE FROM kv; DELETE FROM outbox; DELETE FROM deleted_messages;";

// Deletes every entry below the directory and keeps the directory itself.
Result<void> remove_media_entries(const fs::path& media_dir) {
  std::error_code ec;
  if (!fs::is_directory(media_dir, ec)) return {};
  fs::directory_iterator it(media_dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    fs::remove_all(it->path(), ec);
    if (ec) return std::unexpected(AppError::other(ec.message()));
  }
  if (ec) return std::unexpected(AppError::other(ec.message()));
  return {};
}

}  // namespace

Result<void> LocalStore::clear_local_tables() {
  return impl_->locked([](sqlite::Connection& c) { return c.exec(kClearRecordTables); });
}

Result<void> LocalStore::clear_local_storage() {
  if (auto cleared = clear_local_tables(); !cleared) return cleared;
  if (auto removed = remove_media_entries(impl_->media_dir); !removed) return removed;
  return impl_->locked([](sqlite::Connection& c) { return c.exec("VACUUM"); });
}

Result<void> LocalStore::clear_session_data() {
  // One lock hold: no write can land between the deletions and the new generation. A failed clearing
  // keeps the generation, since the sign-out stops there and the session goes on.
  return impl_->locked([this](sqlite::Connection& c) -> Result<void> {
    if (auto cleared = c.exec(kClearSessionTables); !cleared) return cleared;
    if (auto cleared = c.exec(kClearRecordTables); !cleared) return cleared;
    ++impl_->generation;
    return {};
  });
}

}  // namespace korvallin::cache
