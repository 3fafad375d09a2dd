#include "commands/outbox.hpp"

#include <mutex>

#include "core/api/path.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;
namespace arg = dispatch::arg;
using nlohmann::json;

constexpr std::uint32_t kDefaultPage = 50;

json reply_or_null(const std::optional<std::string>& value) { return value ? json(*value) : json(); }

// The local copy of a queued or failed send, kept in "messages" beside the outbox row.
json local_copy(const cache::OutboxItem& item, std::string_view send_status) {
  return {{"id", item.local_id},          {"local_id", item.local_id},   {"chat_id", item.chat_id},
          {"text", item.text},            {"reply_to_id", reply_or_null(item.reply_to_id)},
          {"created_at", item.created_at}, {"updated_at", item.created_at}, {"is_read", false},
          {"send_status", send_status}};
}

// Flushes never overlap: a second call waits for the running one and then finds only the rows it left,
// so no row is sent twice.
class OutboxFlusher {
 public:
  OutboxFlusher(std::shared_ptr<api::ApiClient> api, std::shared_ptr<cache::LocalStore> store)
      : api_(std::move(api)), store_(std::move(store)) {}

  Result<Json> flush() {
    std::lock_guard one_at_a_time(mu_);
    const auto gen = store_->generation();
    auto rows = store_->list_outbox_items();
    if (!rows) return std::unexpected(rows.error());
    Json sent = Json::array();
    std::uint64_t failed = 0;
    for (const auto& row : *rows) {
      auto outcome = send_row(gen, row, sent);
      if (!outcome) return std::unexpected(outcome.error());
      if (*outcome == RowOutcome::kSent) continue;
      ++failed;
      if (*outcome == RowOutcome::kOffline) break;  // the rest waits for the next flush
    }
    Json result = Json::object();
    result["sent"] = std::move(sent);
    result["failed"] = failed;
    return result;
  }

 private:
  enum class RowOutcome { kSent, kOffline, kRefused };

  // A store failure ends the flush; request failures are recorded on the row.
  Result<RowOutcome> send_row(cache::StoreGeneration gen, const cache::OutboxItem& row, Json& sent) {
    if (auto r = store_->set_outbox_status(gen, row.local_id, cache::kOutboxSending); !r) return std::unexpected(r.error());
    auto reply = api_->request({.method = api::HttpMethod::post,
                                .path = api::api_path("/chats/{}/messages", row.chat_id),
                                .body = json{{"client_local_id", row.local_id},
                                             {"reply_to_id", reply_or_null(row.reply_to_id)},
                                             {"text", row.text}}});
    if (reply) {
      json copy = *reply;
      if (copy.is_object()) {
        copy["local_id"] = row.local_id;
        copy["send_status"] = "sent";
      }
      if (auto r = store_->upsert_message(gen, copy, "sent"); !r) return std::unexpected(r.error());
      if (auto r = store_->delete_outbox_item(row.local_id); !r) return std::unexpected(r.error());
      Json entry = Json::object();
      entry["local_id"] = row.local_id;
      entry["message"] = copy;
      sent.push_back(std::move(entry));
      return RowOutcome::kSent;
    }
    if (reply.error().is<NetworkError>()) {
      if (auto r = store_->set_outbox_status(gen, row.local_id, cache::kOutboxPending); !r) return std::unexpected(r.error());
      return RowOutcome::kOffline;
    }
    if (auto r = store_->set_outbox_status(gen, row.local_id, cache::kOutboxFailed); !r) return std::unexpected(r.error());
    json failed_copy = local_copy(row, cache::kOutboxFailed);
    if (auto r = store_->upsert_message(gen, failed_copy, cache::kOutboxFailed); !r) return std::unexpected(r.error());
    return RowOutcome::kRefused;
  }

  std::mutex mu_;
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<cache::LocalStore> store_;
};

Result<Json> enqueue(cache::LocalStore& store, cache::OutboxItem item, std::optional<std::string> sender_id) {
  const auto gen = store.generation();
  if (auto r = store.upsert_outbox_item(gen, item); !r) return std::unexpected(r.error());
  json copy = local_copy(item, cache::kOutboxPending);
  copy["sender_id"] = sender_id.value_or("");
  if (auto r = store.upsert_message(gen, copy, cache::kOutboxPending); !r) return std::unexpected(r.error());
  return Json();
}

}  // namespace

void register_outbox(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store) {
  auto flusher = std::make_shared<OutboxFlusher>(std::move(api), store);

  d.task("enqueue_outbox",
         params(arg::str("localId"), arg::str("chatId"), arg::str("text"), arg::opt_str("replyToId"),
                arg::str("createdAt"), arg::opt_str("senderId")),
         [store](std::string local_id, std::string chat_id, std::string text, std::optional<std::string> reply_to,
                 std::string created_at, std::optional<std::string> sender_id) -> Result<Json> {
           return enqueue(*store,
                          {.local_id = std::move(local_id), .chat_id = std::move(chat_id), .text = std::move(text),
                           .reply_to_id = std::move(reply_to), .created_at = std::move(created_at)},
                          std::move(sender_id));
         });

  d.task("flush_outbox", params(), [flusher]() { return flusher->flush(); });

  d.task("remove_outbox_item", params(arg::str("localId")), [store](std::string local_id) -> Result<Json> {
    if (auto r = store->delete_outbox_item(local_id); !r) return std::unexpected(r.error());
    return Json();
  });

  d.inline_command("list_outbox", params(), [store]() -> Result<Json> {
    auto rows = store->list_outbox_items();
    if (!rows) return std::unexpected(rows.error());
    Json out = Json::array();
    for (const auto& row : *rows) out.push_back(row.to_json());
    return out;
  });

  d.inline_command("get_local_messages", params(arg::str("chatId"), arg::opt_str("before"), arg::opt_u32("limit")),
                   [store](std::string chat_id, std::optional<std::string> before,
                           std::optional<std::uint32_t> limit) -> Result<Json> {
                     auto page = store->list_cached_messages(chat_id, before, limit.value_or(kDefaultPage));
                     if (!page) return std::unexpected(page.error());
                     Json out = Json::object();
                     out["messages"] = json(std::move(*page));
                     out["offline"] = true;
                     return out;
                   });
}

}  // namespace korvallin::commands
