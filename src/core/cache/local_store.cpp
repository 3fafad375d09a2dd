#include "core/cache/local_store.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/cache/damaged_store.hpp"
#include "core/secure/private_dir.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "core/cache/json_text.hpp"
#include "core/cache/local_store_impl.hpp"
#include "core/cache/record_ops.hpp"

namespace korvallin::cache {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKvOutboxSchema = R"sql(
CREATE TABLE IF NOT EXISTS kv (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS outbox (
  local_id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL,
  text TEXT NOT NULL,
  reply_to_id TEXT,
  created_at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending'
);
CREATE INDEX IF NOT EXISTS idx_outbox_chat ON outbox(chat_id);
)sql";

constexpr const char* kRecordSchema = R"sql(
CREATE TABLE IF NOT EXISTS schema_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  data TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chat_summaries (
  id TEXT PRIMARY KEY,
  data TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL,
  data TEXT NOT NULL,
  created_at TEXT NOT NULL,
  local_id TEXT,
  send_status TEXT
);
CREATE INDEX IF NOT EXISTS idx_messages_chat_created ON messages(chat_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_messages_local_id ON messages(local_id);
CREATE TABLE IF NOT EXISTS drafts (
  chat_id TEXT PRIMARY KEY,
  text TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS deleted_messages (
  id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS media_cache_meta (
  url TEXT PRIMARY KEY,
  local_path TEXT NOT NULL,
  mime TEXT,
  size_bytes INTEGER NOT NULL DEFAULT 0
);
)sql";

constexpr std::int32_t kSchemaVersion = 2;

// A base-10 signed 32-bit number: one optional sign, then digits only.
std::optional<std::int32_t> parse_version(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// There are no migration steps: a missing, unreadable or older version is simply recorded as current.
Result<void> record_schema_version(sqlite::Connection& conn) {
  auto stored = conn.first_text("SELECT value FROM schema_meta WHERE key = 'version'");
  std::optional<std::int32_t> version = (stored && *stored) ? parse_version(**stored) : std::nullopt;
  if (version && *version >= kSchemaVersion) return {};
  return conn.run(
      "INSERT INTO schema_meta (key, value) VALUES ('version', ?1) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {std::to_string(kSchemaVersion)});
}

// The database file (owner-only) with its schema.
Result<sqlite::Connection> open_database(const fs::path& db_path, const StoreOptions& options) {
  if (auto made = create_private_file(db_path); !made) {
    return std::unexpected(AppError::cache(fmt::format("cache.db: {}", made.error().display())));
  }
  auto conn = sqlite::Connection::open(db_path, options.busy_timeout);
  if (!conn) return std::unexpected(conn.error());
  if (auto schema = conn->exec(kKvOutboxSchema); !schema) return std::unexpected(schema.error());
  if (auto schema = conn->exec(kRecordSchema); !schema) return std::unexpected(schema.error());
  if (auto version = record_schema_version(*conn); !version) return std::unexpected(version.error());
  return conn;
}

}  // namespace

Result<LocalStore> LocalStore::open(const fs::path& data_dir, StoreOptions options) {
  // Owner-only like every other data file; SQLite gives its journal the database file's mode.
  fs::path media_dir = data_dir / "media_cache";
  if (auto made = create_private_directories(media_dir); !made) {
    return std::unexpected(AppError::cache(fmt::format("data directory: {}", made.error().display())));
  }
  if (auto made = create_private_directories(data_dir); !made) {
    return std::unexpected(AppError::cache(fmt::format("data directory: {}", made.error().display())));
  }
  fs::path db_path = data_dir / "cache.db";
  auto conn = open_database(db_path, options);
  std::vector<OutboxItem> salvaged;
  // The cache can always be fetched again, so a damaged file does not keep the app from starting;
  // only its unsent messages are worth taking out of it.
  if (!conn && is_damaged_database(db_path)) {
    auto moved = move_damaged_aside(db_path);
    if (!moved) return std::unexpected(moved.error());
    salvaged = salvage_outbox(*moved);
    std::fprintf(stderr, "cache.db was damaged (%s): moved to %s; starting with an empty cache, %zu unsent messages recovered\n",
                 conn.error().display().c_str(), moved->c_str(), salvaged.size());
    conn = open_database(db_path, options);
  }
  if (!conn) return std::unexpected(conn.error());
  LocalStore store(std::make_unique<Impl>(std::move(media_dir), std::move(db_path), std::move(*conn)));
  for (const auto& item : salvaged) {
    if (auto kept = store.upsert_outbox_item(store.generation(), item); !kept) return std::unexpected(kept.error());
  }
  return store;
}

LocalStore::LocalStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LocalStore::LocalStore(LocalStore&&) noexcept = default;
LocalStore& LocalStore::operator=(LocalStore&&) noexcept = default;
LocalStore::~LocalStore() = default;

const fs::path& LocalStore::media_dir() const { return impl_->media_dir; }
const fs::path& LocalStore::db_path() const { return impl_->db_path; }

StoreGeneration LocalStore::generation() const {
  std::lock_guard lock(impl_->mu);
  return {impl_->generation};
}

Result<std::optional<nlohmann::json>> LocalStore::kv_get(std::string_view key) const {
  auto text = kv_get_text(key);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  return parse_text(**text);
}

Result<std::optional<std::string>> LocalStore::kv_get_text(std::string_view key) const {
  return impl_->locked([&](sqlite::Connection& c) { return read_kv(c, key); });
}

Result<void> LocalStore::kv_put(StoreGeneration gen, std::string_view key, const nlohmann::json& value) {
  auto text = compact_text(value);  // written before the lock, so it holds only database work
  if (!text) return std::unexpected(text.error());
  return kv_put_text(gen, key, *text);
}

Result<void> LocalStore::kv_put_text(StoreGeneration gen, std::string_view key, std::string_view text) {
  return impl_->write(gen, [&](sqlite::Connection& c) { return write_kv(c, key, text); });
}

}  // namespace korvallin::cache
