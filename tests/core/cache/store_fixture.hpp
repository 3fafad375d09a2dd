// A LocalStore on a fresh temporary data directory, plus a second raw connection to look at the file.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cache/local_store.hpp"

namespace korvallin::cache::testing {

namespace fs = std::filesystem;

inline fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "korvallin-cache-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Runs SQL on its own connection to the file; each row's columns joined by "|", NULL as "<null>".
inline std::vector<std::string> query(const fs::path& db, const std::string& sql) {
  sqlite3* raw = nullptr;
  sqlite3_open(db.c_str(), &raw);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> conn(raw, &sqlite3_close_v2);
  std::vector<std::string> rows;
  auto collect = [](void* out, int n, char** values, char**) {
    std::string row;
    for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "<null>");
    static_cast<std::vector<std::string>*>(out)->push_back(row);
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(conn.get(), sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
    std::string text = error ? error : "?";
    sqlite3_free(error);
    ADD_FAILURE() << sql << ": " << text;
  }
  return rows;
}

inline std::string one(const fs::path& db, const std::string& sql) {
  auto rows = query(db, sql);
  return rows.empty() ? "<none>" : rows.front();
}

class LocalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    reopen();
  }
  void TearDown() override {
    store_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void reopen() {
    store_.reset();
    auto opened = LocalStore::open(dir_);
    ASSERT_TRUE(opened) << opened.error().display();
    store_.emplace(std::move(*opened));
  }

  LocalStore& store() { return *store_; }
  StoreGeneration gen() const { return store_->generation(); }
  fs::path db() const { return dir_ / "cache.db"; }
  std::vector<std::string> sql(const std::string& text) const { return query(db(), text); }
  std::string sql_one(const std::string& text) const { return one(db(), text); }
  void expect_intact() const { EXPECT_EQ(sql_one("PRAGMA integrity_check"), "ok"); }

  fs::path dir_;
  std::optional<LocalStore> store_;
};

}  // namespace korvallin::cache::testing
