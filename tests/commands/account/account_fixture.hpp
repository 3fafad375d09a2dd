// The account families through the host's real setup, signed in as ann against the fake server,
// with bob as another user and helpers to read what was sent and what was stored.
#pragma once

#include <string>
#include <vector>

#include "command_host.hpp"
#include "core/cache/store_fixture.hpp"

namespace korvallin::testing {

class AccountCommandsTest : public CommandHostTest {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    CommandHostTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    bob_id_ = server().seed_users(json::array({{{"username", "bob"}, {"password", "bob-secret"}}}))["users"]["bob"];
    login();
  }

  // REST requests only: the realtime socket connects on its own schedule.
  std::vector<json> sent_since_clear() const {
    auto sent = server().requests("/api/v1");
    std::erase_if(sent, [](const json& r) { return r["path"] == "/api/v1/ws"; });
    return sent;
  }
  static void clear_sent() { server().control(api::HttpMethod::del, "requests"); }
  static void go_offline() { server().post("fail", {{"mode", "drop"}, {"persist", true}, {"path", "/api/v1/*"}}); }
  static void go_online() { server().control(api::HttpMethod::del, "faults"); }

  fs::path db() const { return data_dir() / "cache.db"; }
  std::string sql_one(const std::string& statement) const { return cache::testing::one(db(), statement); }
  void sql(const std::string& statements) const { cache::testing::query(db(), statements); }
  json stored(const std::string& key) const {
    return json::parse(sql_one("SELECT coalesce((SELECT value FROM kv WHERE key = '" + key + "'), 'null')"));
  }
  // Every write to `table` fails from now on.
  void refuse_writes(const std::string& table) const {
    sql("CREATE TRIGGER refuse_insert_" + table + " BEFORE INSERT ON " + table +
        " BEGIN SELECT RAISE(ABORT, 'read only'); END;"
        "CREATE TRIGGER refuse_update_" + table + " BEFORE UPDATE ON " + table +
        " BEGIN SELECT RAISE(ABORT, 'read only'); END;");
  }

  std::string bob_id_;
};

}  // namespace korvallin::testing
