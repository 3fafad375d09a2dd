#include "commands/outbox.hpp"

#include "core/api/json_member.hpp"
#include "core/api/path.hpp"
#include "core/async/async_lock.hpp"
#include "core/async/blocking.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;
namespace arg = dispatch::arg;
using nlohmann::json;

constexpr std::uint32_t kDefaultPage = 50;

json reply_or_null(const std::optional<std::string>& value) { return value ? json(*value) : json(); }

// The network, or a gateway in front of the service that could not reach it: the row goes again later.
bool is_temporary(const AppError& error) {
  if (error.is<NetworkError>()) return true;
  const auto* api = error.get<ApiFailure>();
  return api && (api->status == 502 || api->status == 503 || api->status == 504);
}

// The local copy of a queued or failed send, kept in "messages" beside the outbox row.
json local_copy(const cache::OutboxItem& item, std::string_view send_status) {
  return {{"id", item.local_id},          {"local_id", item.local_id},   {"chat_id", item.chat_id},
          {"text", item.text},            {"reply_to_id", reply_or_null(item.reply_to_id)},
          {"created_at", item.created_at}, {"updated_at", item.created_at}, {"is_read", false},
          {"send_status", send_status}};
}

// Flushes never overlap: a second call waits (without holding a thread) for the running one and
// then finds only the rows it left, so no row is sent twice. A flush belongs to the session it
// began in: after a sign-out its rows are never sent with the next account's token.
class OutboxFlusher {
 public:
  OutboxFlusher(std::shared_ptr<api::ApiClient> api, std::shared_ptr<cache::LocalStore> store,
                boost::asio::any_io_executor pool)
      : api_(std::move(api)), store_(std::move(store)), pool_(std::move(pool)) {}

  boost::asio::awaitable<Result<Json>> flush() {
    auto one_at_a_time = co_await lock_.lock();
    const auto session = api_->session();
    const auto gen = store_->generation();
    auto list = [&] { return store_->list_outbox_items(); };
    auto rows = co_await async::on_blocking_pool(pool_, list);
    if (!rows) co_return std::unexpected(rows.error());
    Json sent = Json::array();
    std::uint64_t failed = 0;
    for (const auto& row : *rows) {
      auto outcome = co_await send_row(gen, session, row, sent);
      if (!outcome) co_return std::unexpected(outcome.error());
      if (*outcome == RowOutcome::kSent) continue;
      if (*outcome == RowOutcome::kSessionEnded) break;
      ++failed;
      if (*outcome == RowOutcome::kOffline) break;  // the rest waits for the next flush
    }
    Json result = Json::object();
    result["sent"] = std::move(sent);
    result["failed"] = failed;
    co_return result;
  }

 private:
  enum class RowOutcome { kSent, kOffline, kRefused, kSessionEnded };

  // A store failure ends the flush; request failures are recorded on the row.
  boost::asio::awaitable<Result<RowOutcome>> send_row(cache::StoreGeneration gen, api::SessionId session,
                                                      const cache::OutboxItem& row, Json& sent) {
    auto mark_sending = [&] { return store_->set_outbox_status(gen, row.local_id, cache::kOutboxSending); };
    if (auto r = co_await async::on_blocking_pool(pool_, mark_sending); !r) co_return std::unexpected(r.error());
    const api::ApiRequest request{.method = api::HttpMethod::post,
                                  .path = api::api_path("/chats/{}/messages", row.chat_id),
                                  .body = json{{"client_local_id", row.local_id},
                                               {"reply_to_id", reply_or_null(row.reply_to_id)},
                                               {"text", row.text}}};
    auto reply = co_await api_->request(request, session);
    // Refused because the session ended meanwhile: the row is left for its own account's next flush.
    if (!reply && api_->session() != session) co_return RowOutcome::kSessionEnded;
    auto record = [&]() -> Result<RowOutcome> { return record_outcome(gen, row, reply, sent); };
    co_return co_await async::on_blocking_pool(pool_, record);
  }

  Result<RowOutcome> record_outcome(cache::StoreGeneration gen, const cache::OutboxItem& row,
                                    const Result<json>& reply, Json& sent) {
    if (reply) {
      json copy = *reply;
      if (copy.is_object()) {
        copy["local_id"] = row.local_id;
        copy["send_status"] = "sent";
      }
      if (auto r = store_->upsert_message(gen, copy, "sent"); !r) return std::unexpected(r.error());
      // The server's message takes the place of the pending copy kept under the local id.
      if (const auto server_id = api::string_member(copy, "id"); !server_id.empty() && server_id != row.local_id) {
        if (auto r = store_->delete_cached_message(row.local_id); !r) return std::unexpected(r.error());
      }
      if (auto r = store_->delete_outbox_item(row.local_id); !r) return std::unexpected(r.error());
      Json entry = Json::object();
      entry["local_id"] = row.local_id;
      entry["message"] = copy;
      sent.push_back(std::move(entry));
      return RowOutcome::kSent;
    }
    if (is_temporary(reply.error())) {
      if (auto r = store_->set_outbox_status(gen, row.local_id, cache::kOutboxPending); !r) return std::unexpected(r.error());
      return RowOutcome::kOffline;
    }
    if (auto r = store_->set_outbox_status(gen, row.local_id, cache::kOutboxFailed); !r) return std::unexpected(r.error());
    json failed_copy = local_copy(row, cache::kOutboxFailed);
    if (auto r = store_->upsert_message(gen, failed_copy, cache::kOutboxFailed); !r) return std::unexpected(r.error());
    return RowOutcome::kRefused;
  }

  async::AsyncLock lock_;
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<cache::LocalStore> store_;
  boost::asio::any_io_executor pool_;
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
  auto flusher = std::make_shared<OutboxFlusher>(std::move(api), store, d.blocking());

  // Local-only commands read their ids as plain text: the server decides about an empty chat id when the
  // row is flushed, and a local page of an unknown chat is empty.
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
