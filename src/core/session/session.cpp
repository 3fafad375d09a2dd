#include "core/session/session.hpp"

#include "core/api/token_claims.hpp"

namespace korvallin::session {
namespace {

void run(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

nlohmann::json without_session_tokens(nlohmann::json reply) {
  if (reply.is_object()) {
    const auto tokens = reply.find("tokens");
    if (tokens != reply.end() && tokens->is_object()) {
      tokens->erase("refresh_token");
      tokens->erase("access_token");
    }
  }
  return reply;
}

Session::Session(std::shared_ptr<api::ApiClient> api, std::shared_ptr<WalletService> wallet,
                 std::shared_ptr<cache::LocalStore> store, SessionHooks hooks)
    : api_(std::move(api)), wallet_(std::move(wallet)), store_(std::move(store)), hooks_(std::move(hooks)) {}

Result<void> Session::apply_auth_reply(const nlohmann::json& reply) {
  auto pair = api::tokens_in_reply(reply);
  if (pair.access_token.empty() || pair.refresh_token.empty()) {
    return std::unexpected(AppError::other("auth response missing tokens"));
  }
  // Before the new pair is used: nothing of the new session may read or send on another user's data.
  const auto saved_user = api_->has_session() ? api_->user_id_from_token() : std::nullopt;
  if (auto held = store_->hold_for_user(api::user_id_from_access_token(pair.access_token), saved_user); !held) {
    return held;
  }
  // A pair that cannot be written still begins the session: it stays in memory, is written again
  // at each change and at exit, and the page is told. The previous file is left as it was.
  (void)api_->set_tokens(std::move(pair));
  wallet_->lock_all();
  run(hooks_.start_realtime);
  return {};
}

Result<void> Session::hold_store_for_session() {
  if (!api_->has_session()) return {};
  const auto user = api_->user_id_from_token();
  return store_->hold_for_user(user, user);
}

Result<void> Session::local_sign_out() {
  run(hooks_.stop_realtime);
  wallet_->lock_all();
  auto cleared = store_->clear_session_data();
  if (!cleared) return cleared;
  if (auto deleted = api_->clear_tokens(); !deleted) {
    return std::unexpected(AppError::other("Вы вышли из аккаунта, но сохранённый вход не удалось удалить с этого компьютера (" +
                                           deleted.error().display() +
                                           "). При следующем запуске приложение снова войдёт в этот аккаунт."));
  }
  return {};
}

}  // namespace korvallin::session
