// The real host signed in as ann against the fake server, with views of its cache.db and of what
// the server received.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/command_host.hpp"
#include "core/cache/store_fixture.hpp"

namespace korvallin::testing {

class SyncOutboxTest : public CommandHostTest {
 protected:
  using json = nlohmann::json;

  fs::path db() const { return data_dir() / "cache.db"; }
  std::vector<std::string> sql(const std::string& text) const { return cache::testing::query(db(), text); }
  std::string sql_one(const std::string& text) const { return cache::testing::one(db(), text); }

  // A new group of ann's on the server holding `texts` from her, oldest first; its id.
  static std::string seed_group(const std::vector<std::string>& texts = {}) {
    json messages = json::array();
    for (const auto& text : texts) messages.push_back({{"from", "ann"}, {"text", text}});
    const json chat = {{"type", "group"}, {"title", "Group"}, {"members", {"ann"}}, {"messages", messages}};
    return server().post("seed", {{"chats", {chat}}})["chats"][0]["id"].get<std::string>();
  }

  // The client_local_id of every message sent to the server since the log was cleared, in arrival order.
  static std::vector<std::string> posted_local_ids() {
    std::vector<std::string> ids;
    for (const auto& r : server().requests("/api/v1/chats")) {
      if (r["method"] == "POST" && r["path"].get<std::string>().ends_with("/messages")) {
        ids.push_back(r["body"].value("client_local_id", ""));
      }
    }
    return ids;
  }
  static void clear_log() { server().control(api::HttpMethod::del, "requests"); }
  static void clear_faults() { server().control(api::HttpMethod::del, "faults"); }

  void enqueue(const std::string& local_id, const std::string& chat_id, const std::string& created_at,
               const std::string& text = "hi") {
    EXPECT_TRUE(ok("enqueue_outbox", {{"localId", local_id}, {"chatId", chat_id}, {"text", text},
                                      {"createdAt", created_at}})
                    .is_null());
  }

  // "local_id=status" of every queued row, oldest first.
  std::vector<std::string> outbox() {
    std::vector<std::string> rows;
    for (const auto& row : ok("list_outbox")) {
      rows.push_back(row["local_id"].get<std::string>() + "=" + row["status"].get<std::string>());
    }
    return rows;
  }

  // The local ids of a flush answer's "sent" entries, in sending order.
  static std::vector<std::string> sent_ids(const json& flush) {
    std::vector<std::string> ids;
    for (const auto& entry : flush["sent"]) ids.push_back(entry["local_id"].get<std::string>());
    return ids;
  }

  // The local ids the server's messages of `chat_id` carry, as the server lists them.
  std::vector<std::string> server_local_ids(const std::string& chat_id) {
    std::vector<std::string> ids;
    const auto page = ok("list_messages", {{"chatId", chat_id}, {"limit", 200}});
    for (const auto& m : page["messages"]) {
      ids.push_back(m.value("local_id", ""));
    }
    return ids;
  }
};

}  // namespace korvallin::testing
