// A synthetic sync reply of a large account, and a store on a fresh temporary directory for each run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace korvallin::cache::bench {

namespace fs = std::filesystem;

inline std::string timestamp(int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-05-%02dT%02d:%02d:%02dZ", 1 + second / 86400, second / 3600 % 24,
                second / 60 % 60, second % 60);
  return text;
}

inline nlohmann::json message(const std::string& chat_id, int n, int second) {
  return {{"id", chat_id + "-m" + std::to_string(n)}, {"chat_id", chat_id},
          {"sender_id", "u" + std::to_string(n % 7)},  {"text", "message number " + std::to_string(n)},
          {"created_at", timestamp(second)},           {"is_read", n % 3 == 0}};
}

// `chats` chats, each with a peer and a last message, and `messages` messages spread over them.
inline nlohmann::json sync_reply(int chats, int messages) {
  nlohmann::json reply = {{"cursor", "cursor-1"}, {"profile", {{"id", "me"}}}, {"settings", {{"theme", "dark"}}},
                          {"contacts", nlohmann::json::array()}, {"blocks", nlohmann::json::array()},
                          {"drafts", nlohmann::json::array()},   {"reads", nlohmann::json::array()}};
  for (int c = 0; c < chats; ++c) {
    const std::string id = "chat" + std::to_string(c);
    reply["chats"].push_back({{"chat", {{"id", id}, {"title", "Chat " + std::to_string(c)}, {"updated_at", timestamp(c)}}},
                              {"peer", {{"id", "peer" + std::to_string(c)}, {"avatar_url", "https://a/" + id}}},
                              {"last_message", message(id, 0, 100000 + c)},
                              {"unread_count", c % 5}});
  }
  for (int m = 0; m < messages; ++m) reply["messages"].push_back(message("chat" + std::to_string(m % chats), m + 1, m));
  return reply;
}

inline fs::path fresh_dir() {
  std::string pattern = (fs::temp_directory_path() / "korvallin-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace korvallin::cache::bench
