// LocalStore's clearing: record tables, cached media with compaction, and everything at sign-out.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/cache/local_store.hpp"
#include "core/cache/local_store_impl.hpp"

namespace korvallin::cache {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> kRecordTables{"users", "chat_summaries", "messages", "drafts", "media_cache_meta"};
// Tombstones go with the account: they outlive a cache clearing, as the sync cursor does, so a sync
// continued from that cursor never brings a deleted message back.
constexpr std::array<std::string_view, 3> kSessionTables{"kv", "outbox", "deleted_messages"};

// Stops at the first failing statement; the tables before it stay emptied.
std::string delete_all(std::span<const std::string_view> tables) {
  std::string sql;
  for (const auto table : tables) sql += fmt::format("DELETE FROM {};", table);
  return sql;
}

const std::string kClearRecordTables = delete_all(kRecordTables);
const std::string kClearSessionTables = delete_all(kSessionTables);

// Whether any table the two clearings empty holds a row.
const std::string kHoldsSessionData = [] {
  std::vector<std::string> any;
  for (const auto tables : {std::span<const std::string_view>(kSessionTables), std::span<const std::string_view>(kRecordTables)})
    for (const auto table : tables) any.push_back(fmt::format("EXISTS (SELECT 1 FROM {})", table));
  return fmt::format("SELECT CASE WHEN {} THEN 'yes' ELSE 'no' END", fmt::join(any, " OR "));
}();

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

// Inside the caller's transaction: a failure or a kill halfway leaves every table as it was.
Result<void> clear_session_tables(sqlite::Connection& c) {
  if (auto cleared = c.exec(kClearSessionTables.c_str()); !cleared) return cleared;
  return c.exec(kClearRecordTables.c_str());
}

// Under the store's lock: no write can land between the deletions and the new generation. A failed
// clearing keeps the generation, since the sign-out stops there and the session goes on.
Result<void> committed_clearing(sqlite::Transaction& transaction, std::uint64_t& generation) {
  if (auto committed = transaction.commit(); !committed) return committed;
  ++generation;
  return {};
}

// Not recorded (a full disk): the store holds nothing of another user, and the next call finds the
// old record and clears again, so the sign-in goes on.
Result<void> record_user(sqlite::Connection& c, const std::string& user) {
  return c.run("INSERT INTO schema_meta (key, value) VALUES ('user_id', ?1) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
               {user});
}

}  // namespace

Result<void> LocalStore::clear_local_tables() {
  return impl_->locked([](sqlite::Connection& c) { return c.exec(kClearRecordTables.c_str()); });
}

Result<void> LocalStore::clear_local_storage() {
  if (auto cleared = clear_local_tables(); !cleared) return cleared;
  if (auto removed = remove_media_entries(impl_->media_dir); !removed) return removed;
  return impl_->locked([](sqlite::Connection& c) { return c.exec("VACUUM"); });
}

Result<void> LocalStore::clear_session_data() {
  return impl_->locked([this](sqlite::Connection& c) -> Result<void> {
    auto transaction = sqlite::Transaction::begin(c);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto cleared = clear_session_tables(c); !cleared) return cleared;
    return committed_clearing(*transaction, impl_->generation);
  });
}

Result<void> LocalStore::hold_for_user(const std::optional<std::string>& user_id,
                                       const std::optional<std::string>& saved_user_id) {
  return impl_->locked([&](sqlite::Connection& c) -> Result<void> {
    // An unknown user is recorded as "", which no user id is.
    const std::string user = user_id.value_or("");
    auto held = c.first_text("SELECT value FROM schema_meta WHERE key = 'user_id' AND typeof(value) = 'text'");
    if (!held) return std::unexpected(held.error());
    if (*held == user) return {};
    auto damaged = c.first_text("SELECT typeof(value) FROM schema_meta WHERE key = 'user_id'");
    if (!damaged) return std::unexpected(damaged.error());
    // A store from before users were recorded holds the data of the saved sign-in's user; a
    // damaged record says nothing of whose data it is. An empty store without a record (a new
    // one) has nothing to clear, so a full disk does not cost the first sign-in.
    bool clear = *held || *damaged;
    if (!clear && !(user_id && saved_user_id == user_id)) {
      auto holds = c.first_text(kHoldsSessionData);
      if (!holds) return std::unexpected(holds.error());
      clear = *holds == "yes";
    }
    if (!clear) {
      (void)record_user(c, user);
      return {};
    }
    // The clearing and the new record are one transaction: a kill halfway leaves the earlier
    // account's store whole with its record, so the next start clears it again.
    auto transaction = sqlite::Transaction::begin(c);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto cleared = clear_session_tables(c); !cleared) return cleared;
    (void)record_user(c, user);
    return committed_clearing(*transaction, impl_->generation);
  });
}

}  // namespace korvallin::cache
