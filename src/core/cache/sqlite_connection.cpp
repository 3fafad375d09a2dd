#include "core/cache/sqlite_connection.hpp"

namespace korvallin::cache::sqlite {
namespace {

int bind_param(sqlite3_stmt* stmt, int index, const Param& param) {
  struct Binder {
    sqlite3_stmt* stmt;
    int index;
    int operator()(std::nullptr_t) const { return sqlite3_bind_null(stmt, index); }
    int operator()(std::int64_t value) const { return sqlite3_bind_int64(stmt, index, value); }
    int operator()(std::string_view text) const {
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  };
  return std::visit(Binder{stmt, index}, param);
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_BLOB: return "Blob";
    case SQLITE_NULL: return "Null";
    default: return "Text";
  }
}

}  // namespace

AppError Statement::failure() const { return AppError::cache(sqlite3_errmsg(db_)); }

Result<bool> Statement::next() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(failure());
}

Result<void> Statement::run() {
  return each_row([](const Statement&) -> Result<void> { return {}; });
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  const int type = sqlite3_column_type(stmt_.get(), column);
  if (type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_TEXT) {
    return std::unexpected(AppError::cache("Invalid column type " + std::string(type_name(type)) +
                                           " at index: " + std::to_string(column)));
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  if (bytes == nullptr) return std::unexpected(failure());  // out of memory
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

Result<std::string> Statement::text(int column) const {
  auto value = optional_text(column);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(AppError::cache("Invalid column type Null at index: " + std::to_string(column)));
  return std::move(**value);
}

Result<std::vector<std::string>> Statement::texts(std::initializer_list<int> columns) const {
  std::vector<std::string> values;
  values.reserve(columns.size());
  for (int column : columns) {
    auto value = text(column);
    if (!value) return std::unexpected(value.error());
    values.push_back(std::move(*value));
  }
  return values;
}

Result<Connection> Connection::open(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<sqlite3, CloseDb> db(raw);  // a failed open still hands back a handle to close
  if (rc != SQLITE_OK) {
    return std::unexpected(AppError::cache(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
  }
  sqlite3_extended_result_codes(db.get(), 1);
  if (sqlite3_busy_timeout(db.get(), static_cast<int>(busy_timeout.count())) != SQLITE_OK) {
    return std::unexpected(AppError::cache(sqlite3_errmsg(db.get())));
  }
  return Connection(std::move(db));
}

AppError Connection::failure() const { return AppError::cache(sqlite3_errmsg(db_.get())); }

Result<void> Connection::exec(const char* sql) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(failure());
  return {};
}

Result<std::unique_ptr<sqlite3_stmt, ReturnStmt>> Connection::statement_for(std::string_view sql) {
  auto it = statements_.find(std::string(sql));
  if (it != statements_.end() && !*it->second.lent) {
    *it->second.lent = true;
    return std::unique_ptr<sqlite3_stmt, ReturnStmt>(it->second.stmt.get(), ReturnStmt{it->second.lent.get()});
  }
  const bool keep = it == statements_.end();
  sqlite3_stmt* raw = nullptr;
  const unsigned flags = keep ? SQLITE_PREPARE_PERSISTENT : 0;
  const int rc = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::unexpected(failure());
  }
  if (!keep) return std::unique_ptr<sqlite3_stmt, ReturnStmt>(raw, ReturnStmt{});
  auto& cached = statements_[std::string(sql)];
  cached.stmt.reset(raw);
  *cached.lent = true;
  return std::unique_ptr<sqlite3_stmt, ReturnStmt>(raw, ReturnStmt{cached.lent.get()});
}

Result<Statement> Connection::prepare(std::string_view sql, std::initializer_list<Param> params) {
  auto prepared = statement_for(sql);
  if (!prepared) return std::unexpected(prepared.error());
  auto stmt = std::move(*prepared);
  int index = 1;
  for (const Param& param : params) {
    if (bind_param(stmt.get(), index++, param) != SQLITE_OK) return std::unexpected(failure());
  }
  return Statement(std::move(stmt), db_.get());
}

Result<void> Connection::run(std::string_view sql, std::initializer_list<Param> params) {
  auto stmt = prepare(sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->run();
}

Result<std::optional<std::string>> Connection::first_text(std::string_view sql, std::initializer_list<Param> params) {
  auto stmt = prepare(sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->next();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  auto value = stmt->text(0);
  if (!value) return std::unexpected(value.error());
  return std::move(*value);
}

Result<Transaction> Transaction::begin(Connection& conn) {
  // IMMEDIATE takes the write lock up front, so a busy database fails here and not halfway through.
  auto begun = conn.exec("BEGIN IMMEDIATE");
  if (!begun) return std::unexpected(begun.error());
  return Transaction(conn);
}

Transaction::~Transaction() {
  if (conn_ != nullptr) (void)conn_->exec("ROLLBACK");
}

Result<void> Transaction::commit() {
  auto committed = conn_->exec("COMMIT");
  if (!committed) return std::unexpected(committed.error());
  conn_ = nullptr;
  return {};
}

}  // namespace korvallin::cache::sqlite
