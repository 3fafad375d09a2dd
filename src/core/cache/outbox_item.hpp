// One queued send of the outbox and its JSON form. Plain value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::cache {

inline constexpr std::string_view kOutboxPending = "pending";
inline constexpr std::string_view kOutboxSending = "sending";
inline constexpr std::string_view kOutboxFailed = "failed";

struct OutboxItem {
  std::string local_id;
  std::string chat_id;
  std::string text;
  std::optional<std::string> reply_to_id;
  std::string created_at;
  std::string status{kOutboxPending};

  // {"local_id", "chat_id", "text", "reply_to_id" (null when absent), "created_at", "status"}, in that order.
  Json to_json() const;
};

}  // namespace korvallin::cache
