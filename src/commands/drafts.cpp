#include "commands/drafts.hpp"

#include "commands/chat_frame.hpp"
#include "core/async/blocking.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

// The draft as built here; "updated_at" stays empty until a sync brings the server's time.
json new_chat_draft(const std::string& chat_id, const std::string& text) {
  return {{"chat_id", chat_id}, {"text", text}, {"updated_at", ""}};
}

// A secret chat's text is plain text here: only the page that holds the chat's key may keep it.
Result<void> keep_unless_secret(cache::LocalStore& store, const json& draft) {
  auto summary = store.get_chat_summary(draft["chat_id"].get_ref<const std::string&>());
  if (!summary) return std::unexpected(summary.error());
  const json* chat = *summary && (**summary).is_object() ? &(**summary)["chat"] : nullptr;
  const bool secret = chat && chat->is_object() && chat->value("type", json()) == "secret";
  if (secret && !draft["text"].get_ref<const std::string&>().empty())
    return std::unexpected(AppError::other("a secret chat's draft stays on the device"));
  return store.upsert_draft(store.generation(), json::array({draft}));
}

// Stored before the request, so the text survives a failed or offline save.
Answer save_draft(api::ApiClient& api, cache::LocalStore& store, boost::asio::any_io_executor pool,
                  std::string chat_id, std::string text) {
  json draft = new_chat_draft(chat_id, text);
  auto keep = [&] { return keep_unless_secret(store, draft); };
  if (auto stored = co_await async::on_blocking_pool(pool, keep); !stored) co_return std::unexpected(stored.error());
  auto request = with_body(HttpMethod::put, api_path("/chats/{}/draft", chat_id), {{"text", text}});
  Exchange how{.mirror = {}, .offline = [draft](const cache::LocalStore&, AppError) { return Result<Json>(Json(draft)); }};
  co_return co_await exchange(api, store, pool, std::move(request), std::move(how));
}

}  // namespace

void register_drafts(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store) {
  d.task("save_draft", params(arg::id("chatId"), arg::str("text")),
         [api, store, pool = d.blocking()](std::string chat_id, std::string text) { return save_draft(*api, *store, pool, std::move(chat_id), std::move(text)); });
  d.task("delete_draft", params(arg::id("chatId")),
         [api](std::string chat_id) { return acknowledge(*api, del(api_path("/chats/{}/draft", chat_id))); });
  d.task("archive_biometric_available", params(), []() -> Result<Json> { return Json(false); });
  d.task("archive_biometric_authenticate", params(), []() -> Result<Json> {
    return std::unexpected(AppError::other("archive biometrics are only available on Android"));
  });
}

}  // namespace korvallin::commands
