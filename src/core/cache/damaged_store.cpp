#include "core/cache/damaged_store.hpp"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

namespace korvallin::cache {
namespace {

namespace fs = std::filesystem;

struct CloseReadOnly {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using ReadOnlyDb = std::unique_ptr<sqlite3, CloseReadOnly>;
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

ReadOnlyDb open_read_only(const fs::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  ReadOnlyDb db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), 2000);
  return db;
}

Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Stmt(raw);
}

bool is_damage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string column_text(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

bool is_damaged_database(const fs::path& db_path) {
  std::error_code ec;
  if (!fs::exists(db_path, ec) || fs::file_size(db_path, ec) == 0) return false;
  auto db = open_read_only(db_path);
  if (!db) return false;
  auto check = prepare(db.get(), "PRAGMA quick_check");
  if (!check) return is_damage(sqlite3_extended_errcode(db.get()));
  const int rc = sqlite3_step(check.get());
  if (rc == SQLITE_ROW) return column_text(check.get(), 0) != "ok";
  return is_damage(rc);
}

Result<fs::path> move_damaged_aside(const fs::path& db_path) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto suffix = fmt::format(".damaged-{}", seconds);
  std::error_code ec;
  fs::path moved = db_path;
  moved += suffix;
  fs::rename(db_path, moved, ec);
  if (ec) return std::unexpected(AppError::cache(fmt::format("cannot move the damaged cache.db aside: {}", ec.message())));
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    fs::path from = db_path;
    from += companion;
    fs::path to = moved;
    to += companion;
    if (fs::exists(from, ec)) fs::rename(from, to, ec);
  }
  return moved;
}

std::vector<OutboxItem> salvage_outbox(const fs::path& damaged_path) {
  std::vector<OutboxItem> rows;
  auto db = open_read_only(damaged_path);
  if (!db) return rows;
  auto stmt = prepare(db.get(),
                      "SELECT local_id, chat_id, text, reply_to_id, created_at, status FROM outbox "
                      "ORDER BY created_at ASC, rowid ASC");
  if (!stmt) return rows;
  // Rows read before the damage stops the walk are kept.
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    OutboxItem item{column_text(stmt.get(), 0), column_text(stmt.get(), 1), column_text(stmt.get(), 2),
                    std::nullopt, column_text(stmt.get(), 4), column_text(stmt.get(), 5)};
    if (sqlite3_column_type(stmt.get(), 3) != SQLITE_NULL) item.reply_to_id = column_text(stmt.get(), 3);
    if (!item.local_id.empty() && !item.chat_id.empty()) rows.push_back(std::move(item));
  }
  return rows;
}

}  // namespace korvallin::cache
