// The offline store: "cache.db" (key-value, outbox and record tables) and "media_cache" in the data directory.
//
// Thread rules: every method may be called from any thread. One mutex guards the one connection; it is held
// for one operation's statements (a few for the multi-step upserts, the whole transaction for
// store_sync_reply) and never across anything but database work.
//
// Sign-out guard: a successful clear_session_data() advances the store generation. A writer captures
// generation() when its request starts and passes it to every write; a write whose generation is no longer
// current is dropped (it succeeds and stores nothing), so a reply that lands after sign-out cannot put the old
// account's data back. Deletions need no generation. Compare the captured value with generation() to tell
// whether the session is still the same.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cache/outbox_item.hpp"
#include "error.hpp"

namespace korvallin::cache {

struct StoreGeneration {
  std::uint64_t value = 0;
  friend bool operator==(StoreGeneration, StoreGeneration) = default;
};

// What one sync reply may hold; a reply past any of them is refused whole. Well above what a server sends
// for an account (the largest demo account's full sync: 1,000 chats, 20,000 messages).
struct SyncReplyLimits {
  std::size_t max_chats = 10'000;
  std::size_t max_messages = 100'000;
  std::size_t max_reads = 100'000;
  std::size_t max_drafts = 10'000;
};

// A sync cursor is a short token (the server's are a few dozen characters) that goes into the request's
// query: at most this many bytes, none of them a control character.
inline constexpr std::size_t kMaxSyncCursorBytes = 512;
bool is_sync_cursor(std::string_view text);

struct StoreOptions {
  // How long a statement waits on a database locked by another connection before it fails.
  std::chrono::milliseconds busy_timeout{5000};
};

class LocalStore {
 public:
  // Creates the data directory and "media_cache" (failures ignored), opens "cache.db" and its schema.
  static Result<LocalStore> open(const std::filesystem::path& data_dir, StoreOptions options = {});

  LocalStore(LocalStore&&) noexcept;
  LocalStore& operator=(LocalStore&&) noexcept;
  ~LocalStore();

  const std::filesystem::path& media_dir() const;
  const std::filesystem::path& db_path() const;
  StoreGeneration generation() const;

  // Key-value table. Only "sync_cursor" is stored as raw text.
  Result<std::optional<nlohmann::json>> kv_get(std::string_view key) const;
  Result<std::optional<std::string>> kv_get_text(std::string_view key) const;
  Result<void> kv_put(StoreGeneration gen, std::string_view key, const nlohmann::json& value);
  Result<void> kv_put_text(StoreGeneration gen, std::string_view key, std::string_view text);

  // Users: only their appearance is kept, merged into what is stored.
  Result<void> upsert_user(StoreGeneration gen, const nlohmann::json& user);
  Result<std::optional<nlohmann::json>> get_cached_user(std::string_view id) const;

  // Chat summaries, with their peer and members' users.
  Result<void> upsert_chat_summary(StoreGeneration gen, const nlohmann::json& summary);
  Result<std::optional<nlohmann::json>> get_chat_summary(std::string_view id) const;
  // Most recently updated first; rows that are not JSON are left out.
  Result<std::vector<nlohmann::json>> list_chat_summaries() const;
  // The same rows as they are stored, unparsed.
  Result<std::vector<std::string>> list_chat_summary_texts() const;
  // A whole chat list reply in one transaction: the reply as it came under `key`, the summaries its "chats"
  // array no longer names dropped, then each element as a summary with its last message (one that would
  // run ahead of the chat's cached history keeps the stored last message and unread count). A failure
  // writes nothing. `on_locked` is called once the store is held for
  // it (or, when the write is dropped or fails before, once it returns): anything asked of the store after
  // that comes after this write.
  Result<void> store_chat_list(StoreGeneration gen, std::string_view key, const nlohmann::json& reply,
                               const std::function<void()>& on_locked = {});

  // Messages. A status, when given, goes to the send_status column only.
  Result<void> upsert_message(StoreGeneration gen, const nlohmann::json& message,
                              std::optional<std::string_view> send_status = std::nullopt);
  Result<void> delete_cached_message(std::string_view id);
  Result<void> mark_message_read(StoreGeneration gen, const nlohmann::json& receipts);
  // One page, oldest first, ordered by (created_at, id); `before` is the oldest message of the newer page.
  // The limit is clamped to 1..200.
  Result<std::vector<nlohmann::json>> list_cached_messages(std::string_view chat_id,
                                                           const std::optional<std::string>& before,
                                                           std::uint32_t limit) const;

  // Changes to single messages as the server announces them, each in one transaction, applied to the row
  // and to its chat's summary (last message, unread count). Repeated or late changes converge; a change for
  // an unknown chat touches only the message row.
  //
  // A message deleted for everyone or for this user leaves the table and gets a tombstone, so no later
  // copy (a history or sync page that still holds it) stores it again; a summary that showed it shows the
  // newest message still cached, else none; an unread message of someone else no longer counts.
  Result<void> forget_message(StoreGeneration gen, std::string_view chat_id, std::string_view id);
  // A new or changed message: the row is stored (unless deleted), the summary shows it when it is the
  // last one, and a new message of someone else counts as unread once.
  // A status, when given, goes to the send_status column only, as with upsert_message.
  Result<void> apply_message(StoreGeneration gen, const nlohmann::json& message, bool is_new,
                             std::optional<std::string_view> send_status = std::nullopt);
  // Messages read by `reader_id`: marked read; when the reader is this user, the chat's count drops.
  Result<void> apply_reads(StoreGeneration gen, std::string_view chat_id, const std::vector<std::string>& ids,
                           std::string_view reader_id);
  // A send status the server reported for a message: a confirmed one never moves back ("read" stays).
  Result<void> apply_status(StoreGeneration gen, std::string_view id, std::string_view status);

  // Drafts: one row per chat_id.
  Result<void> upsert_draft(StoreGeneration gen, const nlohmann::json& drafts);
  // {"chat_id", "text", "updated_at"} objects, most recently updated first.
  Result<std::vector<nlohmann::json>> list_drafts() const;

  // Outbox: oldest created_at first (equal times in the order they were queued).
  Result<std::vector<OutboxItem>> list_outbox_items() const;
  // A local_id already queued keeps its chat_id and created_at and takes the new text, reply and status.
  Result<void> upsert_outbox_item(StoreGeneration gen, const OutboxItem& item);
  Result<void> set_outbox_status(StoreGeneration gen, std::string_view local_id, std::string_view status);
  Result<void> delete_outbox_item(std::string_view local_id);

  // The store side of a full sync, in one transaction: the account sections to the key-value table, chats,
  // messages, reads and drafts to the record tables, and the reply's cursor last. A failure writes nothing;
  // so does a reply past `limits` (Serialization). Messages are kept only for chats whose summary the store
  // holds once the reply's are written; a cursor that is_sync_cursor refuses leaves the stored one.
  Result<void> store_sync_reply(StoreGeneration gen, const nlohmann::json& reply, const SyncReplyLimits& limits = {});

  // Empties users, chat_summaries, messages, drafts and media_cache_meta.
  Result<void> clear_local_tables();
  // clear_local_tables, then every entry of "media_cache" (the directory stays), then VACUUM.
  Result<void> clear_local_storage();
  // Sign-out: empties kv, outbox and the record tables (media files stay), then advances the generation.
  Result<void> clear_session_data();
  // Records whose data the store holds (none: a user whose id is unknown). Held for another, the
  // store is first emptied as by clear_session_data, so no session reads or sends on another
  // account's cache. A store without a record (from before users were recorded) is kept only when
  // `saved_user_id`, the user of the saved sign-in it was used with, is that user; one whose record
  // is damaged never. Fails only when the record cannot be read or the clearing fails.
  Result<void> hold_for_user(const std::optional<std::string>& user_id,
                             const std::optional<std::string>& saved_user_id);

 private:
  struct Impl;
  explicit LocalStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvallin::cache
