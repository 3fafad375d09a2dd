// Owning wrappers over the SQLite C API, private to the cache module.
// Not thread-safe by themselves: LocalStore serialises every use of a Connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <variant>
#include <vector>

#include <sqlite3.h>

#include "error.hpp"

namespace korvallin::cache::sqlite {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStmt {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
// A statement lent out of the connection's cache goes back to it, reset, instead of being finalized.
struct ReturnStmt {
  bool* lent = nullptr;  // the cache entry's flag; null for a statement of its own
  void operator()(sqlite3_stmt* stmt) const {
    if (lent == nullptr) {
      sqlite3_finalize(stmt);
      return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    *lent = false;
  }
};

// A statement parameter, bound by position (?1, ?2, ...); nullptr binds NULL.
using Param = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

inline Param optional_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return std::string_view(*text);
}

class Statement {
 public:
  Statement(std::unique_ptr<sqlite3_stmt, ReturnStmt> stmt, sqlite3* db) : stmt_(std::move(stmt)), db_(db) {}

  // True while a row is available; false once the statement is done.
  Result<bool> next();
  // Steps the statement to its end, for statements that return no rows.
  Result<void> run();
  // Calls on_row(*this) for every row; the first failure, of a step or of on_row, ends the walk.
  template <class F>
  Result<void> each_row(F&& on_row) {
    for (;;) {
      auto row = next();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
      if (auto handled = on_row(*this); !handled) return handled;
    }
  }

  // A TEXT column; any other storage class is a type failure, as NULL is.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  // Several TEXT columns, in the order asked.
  Result<std::vector<std::string>> texts(std::initializer_list<int> columns) const;

 private:
  AppError failure() const;

  std::unique_ptr<sqlite3_stmt, ReturnStmt> stmt_;
  sqlite3* db_;  // owned by the Connection, which outlives its statements
};

class Connection {
 public:
  // Opens read-write, creating the file; a locked database is waited on for busy_timeout.
  static Result<Connection> open(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout);

  // Runs a batch of statements without parameters (schema, DELETE, VACUUM, BEGIN/COMMIT).
  Result<void> exec(const char* sql);
  // Each SQL text is compiled once and its statement reused (a statement still in use when the
  // same text is asked for again gets a fresh one).
  Result<Statement> prepare(std::string_view sql, std::initializer_list<Param> params = {});
  // Prepares, binds and steps to the end.
  Result<void> run(std::string_view sql, std::initializer_list<Param> params = {});
  // Column 0 of the first row as text, or none when there is no row.
  Result<std::optional<std::string>> first_text(std::string_view sql, std::initializer_list<Param> params = {});

 private:
  struct Cached {
    std::unique_ptr<sqlite3_stmt, FinalizeStmt> stmt;
    std::unique_ptr<bool> lent = std::make_unique<bool>(false);
  };

  explicit Connection(std::unique_ptr<sqlite3, CloseDb> db) : db_(std::move(db)) {}
  AppError failure() const;
  Result<std::unique_ptr<sqlite3_stmt, ReturnStmt>> statement_for(std::string_view sql);

  std::unique_ptr<sqlite3, CloseDb> db_;
  // Declared after db_, so the statements are finalized before the database closes.
  std::unordered_map<std::string, Cached> statements_;
};

// One transaction on a connection: rolled back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  Connection* conn_;  // null once committed or rolled back
};

}  // namespace korvallin::cache::sqlite
