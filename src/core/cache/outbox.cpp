// LocalStore's outbox table.
#include "core/cache/local_store.hpp"
#include "core/cache/local_store_impl.hpp"

namespace korvallin::cache {
namespace {

// Equal created_at texts keep the order in which they were queued.
constexpr std::string_view kListOutbox =
    "SELECT local_id, chat_id, text, reply_to_id, created_at, status FROM outbox ORDER BY created_at ASC, rowid ASC";
// A re-queued local_id keeps its chat and its place in the order.
constexpr std::string_view kUpsertOutbox =
    "INSERT INTO outbox (local_id, chat_id, text, reply_to_id, created_at, status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(local_id) DO UPDATE SET "
    "text = excluded.text, reply_to_id = excluded.reply_to_id, status = excluded.status";

Result<OutboxItem> outbox_row(const sqlite::Statement& row) {
  auto columns = row.texts({0, 1, 2, 4, 5});  // reply_to_id (3) may be NULL
  if (!columns) return std::unexpected(columns.error());
  auto reply_to_id = row.optional_text(3);
  if (!reply_to_id) return std::unexpected(reply_to_id.error());
  auto& c = *columns;
  return OutboxItem{std::move(c[0]), std::move(c[1]), std::move(c[2]),
                    std::move(*reply_to_id), std::move(c[3]), std::move(c[4])};
}

Result<std::vector<OutboxItem>> outbox_rows(sqlite::Connection& conn) {
  auto stmt = conn.prepare(kListOutbox);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<OutboxItem> items;
  auto walked = stmt->each_row([&](const sqlite::Statement& row) -> Result<void> {
    auto item = outbox_row(row);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return items;
}

}  // namespace

Result<std::vector<OutboxItem>> LocalStore::list_outbox_items() const {
  return impl_->locked(outbox_rows);
}

Result<void> LocalStore::upsert_outbox_item(StoreGeneration gen, const OutboxItem& item) {
  return impl_->write(gen, [&](sqlite::Connection& c) {
    return c.run(kUpsertOutbox, {item.local_id, item.chat_id, item.text, sqlite::optional_text(item.reply_to_id),
                                 item.created_at, item.status});
  });
}

Result<void> LocalStore::set_outbox_status(StoreGeneration gen, std::string_view local_id, std::string_view status) {
  return impl_->write(gen, [&](sqlite::Connection& c) {
    return c.run("UPDATE outbox SET status = ?2 WHERE local_id = ?1", {local_id, status});
  });
}

Result<void> LocalStore::delete_outbox_item(std::string_view local_id) {
  return impl_->locked(
      [&](sqlite::Connection& c) { return c.run("DELETE FROM outbox WHERE local_id = ?1", {local_id}); });
}

}  // namespace korvallin::cache
