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

// Under the store's lock: no write can land between the deletions and the new generation. A failed
// clearing keeps the generation, since the sign-out stops there and the session goes on.
Result<void> clear_session_tables(sqlite::Connection& c, std::uint64_t& generation) {
  if (auto cleared = c.exec(kClearSessionTables); !cleared) return cleared;
  if (auto cleared = c.exec(kClearRecordTables); !cleared) return cleared;
  ++generation;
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
  return impl_->locked([this](sqlite::Connection& c) { return clear_session_tables(c, impl_->generation); });
}

Result<void> LocalStore::hold_for_user(const std::optional<std::string>& user_id) {
  return impl_->locked([&](sqlite::Connection& c) -> Result<void> {
    // An unknown user is recorded as "", which no user id is.
    const std::string user = user_id.value_or("");
    auto held = c.first_text("SELECT value FROM schema_meta WHERE key = 'user_id'");
    if (!held) return std::unexpected(held.error());
    if (*held == user) return {};
    if (*held) {
      if (auto cleared = clear_session_tables(c, impl_->generation); !cleared) return cleared;
    }
    // Not recorded (a full disk): the store now holds nothing of another user, and the next call
    // finds the old record and clears again, so the sign-in goes on.
    (void)c.run("INSERT INTO schema_meta (key, value) VALUES ('user_id', ?1) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                {user});
    return {};
  });
}

}  // namespace korvallin::cache
