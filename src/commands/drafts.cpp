#include "commands/drafts.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

// The draft as built here; "updated_at" stays empty until a sync brings the server's time.
json new_chat_draft(const std::string& chat_id, const std::string& text) {
  return {{"chat_id", chat_id}, {"text", text}, {"updated_at", ""}};
}

// Stored before the request, so the text survives a failed or offline save.
Result<Json> save_draft(api::ApiClient& api, cache::LocalStore& store, const std::string& chat_id,
                        const std::string& text) {
  json draft = new_chat_draft(chat_id, text);
  if (auto stored = store.upsert_draft(store.generation(), json::array({draft})); !stored) {
    return std::unexpected(stored.error());
  }
  const auto request = with_body(HttpMethod::put, api_path("/chats/{}/draft", chat_id), {{"text", text}});
  return exchange(api, store, request,
                  {.mirror = {}, .offline = [draft](const cache::LocalStore&, AppError) { return Result<Json>(Json(draft)); }});
}

}  // namespace

void register_drafts(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store) {
  d.task("save_draft", params(arg::str("chatId"), arg::str("text")),
         [api, store](std::string chat_id, std::string text) { return save_draft(*api, *store, chat_id, text); });
  d.task("delete_draft", params(arg::str("chatId")),
         [api](std::string chat_id) { return acknowledge(*api, del(api_path("/chats/{}/draft", chat_id))); });
  d.task("archive_biometric_available", params(), []() -> Result<Json> { return Json(false); });
  d.task("archive_biometric_authenticate", params(), []() -> Result<Json> {
    return std::unexpected(AppError::other("archive biometrics are only available on Android"));
  });
}

}  // namespace korvallin::commands
